#include "app/app.h"

#include <memory>

#include "frame/scenes.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/display.h"
#include "platform/embedded/embedded_services.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sdl/audio_device.h"

int runApp(const AppOptions& opts) {
  plat::MainThread::markCurrent();
  if (opts.dataFolder) plat::Device::configure({*opts.dataFolder, {}, {}});
  plat::logInfo("Data folder: " + plat::Device::persistentDataPath().string());

  // The hosted services run embedded, with their data under the data folder.
  plat::embedded::installEmbeddedServices(plat::Device::persistentDataPath());

  // The window, or headless an offscreen frame when a PNG is wanted; otherwise nothing
  // is drawn, but the widgets still get their sprites.
  bool drawing = false;
  if (!opts.headless || opts.savePng) {
    plat::DisplayOptions display;
    display.headless = opts.headless;
    drawing = plat::installDisplay(display);
    if (!drawing && !opts.headless) {
      plat::logWarning("No window could be opened; running without one");
    }
  }
  if (!drawing) plat::installDefaultSprites();

  // Sound goes to the device when there is one; otherwise a dummy device keeps time.
  plat::AudioDeviceOptions audioOptions;
  audioOptions.forceDummy = !opts.audio;
  auto audio = std::make_unique<plat::AudioDevice>(plat::AudioEngine::shared(), audioOptions);
  plat::logInfo("Audio output: " + audio->description());

  frame_scenes::registerAll();
  plat::buildWidgetGalleryScene();
  if (!plat::SceneManager::loadScene(opts.firstScene)) return 1;

  plat::RunOptions run;
  run.headless = opts.headless;
  run.maxFrames = opts.maxFrames;
  run.maxSeconds = opts.maxSeconds;
  bool saved = !opts.savePng.has_value();
  if (opts.savePng) {
    run.afterFrame = [&](long frames) {
      if (!saved && frames >= opts.saveAfterFrames) {
        saved = plat::saveFramePng(*opts.savePng);
        if (saved) plat::logInfo("Saved frame " + std::to_string(frames) + " to " + opts.savePng->string());
        // A headless run that was only asked for a picture is done.
        if (opts.headless && opts.maxFrames < 0 && opts.maxSeconds < 0) plat::Engine::instance().requestQuit();
      }
    };
  }
  plat::Engine::instance().run(run);
  plat::Engine::reset();
  audio.reset();
  if (drawing) plat::shutdownDisplay();
  return saved ? 0 : 1;
}
