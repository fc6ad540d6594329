#include "app/app.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "frame/scenes.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/display.h"
#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sdl/audio_device.h"
#include "platform/ui_driver.h"

// Each folder registers its own scenes in <folder>/scenes.h, <folder>_scenes::registerAll().
#if __has_include("console/scenes.h")
#include "console/channel_data.h"
#include "console/scenes.h"
#define VELMORA_CONSOLE_SCENES 1
#endif
#if __has_include("modes/scenes.h")
#include "modes/scenes.h"
#define VELMORA_MODES_SCENES 1
#endif
#if __has_include("store/scenes.h")
#include "store/scenes.h"
#define VELMORA_STORE_SCENES 1
#endif
#if __has_include("versus/scenes.h")
#include "versus/scenes.h"
#define VELMORA_VERSUS_SCENES 1
#endif
#if __has_include("tutorials/scenes.h")
#include "tutorials/scenes.h"
#define VELMORA_TUTORIALS_SCENES 1
#endif

namespace {

// Bottom first: a folder that takes over a scene of a lower one replaces it explicitly.
void registerAllScenes() {
  frame_scenes::registerAll();
#ifdef VELMORA_CONSOLE_SCENES
  console_scenes::registerAll();
#endif
#ifdef VELMORA_MODES_SCENES
  modes_scenes::registerAll();
#endif
#ifdef VELMORA_STORE_SCENES
  store_scenes::registerAll();
#endif
#ifdef VELMORA_VERSUS_SCENES
  versus_scenes::registerAll();
#endif
#ifdef VELMORA_TUTORIALS_SCENES
  tutorials_scenes::registerAll();
#endif
  plat::buildWidgetGalleryScene();
}

// Scripts are short text files; anything this large is not one.
constexpr std::uintmax_t kMaxScriptBytes = 4u << 20;

std::optional<plat::DriveScript> loadScript(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    std::cerr << "velmora: cannot read the drive script " << file.string() << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  if (size > kMaxScriptBytes) {
    std::cerr << "velmora: the drive script " << file.string() << " is larger than 4 MB\n";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::cerr << "velmora: cannot read the drive script " << file.string() << "\n";
    return std::nullopt;
  }
  plat::DriveScript::Failure failure;
  auto script = plat::DriveScript::parse(text, &failure);
  if (!script)
    std::cerr << "velmora: " << file.string() << ":" << failure.line << ": " << failure.step << ": " << failure.why
              << "\n";
  return script;
}

// Runs the script: frames of 1/60 s of game time, paced to the clock in a window and as
// fast as the work allows headless.
int drive(const plat::DriveScript& script, const std::filesystem::path& file, bool windowed,
          const plat::LogCapture& log) {
  using clock = std::chrono::steady_clock;
  plat::UiDriver driver;
  driver.frameTime = 1.0 / 60.0;
  if (windowed) {
    driver.afterFrame = [next = clock::now()]() mutable {
      next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
      auto now = clock::now();
      if (next < now - std::chrono::milliseconds(250)) next = now;  // after a stall, do not race to catch up
      std::this_thread::sleep_until(next);
    };
  } else {
    // Let the backend's worker threads answer between frames.
    driver.afterFrame = [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); };
  }
  driver.step();  // the first scene opens at the end of the first frame
  auto failure = script.run(driver, log, std::cout);
  std::cout.flush();
  if (!failure) {
    plat::logInfo("Drive script " + file.string() + ": all " + std::to_string(script.steps().size()) +
                  " steps held");
    return 0;
  }
  std::cerr << "velmora: " << file.string() << ":" << failure->line << ": " << failure->step << ": " << failure->why
            << "\n";
  return 1;
}

}  // namespace

int runApp(const AppOptions& opts) {
  plat::MainThread::markCurrent();
  // What is logged from the start counts for the script's expect-log steps.
  std::optional<plat::LogCapture> log;
  std::optional<plat::DriveScript> script;
  if (opts.driveScript) {
    script = loadScript(*opts.driveScript);
    if (!script) return 2;
    log.emplace();
  }
  if (!opts.faults.empty()) {
    if (auto error = plat::embedded::faults().queueList(opts.faults)) {
      std::cerr << "velmora: --faults: " << *error << "\n";
      return 2;
    }
    plat::logWarning("Backend faults queued: " + opts.faults);
  }

  if (opts.dataFolder) plat::Device::configure({*opts.dataFolder, {}, {}});
  plat::logInfo("Data folder: " + plat::Device::persistentDataPath().string());

  // The hosted services run embedded, with their data under the data folder.
  auto services = plat::embedded::installEmbeddedServices(plat::Device::persistentDataPath());
  if (opts.openLink) {
    // Offline, the outbox's mails are opened here: their links are the game's own.
    auto code = plat::embedded::EmbeddedAuth::verificationCodeFromLink(*opts.openLink);
    if (!code) {
      std::cerr << "velmora: --open-link: not a link of a Velmora mail\n";
      return 2;
    }
    auto applied = services.auth->applyVerificationCodeAsync(*code);
    if (!applied.wait(30) || applied.isFaulted()) {
      plat::logError("The link could not be followed: " +
                     (applied.isCompleted() ? applied.exception() : std::string("no answer")));
      std::cerr << "velmora: --open-link: the link is invalid, expired or already used\n";
    } else {
      std::cout << "velmora: your e-mail address is verified; you can log in now\n";
    }
  }

  // The window, or headless an offscreen frame when a PNG is wanted; otherwise nothing
  // is drawn, but the widgets still get their sprites.
  bool drawing = false;
  if (!opts.headless || opts.savePng || (script && script->savesFrames())) {
    plat::DisplayOptions display;
    display.headless = opts.headless;
    display.width = opts.width;
    display.height = opts.height;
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

  registerAllScenes();
#ifdef VELMORA_CONSOLE_SCENES
  if (opts.seed) ChannelData::SeedRandom(*opts.seed);
#endif
  if (!plat::SceneManager::loadScene(opts.firstScene)) return 1;

  int code = 0;
  if (script) {
    code = drive(*script, *opts.driveScript, drawing && !opts.headless, *log);
  } else {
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
    code = saved ? 0 : 1;
  }
  plat::Engine::reset();
  audio.reset();
  if (drawing) plat::shutdownDisplay();
  return code;
}
