// The round-intro card on the stepped clock: when each step runs, what it fires, the halt
// and the replay after reload(), and the texts it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/round_intro.h"
#include "frame/state.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

using namespace plat;

namespace {

// Frames are kept short so that a step's start can be checked to within two of them, about 8 ms,
// against waits as short as 0.2 s.
constexpr double kDt = 1.0 / 240.0;

// One controller serves the three animators. It has a single state and no transitions, so nothing
// uses up a fired trigger and it stays set until takeTriggers() reads it.
std::shared_ptr<const AnimatorController> cardController() {
  return AnimatorController::Builder()
      .parameterTrigger("Start")
      .parameterTrigger("Return")
      .parameterTrigger("FadeIn")
      .parameterTrigger("FadeOut")
      .parameterTrigger("Reset")
      .state("Idle")
      .entry("Idle")
      .build();
}

// Builds the card by hand and watches it from outside: runSteps() advances the clock and notices a
// step by the change in stateControl, and takeTriggers() tells what that step fired. The card's
// texts and wait flag are static, so they outlive the engine's objects and need their own reset
// around each test.
class RoundIntroCard : public ::testing::Test {
 protected:
  HorizontalTransitionManager* card = nullptr;
  Animator *transition = nullptr, *hex = nullptr, *songDetails = nullptr;
  GameObject *backdrop = nullptr, *stage = nullptr;
  Text *modeText = nullptr, *levelText = nullptr, *mixText = nullptr, *titleText = nullptr, *genreText = nullptr;

  void SetUp() override {
    Engine::reset();
    UiDriver::installSystems();
    HorizontalTransitionManager::resetForTests();
    CurrentGame::resetForTests();
  }
  void TearDown() override {
    Engine::reset();
    HorizontalTransitionManager::resetForTests();
    CurrentGame::resetForTests();
  }

  Animator* animator(GameObject* parent, const std::string& name) {
    GameObject* g = GameObject::create(name, parent);
    return &g->addComponentWith<Animator>([](Animator& a) { a.controller = cardController(); });
  }
  Text* label(GameObject* parent, const std::string& name) {
    return &GameObject::create(name, parent)->addComponent<Text>();
  }

  // Not part of SetUp(), so that a test can store the metadata before the card exists.
  void build() {
    GameObject* root = GameObject::create("Transition Canvas");
    root->addComponent<Canvas>();
    stage = GameObject::create("Stage", root);
    // A scale other than 1 lets the replay test tell a return to the stage's own scale from a
    // plain reset to 1.
    rectTransformOf(*stage).localScale = {0.8f, 0.8f, 1};
    backdrop = GameObject::create("Backdrop", stage);
    transition = animator(stage, "Transition");
    hex = animator(stage, "Hex");
    songDetails = animator(stage, "SongDetails");
    modeText = label(&hex->gameObject(), "Mode");
    levelText = label(&hex->gameObject(), "Level");
    mixText = label(&hex->gameObject(), "Mix");
    titleText = label(&songDetails->gameObject(), "Title");
    genreText = label(&songDetails->gameObject(), "Genre");
    // Starts hidden so that a test can see step 1 turn it on.
    mixText->gameObject().setActive(false);
    card = &GameObject::create("HorizontalTransitionManager", root)
                ->addComponentWith<HorizontalTransitionManager>([&](HorizontalTransitionManager& c) {
                  c.transition = transition;
                  c.Hex = hex;
                  c.SongDetails = songDetails;
                  c.backdrop = backdrop;
                  c.animationObject = stage;
                  c.objectMode = &modeText->gameObject();
                  c.objectLevel = &levelText->gameObject();
                  c.objectMix = &mixText->gameObject();
                  c.objectTitle = &titleText->gameObject();
                  c.objectGenre = &genreText->gameObject();
                });
  }

  // Triggers fired since the last call, as "Animator:Trigger", consumed.
  std::vector<std::string> takeTriggers() {
    // The order is that of the two loops, not the order of firing. Expected lists must name
    // Transition before Hex before SongDetails.
    std::vector<std::string> out;
    for (Animator* a : {transition, hex, songDetails})
      for (const char* t : {"Start", "Return", "FadeIn", "FadeOut", "Reset"})
        if (a->isTriggerSet(t)) {
          out.push_back(a->gameObject().name() + ":" + t);
          // Without this the same trigger would be reported again for the next step.
          a->resetTrigger(t);
        }
    return out;
  }

