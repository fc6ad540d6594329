#pragma once
// A world for round-engine tests: built-in songs of their own (short tones, one per
// track, as WAV files under a temporary content root), a small mode on the round engine
// that plays questions the way the modes do, its scene on the real round screen, and a
// stand-in results scene. Everything runs on the stepped clock with the shared audio
// engine rendering offline.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/answer_overlay.h"
#include "console/answers.h"
#include "console/channel_strip.h"
#include "console/knob_status.h"
#include "console/round_engine.h"
#include "console/round_screen.h"
#include "console/strip_audio.h"
#include "console/tokens.h"
#include "console/upgrades.h"
#include "frame/round_intro.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/task.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "support/support.h"
#include "console/round_player.h"

namespace roundrig {

namespace fs = std::filesystem;

inline void writeAll(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A stereo 32-bit float WAV of a sine (or of the given frames).
inline void writeWav(const fs::path& p, const std::vector<float>& interleaved) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(interleaved.size() * 4);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(3);  // IEEE float
  u16(2);
  u32(plat::kAudioSampleRate);
  u32(plat::kAudioSampleRate * 8);
  u16(8);
  u16(32);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(interleaved.data()), bytes);
}

inline std::vector<float> tone(float hz, float seconds, float amplitude = 0.3f) {
  const int frames = static_cast<int>(seconds * plat::kAudioSampleRate);
  std::vector<float> d(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // A soft chord of the tone and its fifth, rich enough for the filters to matter.
    double t = static_cast<double>(i) / plat::kAudioSampleRate;
    float v = static_cast<float>(amplitude * (0.7 * std::sin(2 * M_PI * hz * t) + 0.3 * std::sin(2 * M_PI * hz * 3 * t)));
    d[2 * static_cast<std::size_t>(i)] = d[2 * static_cast<std::size_t>(i) + 1] = v;
  }
  return d;
}

inline std::string trackXml(const std::string& file, const std::string& name, int priority) {
  return "    <TrackMetadata>\n      <fileName>" + file + "</fileName>\n      <dispName>" + name +
         "</dispName>\n      <priority>" + std::to_string(priority) + "</priority>\n    </TrackMetadata>\n";
}

inline std::string songXml(const std::string& title, const std::vector<std::string>& tracks, int tempo = 120) {
  std::string t;
  for (std::size_t i = 0; i < tracks.size(); ++i) t += trackXml(tracks[i], tracks[i], static_cast<int>(i));
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SongMetadata>\n  <loaded>true</loaded>\n  <songTitle>" + title +
         "</songTitle>\n  <genre>Funk</genre>\n  <tracks>\n" + t + "  </tracks>\n  <tempo>" + std::to_string(tempo) +
         "</tempo>\n  <key>E minor</key>\n</SongMetadata>\n";
}

inline const std::vector<std::string>& trackNames() {
  static const std::vector<std::string> n = {"Drums", "Bass", "Keys", "Lead", "Pad"};
  return n;
}

// Built-in songs under a temporary content root.
struct Content {
  fs::path root;
  // alsoDefaults: the game's own content stays reachable behind the test's songs.
  explicit Content(const std::string& tag, bool alsoDefaults = false) {
    root = testsupport::uniqueTempFolder("rounds_" + tag);
    fs::create_directories(root);
    plat::Resources::resetRoots();
    std::vector<fs::path> roots{root};
    if (alsoDefaults)
      for (const auto& r : plat::Resources::roots()) roots.push_back(r);
    plat::Resources::setRoots(roots);
  }
  ~Content() {
    plat::Resources::resetRoots();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path songs() const { return root / "Audio" / "MainGameSongs"; }
  // A song with the given tracks, each a tone of its own.
  void song(const std::string& folder, int tracks = 5, float seconds = 2.0f, int tempo = 120) {
    std::vector<std::string> names(trackNames().begin(), trackNames().begin() + tracks);
    writeAll(songs() / folder / "song_data.xml", songXml(folder, names, tempo));
    for (int i = 0; i < tracks; ++i)
      writeWav(songs() / folder / (names[static_cast<std::size_t>(i)] + ".wav"),
               tone(110.0f * static_cast<float>(i + 1) + 55.0f, seconds));
  }
  void list(const std::string& text) { writeAll(songs() / "songs.txt", text); }
};

// A mode on the round engine as the training games play it: the base's start sequence with
// tiers set by the test, the base verdict, and the question cycle of the modes.
class RigGame : public VelmoraGameManager {
 public:
  static inline std::array<int, 5> tiers{1, 0, 0, 0, 0};  // volume, pan, eq, reverb, delay
  static inline bool useAccuracy = true;  // the mean of the effects, else the volume alone
  plat::RoutineHandle question;
  int questionsBuilt = 0;

