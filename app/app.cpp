#include "app/app.h"

#include "frame/scenes.h"
#include "platform/device.h"
#include "platform/embedded/embedded_services.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"

int runApp(const AppOptions& opts) {
  plat::MainThread::markCurrent();
  if (opts.dataFolder) plat::Device::configure({*opts.dataFolder, {}, {}});
  plat::logInfo("Data folder: " + plat::Device::persistentDataPath().string());

  // The hosted services run embedded, with their data under the data folder.
  plat::embedded::installEmbeddedServices(plat::Device::persistentDataPath());

  frame_scenes::registerAll();
  if (!plat::SceneManager::loadScene(opts.firstScene)) return 1;

  plat::RunOptions run;
  run.headless = opts.headless;
  run.maxFrames = opts.maxFrames;
  run.maxSeconds = opts.maxSeconds;
  plat::Engine::instance().run(run);
  plat::Engine::reset();
  return 0;
}