  struct StepRun {
    // The value of stateControl before the frame, which is the step that ran in it, not the one
    // that comes next.
    int step;
    double time;
    std::vector<std::string> triggers;
  };
  // Steps frames until `count` steps have run (or the limit is hit).
  std::vector<StepRun> runSteps(std::size_t count, double limitSeconds) {
    // A step is seen only through a change of stateControl, and two steps within one frame would
    // be recorded as one. Triggers are collected only on such a frame, so one fired in between
    // would be listed under the following step.
    std::vector<StepRun> runs;
    double end = Engine::instance().time() + limitSeconds;
    // The time limit ends the loop when the card is halted. The result is then shorter than
    // `count`, or empty, which the halt checks rely on.
    while (runs.size() < count && Engine::instance().time() < end) {
      int before = card->stateControl;
      Engine::instance().step(kDt);
      // The time is read after the frame, so it is the clock at the end of the frame in which the
      // step ran.
      if (card->stateControl != before) runs.push_back({before, Engine::instance().time(), takeTriggers()});
    }
    return runs;
  }
};

}  // namespace

TEST_F(RoundIntroCard, PlaysHaltsAndReplaysOnTheStepTimetable) {
  build();
  // Seconds after the first step of a run at which each step starts, and what it fires.
  struct Expected {
    int step;
    double at;
    std::vector<std::string> triggers;
  };
  // The difference between two rows is the wait of the earlier step: 0.55, 0.33, 4.40 and 0.40 s.
  // Changing one wait therefore shifts every later row.
  const std::vector<Expected> intro = {
      {1, 0.00, {"Hex:Start"}},
      {2, 0.55, {"SongDetails:Start"}},
      {3, 0.88, {"Transition:Start"}},
      {4, 5.28, {"Transition:FadeIn", "Hex:Return", "SongDetails:Return"}},
      {5, 5.68, {}},
  };
  // Steps 6 and 7 come first and take 1.00 + 0.20 s. The rest is the intro table moved by 1.20 s,
  // for example 1.20 + 5.28 = 6.48 for step 4.
  const std::vector<Expected> replay = {
      {6, 0.00, {"Transition:FadeOut"}},
      {7, 1.00, {"Transition:Reset", "Hex:Reset", "SongDetails:Reset"}},
      {1, 1.20, {"Hex:Start"}},
      {2, 1.75, {"SongDetails:Start"}},
      {3, 2.08, {"Transition:Start"}},
      {4, 6.48, {"Transition:FadeIn", "Hex:Return", "SongDetails:Return"}},
      {5, 6.88, {}},
  };
  auto check = [&](const std::vector<Expected>& table, const std::vector<StepRun>& runs) {
    // A failed assertion leaves only this lambda, which keeps the loop from indexing past the
    // recorded runs. The test itself goes on.
    ASSERT_EQ(runs.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i) + ", step " + std::to_string(table[i].step));
      EXPECT_EQ(runs[i].step, table[i].step);
      EXPECT_EQ(runs[i].triggers, table[i].triggers);
      // The first run has no predecessor to measure from, so its start is checked separately after
      // each call.
      if (i == 0) continue;
      // Each step follows its predecessor's wait, at the first frame after it is over.
      double gap = runs[i].time - runs[i - 1].time;
      // Gaps are compared instead of absolute times because each wait is rounded up to a whole
      // frame, and those roundings would add up over the table.
      double nominal = table[i].at - table[i - 1].at;
      EXPECT_GE(gap, nominal - 1e-9);
      // A wait may end up to two frames late but never early. The tiny extra term only absorbs
      // floating-point error.
      EXPECT_LE(gap, nominal + 2 * kDt + 1e-9);
    }
  };

  // Ten seconds is well beyond the last step at 5.68 s, so a short result means that a step did
  // not run.
  auto first = runSteps(intro.size(), 10);
  check(intro, first);
  EXPECT_NEAR(first.front().time, kDt, 1e-9) << "the card starts on the scene's first frame";

  // Halted: stage hidden, backdrop hidden, nothing runs on its own.
  EXPECT_EQ(rectTransformOf(*stage).localScale, Vec3(0, 0, 0));
  EXPECT_FALSE(backdrop->activeSelf());
  // Step 5 has already moved the counter on, so step 6 is the one that waits for reload().
  EXPECT_EQ(card->stateControl, 6);
  EXPECT_TRUE(HorizontalTransitionManager::wait);
  EXPECT_TRUE(runSteps(1, 3.0).empty());

  HorizontalTransitionManager::reload();
  HorizontalTransitionManager::reload();  // a second call in the same frame adds nothing
  // Taken before any frame runs, so the first replayed step must come exactly one frame later.
  double reloadedAt = Engine::instance().time();
  auto second = runSteps(replay.size(), 10);
  check(replay, second);
  EXPECT_NEAR(second.front().time, reloadedAt + kDt, 1e-9) << "step 6 runs on the frame after reload";
  // The stage came back at its own scale during the replay and is hidden again.
  EXPECT_EQ(card->defaultScale, Vec3(0.8f, 0.8f, 1));
  EXPECT_EQ(rectTransformOf(*stage).localScale, Vec3(0, 0, 0));
  EXPECT_TRUE(runSteps(1, 3.0).empty());
}

