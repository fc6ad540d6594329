// The round engine on the built-in songs:
//  - StepBetweenQuestions: from the clean-up of one question to the next question's
//    sources playing (five stems decoded on the worker pool and five strips built), in
//    real time while the frame loop keeps stepping. Target: under 150 ms.
//  - WholeEndlessGame: a guest's game from the start screen through the menu, ten rounds
//    (seven right, three wrong) and the results screen, drawn at 1920x1080 in software
//    with the sound rendered offline frame by frame. Reports the longest frame (target:
//    none over 50 ms) and the process's peak resident memory over the game (target: under
//    150 MB). Run it alone (--benchmark_filter=Whole): the peak is the process's.
//    VELMORA_BENCH_TRACE=1 prints slow frames and the memory at each round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "console/channel_strip.h"
#include "console/knob_status.h"
#include "console/round_engine.h"
#include "console/round_screen.h"
#include "console/upgrades.h"
#include "frame/round_intro.h"
#include "frame/scenes.h"
#include "frame/state.h"
#include "modes/scenes.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/display.h"
#include "platform/embedded/embedded_services.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/scene.h"
#include "platform/task.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

// A mode that only plays questions: the base verdict, five strips, every effect.
class BenchRound : public VelmoraGameManager {
 public:
  int built = 0;
  plat::RoutineHandle q;
  void NextQuestion() override {
    if (!q.running()) q = startRoutine(cycle());
  }

 protected:
  void start() override {
    Upgrades::SetTiers(1, 4, 4, 4, 4);
    AssignInitialVariables();
    LoadLevelDifficulty();
    ButtonAssignment();
    InitializeMixerParams();
    NextQuestion();
  }
  plat::Routine cycle() {
    if (KnobStatus* k = KnobStatus::instance.get()) k->Init();
    HorizontalTransitionManager::reload();
    CleanUpPreviousQuestion();
    co_await startRoutine(LoadQuestionSong());
    if (!songLoaded) co_return;
    co_await startRoutine(AssignRandomSettings());
    SwapSubmitButtonFunctionality(true);
    for (int i = 0; i < numberOfChannelStrips; ++i) {
      InitializeReferenceFaders(i);
      InitializeUserFaders(i);
    }
    PlayReference();
    StartQuestionClock(kIntroPauseSeconds);
    ++built;
  }
};

BenchRound* round() { return dynamic_cast<BenchRound*>(VelmoraGameManager::instance.get()); }