  void NextQuestion() override {
    if (question.running()) return;
    question = startRoutine(cycle());
  }
  void CalculateAccuracy() override {
    ReadUserAnswers(false);
    AnswersManager* s = AnswersManager::instance.get();
    s->Init(numberOfChannelStrips, static_cast<float>(accuracyRequiredToPass), userAnswers, answers);
    s->CalculateAccuracy();
    roundAccuracy = useAccuracy ? s->accuracy : s->overallVolAccuracy;
  }

 protected:
  void start() override {
    Upgrades::SetTiers(tiers[0], tiers[1], tiers[2], tiers[3], tiers[4]);
    startMixpanelTracking();
    AssignInitialVariables();
    LoadLevelDifficulty();
    ButtonAssignment();
    InitializeMixerParams();
    NextQuestion();
  }
  plat::Routine cycle() {
    if (KnobStatus* k = KnobStatus::instance.get()) k->Init();
    HorizontalTransitionManager::reload();
    CheckEndGameCondition();
    if (gameOver) co_return;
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
    ++questionsBuilt;
  }
};

inline const char* kRigScene = "RigGame";

inline void registerScenes() {
  plat::SceneManager::replaceScene(kRigScene, [](plat::Scene&) {
    plat::GameObject* host = plat::GameObject::create("RigGameManager");
    auto& m = host->addComponent<RigGame>();
    RoundScreen::Build(m, {});
  });
  for (const char* name : {"ResultsPageLandscape", "GameScene"})
    plat::SceneManager::replaceScene(name, [name](plat::Scene& s) { s.create(std::string(name) + " Root"); });
}

// The fresh world of every round test.
class RoundTest : public ::testing::Test {
 protected:
  plat::Engine& engine = plat::Engine::instance();
  plat::UiDriver ui;

  void SetUp() override {
    plat::Engine::reset();
    PlayerData::resetForTests();
    CurrentGame::resetForTests();
    AppUtility::resetForTests();
    HorizontalTransitionManager::resetForTests();
    VelmoraGameManager::finishedGamePlayTip = false;
    RigGame::tiers = {1, 0, 0, 0, 0};
    RigGame::useAccuracy = true;
    ChannelData::SeedRandom(1234);
    plat::UiDriver::installSystems();
    registerScenes();
    CurrentGame::numberOfFaders = 3;
    CurrentGame::targetAccuracy = 50;
    CurrentGame::reward = 100;
    CurrentGame::gameType = "training module";
  }
  void TearDown() override {
    plat::Engine::reset();
    Upgrades::loaded = false;
    plat::Workers::waitIdle();
  }

  RigGame* game() const { return dynamic_cast<RigGame*>(VelmoraGameManager::instance.get()); }

  // Loads the rig scene and steps until its first question stands.
  void startGame(int questions = 1) {
    plat::SceneManager::loadScene(kRigScene);
    waitForQuestion(questions);
  }
  void waitForQuestion(int n) {
    ASSERT_TRUE(engine.stepUntil([&] { return game() && game()->questionsBuilt >= n; }, 600, 1.0 / 60.0))
        << "question " << n << " was not built";
  }
  std::string scene() const { return plat::SceneManager::activeSceneName(); }
  RoundPlayer player{ui};
  void waitForPlay() { player.waitForPlay(); }
  void nextQuestionInPlay(int n) {
    waitForQuestion(n);
    waitForPlay();
  }
  void setFader(int i, float v) { player.setFader(i, v); }
  void matchFaders() { player.matchFaders(); }
  void submit() { player.submit(); }
  void continueOverlay() { player.continueOverlay(); }
};

}  // namespace roundrig