TEST_F(RoundIntroCard, ShowsStoredTextsAtStepOne) {
  struct Case {
    const char* gameType;
    const char* expectedMix;
  };
  // The game type decides only the mix text: two types put "Mix " before the number, while
  // ProMixMode shows the number alone. It must be set before setMetadata(), which composes the
  // text at the call.
  const Case cases[] = {{"Horizontal", "Mix 3"}, {"training module", "Mix 3"}, {"ProMixMode", "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gameType);
    CurrentGame::gameType = c.gameType;
    HorizontalTransitionManager::setMetadata("NORMAL MODE", "1", "3", "Blue Hour", "Jazz", "96", "F");
    EXPECT_EQ(HorizontalTransitionManager::mode, "NORMAL MODE");
    EXPECT_EQ(HorizontalTransitionManager::level, "LEVEL 1");
    EXPECT_EQ(HorizontalTransitionManager::mix, c.expectedMix);
    EXPECT_EQ(HorizontalTransitionManager::songTitle, "Blue Hour");
    EXPECT_EQ(HorizontalTransitionManager::songGenre, "Jazz");
  }

  // Texts reach the screen only at step 1, and the mix object is shown there.
  build();
  // The stored texts are complete by now, yet the label stays empty because no frame has run.
  EXPECT_EQ(modeText->text, "");
  Engine::instance().step(kDt);
  EXPECT_EQ(modeText->text, "NORMAL MODE");
  EXPECT_EQ(levelText->text, "LEVEL 1");
  // The last case of the loop above, ProMixMode, is still stored, so the number stands without
  // "Mix ".
  EXPECT_EQ(mixText->text, "3");
  EXPECT_EQ(titleText->text, "Blue Hour");
  EXPECT_EQ(genreText->text, "Jazz");
  EXPECT_TRUE(mixText->gameObject().activeSelf());
}

TEST_F(RoundIntroCard, WithoutMetadataShowsPlaceholders) {
  build();
  Engine::instance().step(kDt);
  // The labels themselves start empty, so this word is written by step 1 from texts that nobody
  // has set.
  for (Text* t : {modeText, levelText, mixText, titleText, genreText}) EXPECT_EQ(t->text, "Placeholder");
}

TEST_F(RoundIntroCard, ReloadBeforeTheHaltCutsTheCurrentWait) {
  build();
  Engine::instance().step(kDt);  // step 1 runs and starts its 0.55 s wait
  ASSERT_EQ(card->stateControl, 2);
  HorizontalTransitionManager::reload();
  Engine::instance().step(kDt);
  // At 240 frames per second the 0.55 s wait would last 132 frames. Here a single frame is enough.
  EXPECT_EQ(card->stateControl, 3) << "step 2 runs at once instead of after the wait";
}