void stepFrame() {
  plat::Engine::instance().step(1.0 / 60.0);
  std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void BM_StepBetweenQuestions(benchmark::State& state) {
  plat::setLogEcho(false);
  plat::Engine::reset();
  plat::UiDriver::installSystems();
  CurrentGame::resetForTests();
  CurrentGame::numberOfFaders = 5;
  CurrentGame::targetAccuracy = 50;
  CurrentGame::gameType = "training module";
  plat::SceneManager::replaceScene("BenchRound", [](plat::Scene&) {
    plat::GameObject* host = plat::GameObject::create("BenchRoundManager");
    RoundScreen::Build(host->addComponent<BenchRound>(), {});
  });
  plat::SceneManager::loadScene("BenchRound");
  for (int i = 0; i < 2000 && !(round() && round()->built >= 1); ++i) stepFrame();
  if (!round() || round()->built < 1) {
    state.SkipWithError("the first question was not built");
    return;
  }
  double worst = 0, total = 0;
  int frames = 0;
  for (auto _ : state) {
    const int before = round()->built;
    auto t0 = Clock::now();
    round()->NextQuestion();
    while (round()->built == before) {
      stepFrame();
      ++frames;
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    worst = std::max(worst, s);
    total += s;
    state.SetIterationTime(s);
    if (round()->numberOfChannelStrips != 5 || !round()->userSource(4)->isPlaying())
      state.SkipWithError("the question did not stand with five playing strips");
  }
  state.counters["worst_ms"] = worst * 1000;
  state.counters["mean_ms"] = total * 1000 / static_cast<double>(state.iterations());
  state.counters["frames_per_step"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  plat::Engine::reset();
  plat::Workers::waitIdle();
}
BENCHMARK(BM_StepBetweenQuestions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A line of the process's status in MB (the file gives kB); 0 when it is not there.
double statusMb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  return 0;
}

double residentMb() { return statusMb("VmRSS:"); }
double peakResidentMb() { return statusMb("VmHWM:"); }

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The frame loop as the app runs it, with the sound the device would pull rendered after
// each frame; the frame's own work is what is measured.
struct Loop {
  double worstFrame = 0;
  double worstAudio = 0;
  long frames = 0;
  void frame() {
    plat::Engine& e = plat::Engine::instance();
    e.step(1.0 / 60.0);
    worstFrame = std::max(worstFrame, e.lastFrameWorkSeconds());
    if (std::getenv("VELMORA_BENCH_TRACE") && e.lastFrameWorkSeconds() > 0.03)
      std::fprintf(stderr, "frame %ld %.1f ms in %s\n", frames, e.lastFrameWorkSeconds() * 1000,
                   plat::SceneManager::activeSceneName().c_str());
    auto t0 = Clock::now();
    plat::AudioEngine::shared().render(800);
    worstAudio = std::max(worstAudio, std::chrono::duration<double>(Clock::now() - t0).count());
    ++frames;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  bool until(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      frame();
    }
    return pred();
  }
  void frames_(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
};

void BM_WholeEndlessGame(benchmark::State& state) {
  plat::setLogEcho(false);
  // As the app starts.
  plat::Memory::preferMappedLargeBuffers();
  namespace fs = std::filesystem;
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("velmora_bench_endless_" + std::to_string(rd()));
  for (auto _ : state) {
    plat::Engine::reset();
    fs::create_directories(dir);
    plat::Device::resetForTests();
    plat::Device::configure({dir / "data", dir / "assets", dir / "cache"});
    auto services = plat::embedded::installEmbeddedServices(dir / "data");
    PlayerData::resetForTests();
    CurrentGame::resetForTests();
    AppUtility::resetForTests();
    ChannelData::SeedRandom(7);
    if (!plat::installDisplay({true, 1920, 1080, "bench"})) {
      state.SkipWithError("no display");
      break;
    }
    plat::UiDriver ui;
    Loop loop;
    ui.afterFrame = [] {};
    frame_scenes::registerAll();
    modes_scenes::registerAll();
    resetPeakResident();
    const double startMb = peakResidentMb();

    auto click = [&](const std::string& path) {
      plat::GameObject* g = ui.find(path);
      if (!g) return false;
      plat::Canvas::forceUpdateCanvases();
      plat::Vec2 c = ui.centreOf(*g);
      plat::EventSystem::current().injectPointer(plat::PointerPhase::Down, c);
      loop.frame();
      plat::EventSystem::current().injectPointer(plat::PointerPhase::Up, c);
      loop.frame();
      return true;
    };
    auto sceneIs = [](const char* n) { return plat::SceneManager::activeSceneName() == n; };
    plat::SceneManager::loadScene("SplashScreen");
    // The scene-fade overlay lets go of the start screen first.
    bool ok = loop.until([&] { return sceneIs("StartScreen"); }, 3000) && (loop.frames_(60), true) &&
              click("Main Canvas/Play Button") &&
              (loop.frames_(2), click("Main Canvas/CreateAccountPrompt(Clone)/Box/Not Now Button")) &&
              loop.until([&] { return sceneIs("GameScene"); }, 600);
    loop.frames_(30);
    if (std::getenv("VELMORA_BENCH_TRACE")) std::fprintf(stderr, "menu: rss %.1f MB\n", residentMb());
    ok = ok && click("Main Canvas/Modes/Endless Button") && loop.until([&] { return sceneIs("EndlessGame"); }, 600);
    int rounds = 0;
    const bool right[] = {true, true, false, true, true, true, false, true, true, false};
    while (ok && rounds < 10) {
      VelmoraGameManager* g = VelmoraGameManager::instance.get();
      ok = loop.until(
          [&] {
            // The question stands and the intro card has played and let go of the console.
            plat::GameObject* b = ui.find("Intro Card/Stage/Backdrop");
            plat::GameObject* card = ui.find("Intro Card");
            auto* c = card ? card->getComponent<HorizontalTransitionManager>() : nullptr;
            return g->numberOfChannelStrips > 0 && g->submitAnswer->interactable && b && !b->activeInHierarchy() && c &&
                   c->stateControl == 6;
          },
          3000);
      if (!ok) break;
      loop.frames_(60);  // the player listens and mixes for a second
      for (int i = 0; i < g->numberOfChannelStrips; ++i) {
        float v = g->answers[static_cast<std::size_t>(i)].volume;
        auto* meta = g->userFaders[static_cast<std::size_t>(i)]->getComponent<ChannelStripMetaData>();
        meta->volumeSlider->setValue(right[rounds] ? v : (v >= 0.5f ? 0.0f : 1.0f));
        loop.frame();
      }
      if (std::getenv("VELMORA_BENCH_TRACE"))
        std::fprintf(stderr, "round %d: rss %.1f MB peak %.1f\n", rounds, residentMb(), peakResidentMb());
      ok = click("Main Canvas/Left Panel/Mix Controls/Submit Button");
      loop.frames_(90);
      ok = ok && click("Answers Layer/Answers Overlay/First Answer Window/Continue Button");
      ++rounds;
    }
    ok = ok && loop.until([&] { return sceneIs("ResultsPageLandscape"); }, 600);
    loop.frames_(300);  // the count-up and the mix list
    const double peakMb = peakResidentMb();
    if (!ok)
      state.SkipWithError(("the game did not run to its results (round " + std::to_string(rounds) + ", lives " +
                           std::to_string(VelmoraGameManager::instance ? VelmoraGameManager::instance->lives : -1) +
                           ", score " + std::to_string(VelmoraGameManager::instance ? VelmoraGameManager::instance->score : -1) + ", scene " +
                           plat::SceneManager::activeSceneName() + ")")
                              .c_str());
    state.counters["rounds"] = rounds;
    state.counters["frames"] = static_cast<double>(loop.frames);
    state.counters["worst_frame_ms"] = loop.worstFrame * 1000;
    state.counters["worst_audio_block_ms"] = loop.worstAudio * 1000;
    state.counters["peak_rss_MB"] = peakMb;
    state.counters["rss_at_start_MB"] = startMb;
    plat::Engine::reset();
    plat::shutdownDisplay();
    plat::embedded::uninstallServices();
    plat::Workers::waitIdle();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}
BENCHMARK(BM_WholeEndlessGame)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
