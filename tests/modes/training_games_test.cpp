// Whole training games end to end on the stepped clock with the offline audio: a guest
// and a member from the main menu through the training menu into a module game or a
// tier test, playing on the real console, to the results and back to the menu, with the
// progress and the Quavels in the guest file or the database; and the rules of the games
// as tables (round draws of the tier test, the tip decision, the effect tutorials).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "console/answers.h"
#include "console/channel_strip.h"
#include "frame/firebase_manager.h"
#include "modes/effect_tutorials.h"
#include "modes/results_page.h"
#include "training_fixture.h"

namespace {

using trainingtest::modulePath;
using trainingtest::testPath;
using trainingtest::TrainingTest;

const std::string kClock = "Main Canvas/Left Panel/Mix Controls/Time Text/Text";
// Read in the tier test alone; a module game's mark is read through kModulePassMark, because the
// two scenes keep their marks at different paths.
const std::string kPassMark = "Main Canvas/Left Panel/Mix Controls/Pass Mark";
// The module game shows its pass mark on the bubble that pops once.
const std::string kModulePassMark = "Main Canvas/Left Panel/Mix Controls/Pass Mark Bubble/Pass Mark";
// Parent of the feedback rows. shownRows looks at its direct children, so a row nested any deeper
// would not be counted.
const std::string kRowsList =
    "Answers Layer/Answers Overlay/Answers Feedback Overlay/Rows View/Viewport/Channel Track Answers";

// Effect tutorials that only record what they were asked to show.
class RecordingTutorials : public plat::Component, public EffectTutorialSteps {
 public:
  // Static, so a test can read the calls without holding the component, whichever object it sits
  // on. It outlives each test for the same reason, and SetUp has to clear it.
  static inline std::vector<std::string> calls;
  void panTutorial() override { calls.push_back("pan"); }
  void reverbTutorial() override { calls.push_back("reverb"); }
  void delayTutorial() override { calls.push_back("delay"); }
  void eqTier1Tutorial() override { calls.push_back("eq1"); }
  void eqTier2Tutorial() override { calls.push_back("eq2"); }
  // Recorded as "none" so that a module start which shows no tutorial is still visible in the
  // list; the member case whose pan flag is already stored expects exactly this one entry.
  void tutMessagesToInActive() override { calls.push_back("none"); }
};

// Fixture for the games played through the real scenes. It adds the recorded tutorials, the counts
// taken from the console and the answers overlay, and the helpers that carry a game from one
// question to the next and back to the menu.
class TrainingGames : public TrainingTest {
 protected:
  void SetUp() override {
    TrainingTest::SetUp();
    // The call list and the registered tutorials are both static state. Without these two resets a
    // test would start with what an earlier one left, and
    // WithoutTutorialsThereIsNoTutorialToShowAndTheFlagWaits relies on nothing being registered.
    RecordingTutorials::calls.clear();
    EffectTutorialSteps::setCurrent(nullptr);
  }
  void TearDown() override {
    // The registration is a plain pointer to a component the test created, so it is dropped before
    // the base class takes the world down.
    EffectTutorialSteps::setCurrent(nullptr);
    TrainingTest::TearDown();
  }
  // Reads the file anew at each call and returns a copy. A result kept in a local is a snapshot
  // and does not follow later saves.
  LocalAccountData guest() const { return readGuestFile(); }
  int shownRows() {
    int n = 0;
    plat::GameObject& list = ui.require(kRowsList);
    // activeSelf looks at the row's own switch and not at its parents, so rows switched off after
    // an earlier round are left out even though they are still children of the list.
    for (std::size_t i = 0; i < list.childCount(); ++i) n += list.child(i)->activeSelf() ? 1 : 0;
    return n;
  }
  // The pan knob of every strip in play, or none.
  int stripsWithPanKnob() {
    int n = 0;
    // The bound is the strip count of the game and not the size of userFaders, so the list must
    // hold at least that many entries when this is called.
    for (int i = 0; i < game()->numberOfChannelStrips; ++i)
      if (ConsoleLookup::StripKnob(game()->userFaders[static_cast<std::size_t>(i)].get(), "pan")) ++n;
    return n;
  }
  // Steps to the next question, checking that neither its set-up nor the first 6.5 s of its
  // card take time off the test's clock, then waits for the card to let go.
  void nextTestQuestion(float clockBefore) {
    // A failed ASSERT returns from this helper and not from the test that called it, so the caller
    // goes on and may report further failures that follow from this one.
    ASSERT_TRUE(settle(roundrig::RoundPlayer::questionReady, 900));
    EXPECT_NEAR(game()->timeRemaining, clockBefore, 0.05f) << "the overlay and the set-up do not count";
    // 360 steps are 6 s at sixty a second, which stays inside the 6.5 s the card holds the clock.
    // The tolerance of 0.05 s around it is three such steps.
    ui.step(6 * 60);
    EXPECT_NEAR(game()->timeRemaining, clockBefore, 0.05f) << "nor do the first seconds of the card";
    player.waitForPlay();
  }
  // The first question must already be in play when this is called, as it is after startModule;
  // only the later rounds wait for theirs. The number of rounds must be the one that ends the
  // game, since the helper then waits for the results page.
  void playExactRounds(int rounds) {
    for (int r = 0; r < rounds; ++r) {
      SCOPED_TRACE(r);
      if (r > 0) player.waitForQuestionInPlay();
      playRound(true);
    }
    ASSERT_TRUE(engine.stepUntil([&] { return scene() == "ResultsPageLandscape"; }, 60, 1.0 / 60));
  }
  void finishResults() {
    ui.step(2);
    // The results page does not offer this button after every game, so it is pressed only when it
    // shows. Two steps are run first to let the page build itself.
    if (ui.isVisible("Later Button")) {
      ASSERT_TRUE(ui.click("Later Button"));
    }
    continueFromResults();
  }
};

TEST_F(TrainingGames, AGuestWinsTheFirstVolumeLevelAndTheMenuShowsTheNextFill) {
  writeGuest(TrainingProgressData{});
  bootAsGuest();
  openTrainingMenu();
  ASSERT_TRUE(ui.click(modulePath(0, 0)));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == TrainingScenes::ModuleGame; }, 200, 1.0 / 60));
  ui.step(1);
  EXPECT_EQ(ui.text(kClock), "00:00");
  player.waitForQuestionInPlay();
  EXPECT_EQ(ui.text(kClock), "00:00") << "the clock stands while the first question's card plays";
  EXPECT_EQ(CurrentGame::gameType, "training module");
  EXPECT_EQ(game()->numberOfChannelStrips, 1);
  EXPECT_EQ(ui.text(kModulePassMark), "60%");
  EXPECT_EQ(ui.text("Main Canvas/Left Panel/Mix Controls/Mode Text"), "TIER 1 \u00B7 VOLUME");
  EXPECT_EQ(stripsWithPanKnob(), 0);
  ui.step(150);
  EXPECT_NE(ui.text(kClock), "00:00") << "and counts up once the mix is in the player's hands";
  // In a module game timeRemaining holds the time counted up. The 150 steps above are 2.5 s at
  // sixty a second, so a value below 2.5 shows that the seconds of the card were not added.
  EXPECT_LT(game()->timeRemaining, 2.5f);

  // The balance after each round, read from the file while the answers overlay is still open, so a
  // payment saved only at the end of the game would fail here. With a reward of 100 at tier 1 the
  // rounds pay 100, 200 and 300, which makes the running balance 100, 300, 600.
  std::vector<int> saved;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 1) player.waitForQuestionInPlay();
    matchEverything();
    player.submit();
    ui.step(2);
    EXPECT_EQ(ui.text("Answers Layer/Answers Overlay/First Answer Window/Accuracy Number"), "100%");
    saved.push_back(guest().numCoins);
    player.continueOverlay();
    ui.step(2);
  }
  EXPECT_EQ(saved, (std::vector<int>{100, 300, 600})) << "k x tier x reward, saved at once";
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == "ResultsPageLandscape"; }, 60, 1.0 / 60));
  ui.step(2);
  EXPECT_TRUE(ResultsPageManager::gameWon());
  const LocalAccountData file = guest();
  EXPECT_EQ(file.numCoins, 600 + 200) << "the reward doubled at 100 % with one strip";
  // A won level completes its rank: the next game is the first level of rank 2.
  EXPECT_TRUE(file.trainingProgress.tiers[0].modules[0].ranks[0].completed);
  EXPECT_EQ(file.trainingProgress.tiers[0].modules[0].ranks[0].levelsCompleted(), 6);
  EXPECT_EQ(file.trainingProgress.tiers[0].modules[0].ranks[1].levelsCompleted(), 0);

  finishResults();
  // The badge counts ranks from 1 and currTrainingLevel counts from 0, so badge "2" goes with rank
  // index 1 and with the strip count of ranks[1] in the curriculum.
  EXPECT_EQ(ui.text(modulePath(0, 0) + "/Rank Indicator/Text"), "2");
  EXPECT_FLOAT_EQ(ui.fillAmount(modulePath(0, 0) + "/Levels Outline"), 0.0f);
  EXPECT_EQ(moduleButton(0, 0)->currTrainingLevel.at("rank"), 1);
  EXPECT_EQ(moduleButton(0, 0)->numberOfChannelStrips,
            ProgressData::trainingConfig.tiers[0].modules[0].ranks[1].numChannelStrips);
  EXPECT_EQ(ui.spriteName(testPath(0) + "/Icon"), "training_record_unlocked") << "a first rank opens the test";
}

struct Pattern {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores and
  // must differ from the other patterns.
  const char* name;
  std::vector<bool> rounds;
  // Compared twice: with the verdict of the results page and with the first stored level, which
  // stays false after a lost game because the record started empty.
  bool won;
};

class ModuleRounds : public TrainingGames, public ::testing::WithParamInterface<Pattern> {};

TEST_P(ModuleRounds, TheGameEndsOnTheThirdRightOrTheThirdWrongAnswer) {
  const Pattern& c = GetParam();
  writeGuest(TrainingProgressData{});
  bootAsGuest();
  openTrainingMenu();
  startModule(0, 0);
  for (std::size_t r = 0; r < c.rounds.size(); ++r) {
    SCOPED_TRACE(r);
    if (r > 0) player.waitForQuestionInPlay();
    // Guards the lower bound of the rule: a game that ended after two right or two wrong answers
    // would be caught here, before a round is played on a console that is no longer there.
    ASSERT_EQ(scene(), TrainingScenes::ModuleGame) << "the game ended early";
    playRound(c.rounds[r]);
  }
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == "ResultsPageLandscape"; }, 60, 1.0 / 60));
  // One result is kept for each round, right or wrong, so the five-round pattern must leave five
  // and not just its three right ones.
  EXPECT_EQ(CurrentGame::levelResults.size(), c.rounds.size());
  ui.step(2);
  EXPECT_EQ(ResultsPageManager::gameWon(), c.won);
  EXPECT_EQ(guest().trainingProgress.tiers[0].modules[0].ranks[0].levels[0], c.won);
}

// The mixed pattern runs right 1, wrong 1, right 2, wrong 2, right 3. It shows that the two counts
// are kept apart and that a wrong answer does not reset the right ones.
INSTANTIATE_TEST_SUITE_P(Patterns, ModuleRounds,
                         ::testing::Values(Pattern{"ThreeRight", {true, true, true}, true},
                                           Pattern{"ThreeWrong", {false, false, false}, false},
                                           Pattern{"FiveRounds", {true, false, true, false, true}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrainingGames, CompletingAModuleOpensTheNextWithItsNewKnobAndItsTutorial) {
  TrainingProgressData p;
  // Ranks 0 and 1 are done and rank 2 has two levels won, so one more won game fills the third
  // rank and with it completes the module.
  trainingtest::completeRanks(p, 0, 0, 2);
  trainingtest::winLevels(p, 0, 0, 2, 2);  // the third rank needs one more level
  writeGuest(p);
  bootAsGuest();
  openTrainingMenu();
  // The pairs are tier and module, both counted from 0. A guest gets the modules one after
  // another, so the pan module at {0, 1} is absent until the volume module is completed.
  EXPECT_EQ(openModules(), (std::set<std::pair<int, int>>{{0, 0}}));
  startModule(0, 0);
  playExactRounds(3);
  EXPECT_TRUE(guest().trainingProgress.tiers[0].modules[0].completed);
  finishResults();
  EXPECT_EQ(openModules(), (std::set<std::pair<int, int>>{{0, 0}, {0, 1}}));
  EXPECT_EQ(ui.require("Main Canvas/Unlocked Popups").childCount(), 0u) << "the volume module unlocks no effect";

  // The effect tutorials register themselves; the pan module calls for the pan one.
  plat::GameObject* tut = plat::GameObject::create("Effect Tutorials");
  plat::GameObject::dontDestroyOnLoad(tut);
  // The object was told to outlive scene loads above, because the seam keeps a pointer to this
  // component while the menu gives way to the game scene.
  EffectTutorialSteps::setCurrent(&tut->addComponent<RecordingTutorials>());
  startModule(0, 1);
  EXPECT_EQ(Upgrades::panTier, 1);
  EXPECT_EQ(stripsWithPanKnob(), game()->numberOfChannelStrips) << "every strip has the pan knob";
  // The whole list is compared, so a second call or a call for another effect fails as well as a
  // missing one.
  EXPECT_EQ(RecordingTutorials::calls, (std::vector<std::string>{"pan"}));
  EXPECT_TRUE(LocalAccountManager::instance->GetTrainingTutorialComplete("Pan")) << "stored as it starts";
  // The manager must have taken over the very component that was registered, not found or made
  // another.
  EXPECT_EQ(game()->trainingTutorials.get(), tut->getComponent<RecordingTutorials>());
}

TEST_F(TrainingGames, CompletingEveryRankMastersTheModuleAndItsButtonTakesNoMorePresses) {
  TrainingProgressData p;
  trainingtest::completeRanks(p, 0, 0, 4);
  // The completed flag is set by hand next to the four finished ranks, so the record reads as one
  // whose module was completed at an earlier rank. That is also why the pan module is open further
  // down.
  p.tiers[0].modules[0].completed = true;
  writeGuest(p);
  bootAsGuest();
  openTrainingMenu();
  EXPECT_EQ(ui.text(modulePath(0, 0) + "/Rank Indicator/Text"), "5");
  startModule(0, 0);
  EXPECT_EQ(game()->numberOfChannelStrips, ProgressData::trainingConfig.tiers[0].modules[0].ranks[4].numChannelStrips);
  playExactRounds(3);
  // The first of two games: it takes the ranks from 4 to 5 but leaves mastered false. The second
  // game, on the last rank again, is the one that sets it.
  EXPECT_EQ(guest().trainingProgress.tiers[0].modules[0].ranksCompleted(), 5);
  // A rank filled by a won level counts towards mastery at the module's next won level.
  finishResults();
  EXPECT_FALSE(moduleButton(0, 0)->mastered);
  EXPECT_EQ(moduleButton(0, 0)->currTrainingLevel.at("rank"), 4) << "its last rank is played again";
  startModule(0, 0);
  playExactRounds(3);
  EXPECT_TRUE(guest().trainingProgress.tiers[0].modules[0].mastered);
  finishResults();
  EXPECT_TRUE(moduleButton(0, 0)->mastered);
  EXPECT_EQ(ui.spriteName(modulePath(0, 0) + "/Outer Hex"), "training_hex_outer_mastered");
  EXPECT_FALSE(ui.isVisible(modulePath(0, 0) + "/Rank Indicator"));
  // The set is down to one pair because openModules no longer counts the mastered module, while
  // the pan module stays open thanks to the completed volume module.
  EXPECT_EQ(openModules(), (std::set<std::pair<int, int>>{{0, 1}})) << "the mastered module takes no presses";
}

TEST_F(TrainingGames, WithoutTutorialsThereIsNoTutorialToShowAndTheFlagWaits) {
  TrainingProgressData p;
  trainingtest::completeModule(p, 0, 0);
  writeGuest(p);
  bootAsGuest();
  openTrainingMenu();
  // Created before the module starts, since the message it has to catch is written during that
  // start.
  plat::LogCapture log;
  startModule(0, 1);
  EXPECT_TRUE(log.contains("The Pan tutorial is due: no tutorial to show"));
  // A set flag counts as a tutorial already seen and the chooser would then pass it over, so it
  // must stay unset when nothing could be shown.
  EXPECT_FALSE(LocalAccountManager::instance->GetTrainingTutorialComplete("Pan"));
}

TEST_F(TrainingGames, TheUnlockPopUpAppearsOnceAfterTheModuleThatUnlocksIt) {
  TrainingProgressData p;
  trainingtest::completeModule(p, 0, 0);
  trainingtest::completeRanks(p, 0, 1, 2);
  // Two levels of the pan module's third rank, so the single game below completes the module and
  // triggers the unlock.
  trainingtest::winLevels(p, 0, 1, 2, 2);
  writeGuest(p);
  bootAsGuest();
  openTrainingMenu();
  startModule(0, 1);
  playExactRounds(3);
  // Taken before the results page is left, which shows that the unlock is already stored at the
  // end of the game and does not depend on the pop-up being shown or closed.
  const LocalAccountData file = guest();
  EXPECT_TRUE(file.trainingProgress.tiers[0].modules[1].completed);
  EXPECT_EQ(file.panTierUnlocked, 1) << "the pan effect at the tier played";
  finishResults();
  plat::GameObject& area = ui.require("Main Canvas/Unlocked Popups");
  ASSERT_EQ(area.childCount(), 1u);
  EXPECT_EQ(ui.text(ui.pathOf(*area.child(0)) + "/Description"), "You've unlocked the TIER 1 PAN effect!");
  ASSERT_TRUE(ui.click(ui.pathOf(*area.child(0)) + "/Continue Button"));
  ui.step(2);
  ASSERT_TRUE(ui.click("Main Canvas/Top Banner/Return Icon"));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == "GameScene"; }, 60, 1.0 / 60));
  ui.step(2);
  openTrainingMenu();
  // The area is looked up again because the menu scene was left and loaded anew; the reference
  // taken above belongs to the earlier visit.
  EXPECT_EQ(ui.require("Main Canvas/Unlocked Popups").childCount(), 0u);
}

TEST_F(TrainingGames, TheTierTestPassesWithExactAnswersOnAFreshConsoleEachRound) {
  TrainingProgressData p;
  trainingtest::completeRanks(p, 0, 0, 1);
  writeGuest(p);
  bootAsGuest();
  openTrainingMenu();
  // A copy, not a reference: the button belongs to the menu scene and is gone by the time the
  // rounds are compared with its loadouts.
  const auto loadouts = testButton(0)->loadouts;
  ASSERT_TRUE(ui.click(testPath(0)));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == TrainingScenes::TestGame; }, 200, 1.0 / 60));
  ui.step(1);
  EXPECT_EQ(ui.text(kClock), "02:30");
  // What the clock must still read when the next question opens. It begins at the full time, shown
  // above as 02:30 or 150 s, and is replaced in each round by the reading just before the submit.
  float atSubmit = TrainingTestGameManager::kStartSeconds;
  int balance = 0;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    nextTestQuestion(atSubmit);
    // All five names are listed, with 0 for an effect that is off, because the loadouts carry the
    // same five keys and the maps are compared whole.
    const std::map<std::string, int> tiers{{"volume", Upgrades::volumeTier},
                                           {"pan", Upgrades::panTier},
                                           {"reverb", Upgrades::reverbTier},
                                           {"delay", Upgrades::delayTier},
                                           {"eq", Upgrades::eqTier}};
    EXPECT_NE(std::find(loadouts.begin(), loadouts.end(), tiers), loadouts.end()) << "one module's loadout";
    const int strips = game()->numberOfChannelStrips;
    EXPECT_TRUE(strips == 2 || strips == 3) << strips;
    EXPECT_EQ(CurrentGame::numberOfFaders, strips) << "the test's own strip count";
    EXPECT_EQ(ui.text(kPassMark), "65%") << "the test's mark, not raised by the tier";
    matchEverything();
    // Read before submit, since the clock stands from there until the next card lets go;
    // nextTestQuestion then expects the same value at the start of the next round.
    atSubmit = game()->timeRemaining;
    player.submit();
    ui.step(2);
    EXPECT_EQ(ui.text("Answers Layer/Answers Overlay/First Answer Window/Accuracy Number"), "100%");
    // The k-th right answer pays k x 500 at tier 1, with the effect bonuses on top.
    const int bonus = AnswersManager::instance->EffectBonus(65).quavels;
    // The difference to the last balance is checked, so each round stands for itself: without
    // bonuses round 2 adds 1000 and round 3 adds 1500.
    EXPECT_EQ(guest().numCoins - balance, round * 500 + bonus);
    balance = guest().numCoins;
    ASSERT_TRUE(ui.click("Answers Layer/Answers Overlay/First Answer Window/Continue Button"));
    ui.step(1);
    // Rows of this round only, whatever the last one had.
    if (Upgrades::CountFeatures() > 0) {
      // One row for each strip and effect in play: 3 strips with two effects give 6. A round on
      // the fader alone has no effects, skips this block and has no Next button to press.
      EXPECT_EQ(shownRows(), strips * Upgrades::CountFeatures());
      ASSERT_TRUE(ui.click("Answers Layer/Answers Overlay/Answers Feedback Overlay/Next Button"));
    }
    ui.step(2);
  }
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == "ResultsPageLandscape"; }, 60, 1.0 / 60));
  ui.step(2);
  EXPECT_TRUE(ResultsPageManager::gameWon());
  EXPECT_TRUE(guest().trainingProgress.tiers[0].testCompleted);
  EXPECT_EQ(guest().numCoins, balance + 1000) << "the reward of 500 doubled at 100 %";
  finishResults();
  EXPECT_EQ(ui.spriteName(testPath(0) + "/Icon"), "training_record_complete");
  // CURRENT_TIER counts from 1 and the pairs from 0, so tier 2 goes with {1, 0}. For a guest the
  // modules of the passed tier are no longer open.
  EXPECT_EQ(AppUtility::CURRENT_TIER, 2) << "the passed test counts on this visit";
  EXPECT_EQ(openModules(), (std::set<std::pair<int, int>>{{1, 0}}));
}

TEST_F(TrainingGames, TheTierTestFailsAtOnceWhenItsClockRunsOut) {
  TrainingProgressData p;
  trainingtest::completeRanks(p, 0, 0, 1);
  writeGuest(p);
  bootAsGuest();
  openTrainingMenu();
  ASSERT_TRUE(ui.click(testPath(0)));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == TrainingScenes::TestGame; }, 200, 1.0 / 60));
  // The clock must be untouched up to the first card, so the full starting time is the reference
  // here.
  nextTestQuestion(TrainingTestGameManager::kStartSeconds);
  // A wrong answer; the clock stands while the overlay is up.
  player.missFaders();
  player.submit();
  ui.step(2);
  const float atSubmit = game()->timeRemaining;
  // 1800 steps, or 30 s at sixty a second, spent on the open overlay. The time must be exactly the
  // same afterwards, not merely close.
  ui.step(30 * 60);
  EXPECT_FLOAT_EQ(game()->timeRemaining, atSubmit);
  player.continueOverlay();
  nextTestQuestion(atSubmit);
  // Then nobody answers.
  bool wasRedAt15 = false, wasWhiteAbove = true;
  // The predicate samples the clock's colour at each step as a side effect and ends the wait when
  // the scene changes. Its two flags work differently: the white one starts true and a single
  // other colour between 16 and 20 s turns it false, the red one starts false and must be set
  // between 14 and 15 s.
  ASSERT_TRUE(engine.stepUntil(
      [&] {
        // Tested first, so the game's clock is not read once the scene has changed.
        if (scene() != TrainingScenes::TestGame) return true;
        const float t = game()->timeRemaining;
        const plat::Color c = ui.color(kClock);
        // White has a green share of 1, so a low green share is enough to tell the red clock from
        // the white one without fixing the exact shade.
        if (t <= 15.0f && t > 14.0f) wasRedAt15 = c.g < 0.5f;
        if (t > 16.0f && t < 20.0f) wasWhiteAbove = wasWhiteAbove && c == plat::Color::white();
        return false;
      },
      200 * 60, 1.0 / 60));
  EXPECT_TRUE(wasRedAt15);
  EXPECT_TRUE(wasWhiteAbove);
  EXPECT_EQ(scene(), "ResultsPageLandscape") << "the results follow at once";
  // The time-out sets the accuracy of the whole game to 0; the round stored below is the wrong
  // answer given earlier, and the question that was left open adds none.
  EXPECT_EQ(CurrentGame::lastPlayedGameAccuracy, 0);
  ASSERT_EQ(CurrentGame::levelResults.size(), 1u) << "the rounds played before the time-out";
  ui.step(2);
  EXPECT_FALSE(ResultsPageManager::gameWon());
  EXPECT_FALSE(guest().trainingProgress.tiers[0].testCompleted);
}

TEST_F(TrainingGames, AMemberPlaysAModuleWithTheProgressAndQuavelsInTheDatabase) {
  std::string uid = signUpMember("Ada", 0);
  boot();
  ASSERT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);
  openTrainingMenu();
  // A member gets all six modules of the current tier at once, where a guest with the same empty
  // record gets only the first.
  EXPECT_EQ(openModules().size(), 6u) << "all of tier 1";
  startModule(0, 0);
  playExactRounds(3);
  ui.step(30);
  // The saves go through the database's workers. The steps above let the game hand them over, and
  // this wait lets them finish before the record is read back.
  plat::Workers::waitIdle();
  auto user = plat::services::Services::database().rootReference().child("users").child(uid);
  auto progress = user.child("trainingProgress").getValueAsync();
  auto coins = user.child("quavels").getValueAsync();
  auto games = user.child("Averages").child("currentGameNum").getValueAsync();
  ASSERT_TRUE(progress.wait() && coins.wait() && games.wait());
  TrainingProgressData stored;
  auto raw = progress.result().getRawJsonValue();
  ASSERT_TRUE(raw.has_value());
  ASSERT_TRUE(plat::record::fromJsonText(*raw, stored));
  EXPECT_TRUE(stored.tiers[0].modules[0].ranks[0].levels[0]);
  // The same sum as for a guest: 100 + 200 + 300 for the rounds and 200 for the doubled reward.
  EXPECT_EQ(coins.result().value(), nlohmann::json(800));
  EXPECT_EQ(games.result().value().get<float>(), 1.0f) << "a volume game counts towards the tip decision";
  EXPECT_FALSE(std::filesystem::exists(guestFile())) << "nothing of a member goes to a guest file";
  finishResults();
  EXPECT_EQ(ui.text(modulePath(0, 0) + "/Rank Indicator/Text"), "2");
}

// A member's seen-flags come from the database (read by the menu) and a tutorial started
// stores its flag there at once.
struct MemberTutorialCase {
  const char* name;
  // Index in tier 1, counted from 0: 1 is the pan module and 2 the reverb module.
  int module;
  bool panSeenStored;
  // The entry expected in RecordingTutorials::calls, where "none" stands for the call that hides
  // the messages.
  const char* shown;
  const char* flag;  // stored true afterwards
};

class MemberTutorials : public TrainingGames, public ::testing::WithParamInterface<MemberTutorialCase> {};

TEST_P(MemberTutorials, TheMenuReadsTheFlagsAndTheModuleShowsTheFirstUnseen) {
  const MemberTutorialCase& c = GetParam();
  const std::string uid = signUpMember("Ada", 0);
  auto tutorials = plat::services::Services::database().rootReference().child("users").child(uid).child("Tutorials");
  if (c.panSeenStored) {
    // Stored before the boot, so that the flag is there whenever the program first reads it.
    ASSERT_TRUE(tutorials.child("panTutorialComplete").setValueAsync(true).wait());
  }
  boot();
  plat::GameObject* tut = plat::GameObject::create("Effect Tutorials");
  plat::GameObject::dontDestroyOnLoad(tut);
  EffectTutorialSteps::setCurrent(&tut->addComponent<RecordingTutorials>());
  openTrainingMenu();
  FirebaseManager* gw = FirebaseManager::instance.get();
  // The reads run on the database's workers, one after the other.
  EXPECT_TRUE(settle([&] { return gw->checkComplete && gw->panTutComplete == c.panSeenStored; }, 1200));
  startModule(0, c.module);
  EXPECT_EQ(RecordingTutorials::calls, (std::vector<std::string>{c.shown}));
  // The flag is written when the module starts. A few frames and an idle wait let that write land
  // before the database is asked; for the pan case the value was true all along and must not have
  // been changed.
  ui.step(2);
  plat::Workers::waitIdle();
  auto flag = tutorials.child(c.flag).getValueAsync();
  ASSERT_TRUE(flag.wait());
  EXPECT_EQ(flag.result().value(), nlohmann::json(true));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MemberTutorials,
    ::testing::Values(MemberTutorialCase{"PanSeenBefore", 1, true, "none", "panTutorialComplete"},
                      MemberTutorialCase{"ReverbNotYetSeen", 2, false, "reverb", "reverbTutorialComplete"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// A member's averages and the tip decision at the end of a module game

struct TipCase {
  const char* name;
  int pan, reverb, delay, eq;  // the module's effect tiers
  // The fifth game decides, so a case with 4 here takes a decision and a lower number only moves
  // the count on.
  float gamesBefore;           // games since the last decision
  float roundSum;              // this game's sum of the first effect's round accuracies
  // Sums of per-game averages and the number of games behind them, not averages themselves: 160
  // over 4 games is an average of 40.
  float storedPanSum, storedPanGames;  // the pan statistics before this game
  bool tip;
  const char* lowest;   // after a decision; "" when none is taken
  float panSumAfter;    // in memory right after the game
  float reverbSumAfter;
};

class TipDecision : public TrainingTest, public ::testing::WithParamInterface<TipCase> {};

// Runs only the end of a game, not a whole one: the gateway's statistics and the manager's round
// sums are set by hand, addAveragesToFirebase is called, and then the tip, the statistics in
// memory and the stored count are checked.
TEST_P(TipDecision, EveryFifthMemberGameDecidesOnTheAveragesSinceTheLast) {
  const TipCase& c = GetParam();
  const std::string uid = signUpMember("Ada", 0);
  boot();
  FirebaseManager* gw = FirebaseManager::instance.get();
  ASSERT_NE(gw, nullptr);
  // Whatever the start-up reads, they are in before the game's statistics are set.
  ui.step(30);
  plat::Workers::waitIdle();
  ui.step(5);
  gw->currentGameNum = c.gamesBefore;
  gw->panAccuracy = c.storedPanSum;
  gw->panGameNum = c.storedPanGames;
  gw->reverbAccuracy = gw->delayAccuracy = gw->eqAccuracy = 0;
  gw->reverbGameNum = gw->delayGameNum = gw->eqGameNum = 0;
  // The order of the arguments differs from the fields of TipCase: EQ comes before reverb and
  // delay here, after them there.
  Upgrades::SetTiers(1, c.pan, c.eq, c.reverb, c.delay);

  // The game's end on a manager that is not playing (its object stays inactive).
  plat::GameObject* host = plat::GameObject::create("Finished Game");
  // Done before the component is added, so that the manager is at no time on an active object and
  // does not start a game of its own.
  host->setActive(false);
  auto& game = host->addComponent<TrainingModuleGameManager>();
  game.firebaseManager = gw;
  // The number of rounds the sums are divided by: a sum of 240 over 3 rounds goes into the
  // statistics as 80.
  game.roundBeingPlayed = 3;
  // All four effects get the same sum, so an effect whose average must stay out would show up at
  // once. The full-module case uses this: pan receives 80 while reverb has to remain 0.
  game.panAccuracyAverage = game.reverbAccuracyAverage = game.delayAccuracyAverage = game.eqAccuracyAverage =
      c.roundSum;
  game.addAveragesToFirebase();

  EXPECT_EQ(game.playTipInResults, c.tip);
  EXPECT_EQ(VelmoraGameManager::finishedGamePlayTip, c.tip) << "what the results screen reads";
  if (*c.lowest) {
    EXPECT_EQ(gw->lowestAccuracyEffect, c.lowest);
    // The reset is not complete when the call returns, so it is waited for and not checked
    // directly.
    EXPECT_TRUE(settle([&] { return gw->currentGameNum == 0 && gw->panAccuracy == 0; }, 600))
        << "a decision starts the count again";
    EXPECT_EQ(gw->panAccuracy, 0);
    EXPECT_EQ(gw->panGameNum, 0);
  } else {
    // The averages in memory change within the call itself, so they are compared before any frame
    // is stepped, while the game count is compared only after the workers are idle.
    EXPECT_FLOAT_EQ(gw->panAccuracy, c.panSumAfter);
    EXPECT_FLOAT_EQ(gw->reverbAccuracy, c.reverbSumAfter);
    ui.step(2);
    plat::Workers::waitIdle();
    ui.step(2);
    EXPECT_EQ(gw->currentGameNum, c.gamesBefore + 1);
    auto stored = plat::services::Services::database()
                      .rootReference()
                      .child("users")
                      .child(uid)
                      .child("Averages")
                      .child("currentGameNum")
                      .getValueAsync();
    ASSERT_TRUE(stored.wait());
    EXPECT_EQ(stored.result().value().get<float>(), c.gamesBefore + 1) << "the count is stored";
  }
}

// Traces: with 160 over 4 games, a sum of 120 adds 40 and gives 200 / 5 = 40, a tip; with 360, a
// sum of 270 adds 90 and gives 450 / 5 = 90, no tip. For the reverb game 90 / 3 = 30 is the lowest
// because the unplayed effects count 100. In the third game 150 / 3 = 50 joins the stored 100 to
// make 150.
INSTANTIATE_TEST_SUITE_P(
    Games, TipDecision,
    ::testing::Values(
        // A pan game below the mark on the fifth game: the tip, for pan.
        TipCase{"FifthPanGameBelowTheMark", 1, 0, 0, 0, 4, 120, 160, 4, true, "Pan", 0, 0},
        TipCase{"FifthPanGameAboveTheMark", 1, 0, 0, 0, 4, 270, 360, 4, false, "Pan", 0, 0},
        // Effects not played since the last decision count 100 and give no tip.
        TipCase{"FifthGameOnlyReverbPlayedBelow", 0, 1, 0, 0, 4, 90, 0, 0, true, "Reverb", 0, 0},
        // Before the fifth game only the count moves; the game's average is added.
        TipCase{"ThirdGameCountsOnly", 1, 0, 0, 0, 2, 150, 100, 2, false, "", 150, 0},
        // A full module records only its pan average.
        TipCase{"FullModuleRecordsPanOnly", 1, 1, 1, 1, 0, 240, 0, 0, false, "", 80, 0},
        // A volume module keeps no average and still counts towards the decision.
        TipCase{"VolumeModuleCountsWithoutAverage", 0, 0, 0, 0, 1, 300, 0, 0, false, "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrainingTest, OnlyAFullBoardOfFiveStripsStretchesItsStrips) {
  for (int strips = 1; strips <= 5; ++strips) {
    SCOPED_TRACE(strips);
    plat::GameObject* host = plat::GameObject::create("Board Check");
    host->setActive(false);
    auto& game = host->addComponent<TrainingModuleGameManager>();
    plat::GameObject* row = plat::GameObject::create("Mixer", host);
    auto& layout = row->addComponent<plat::HorizontalLayoutGroup>();
    // Set to false first, so the true found with five strips can only come from the check; with
    // one to four strips the flag must end up false.
    layout.childForceExpandWidth = false;
    game.mixerContainer = row;
    game.numberOfChannelStrips = strips;
    game.CheckIfMixingBoardIsFull();
    EXPECT_EQ(layout.childForceExpandWidth, strips == 5);
    plat::GameObject::destroy(host);
  }
}

// ---------------------------------------------------------------------------------------
// The tier test's draws

class TestDraws : public TrainingTest {};

TEST_F(TestDraws, AComplexDrawNeverLeavesEveryEffectOffAndKeepsEachAboutHalfTheTime) {
  CurrentGame::loadoutMode = "complex";
  CurrentGame::effectTiers = {{"volume", 3}, {"pan", 3}, {"reverb", 3}, {"delay", 3}, {"eq", 3}};
  std::map<std::string, int> present;
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    TrainingTestGameManager::randomizeLoadout();
    // Volume is tested on its own because CountFeatures leaves it out, as the fader-only case
    // below shows with a volume tier of 1 and a count of 0.
    ASSERT_TRUE(Upgrades::volumeTier > 0 || Upgrades::CountFeatures() > 0) << "draw " << i;
    for (auto [name, tier] : {std::pair{"volume", Upgrades::volumeTier}, {"pan", Upgrades::panTier},
                              {"reverb", Upgrades::reverbTier}, {"delay", Upgrades::delayTier}, {"eq", Upgrades::eqTier}})
      if (tier > 0) ++present[name];
  }
  for (const char* e : {"volume", "pan", "reverb", "delay", "eq"}) {
    const double share = static_cast<double>(present[e]) / n;
    EXPECT_GT(share, 0.45) << e;
    EXPECT_LT(share, 0.58) << e;
  }
}

TEST_F(TestDraws, AComplexTestWithNothingToDrawIsPlayedOnTheFader) {
  CurrentGame::loadoutMode = "complex";
  // With each tier at 0 no draw could ever switch something on, so the draw must fall back to
  // volume at tier 1 instead of trying for ever.
  CurrentGame::effectTiers = {{"volume", 0}, {"pan", 0}, {"reverb", 0}, {"delay", 0}, {"eq", 0}};
  plat::LogCapture log;
  TrainingTestGameManager::randomizeLoadout();
  EXPECT_EQ(Upgrades::volumeTier, 1);
  EXPECT_EQ(Upgrades::CountFeatures(), 0);
  EXPECT_TRUE(log.contains("the round is played on the fader"));
}

TEST_F(TestDraws, ASimpleDrawIsOneOfTheLoadoutsAndEveryOneComesUp) {
  CurrentGame::loadoutMode = "simple";
  CurrentGame::loadouts = {{{"volume", 2}, {"pan", 2}, {"reverb", 0}, {"delay", 0}, {"eq", 0}},
                           {{"volume", 2}, {"pan", 0}, {"reverb", 2}, {"delay", 0}, {"eq", 0}},
                           {{"volume", 2}, {"pan", 2}, {"reverb", 2}, {"delay", 2}, {"eq", 2}}};
  // Holds the positions of the loadouts drawn, so a size of 3 at the end means that each of the
  // three came up at least once.
  std::set<std::size_t> seen;
  // With three equally likely loadouts the chance that one is missed in 200 draws is about
  // (2/3)^200, far too small to make the test flicker.
  for (int i = 0; i < 200; ++i) {
    TrainingTestGameManager::randomizeLoadout();
    std::map<std::string, int> got{{"volume", Upgrades::volumeTier}, {"pan", Upgrades::panTier},
                                   {"reverb", Upgrades::reverbTier}, {"delay", Upgrades::delayTier},
                                   {"eq", Upgrades::eqTier}};
    auto it = std::find(CurrentGame::loadouts.begin(), CurrentGame::loadouts.end(), got);
    ASSERT_NE(it, CurrentGame::loadouts.end());
    seen.insert(static_cast<std::size_t>(it - CurrentGame::loadouts.begin()));
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(TestDraws, TheStripCountIsDrawnAmongTheOptions) {
  struct Case {
    // The options as the menu hands them over, unchecked here: an empty list must give 1 strip,
    // and 0 and 9 must be brought to the limits 1 and 5.
    std::vector<int> options;
    std::set<int> expected;
  } cases[] = {{{2, 3}, {2, 3}}, {{4}, {4}}, {{}, {1}}, {{0, 9}, {1, 5}}};
  for (const Case& c : cases) {
    CurrentGame::numberOfFadersOptions = c.options;
    std::set<int> seen;
    for (int i = 0; i < 100; ++i) seen.insert(TrainingTestGameManager::drawStripCount());
    // Equality works both ways: a count outside the expected set fails, and so does an expected
    // count that did not come up in the 100 draws.
    EXPECT_EQ(seen, c.expected);
  }
}

// ---------------------------------------------------------------------------------------
// The effect tutorial a module calls for

struct ChooserCase {
  const char* name;
  EffectTutorialInputs in;
  // The same input goes through both choosers, since guests and members follow different rules for
  // it.
  EffectTutorial guest, member;
};

// Sets the effect tiers of the game only; the seen flags and the EQ unlock keep the defaults of
// the struct.
EffectTutorialInputs tiers(int pan, int reverb, int delay, int eq) {
  EffectTutorialInputs in;
  in.panTier = pan;
  in.reverbTier = reverb;
  in.delayTier = delay;
  in.eqTier = eq;
  return in;
}
// Takes the inputs by value and returns the changed copy, so it can be wrapped around tiers()
// inside the table. eqUnlocked is the account's EQ unlock, not the EQ tier of the game.
EffectTutorialInputs seen(EffectTutorialInputs in, bool pan, bool reverb, bool delay, bool eq1, bool eq2,
                          int eqUnlocked = 0) {
  in.panSeen = pan;
  in.reverbSeen = reverb;
  in.delaySeen = delay;
  in.eq1Seen = eq1;
  in.eq2Seen = eq2;
  in.eqTierUnlocked = eqUnlocked;
  return in;
}

TEST(EffectTutorialChooser, GuestsAndMembersAsTheirRulesSay) {
  using T = EffectTutorial;
  // Where the rules part: with pan and EQ a guest gets nothing and a member pan; with reverb and
  // EQ a guest gets EQ 1 and a member reverb. Once EQ 1 is seen, the second EQ tutorial follows
  // the unlocked tier for a guest and the game's own tier for a member, which the two mirrored
  // rows with tiers 1 and 2 show.
  const ChooserCase cases[] = {
      {"volume only", tiers(0, 0, 0, 0), T::None, T::None},
      {"pan", tiers(1, 0, 0, 0), T::Pan, T::Pan},
      {"pan seen", seen(tiers(1, 0, 0, 0), true, false, false, false, false), T::None, T::None},
      {"pan and EQ: a guest gets none", tiers(1, 0, 0, 1), T::None, T::Pan},
      {"reverb", tiers(0, 2, 0, 0), T::Reverb, T::Reverb},
      {"reverb seen", seen(tiers(0, 2, 0, 0), false, true, false, false, false), T::None, T::None},
      {"delay", tiers(0, 0, 1, 0), T::Delay, T::Delay},
      {"reverb and EQ", tiers(0, 1, 0, 1), T::EQTier1, T::Reverb},
      {"EQ", tiers(0, 0, 0, 1), T::EQTier1, T::EQTier1},
      {"EQ 1 seen, game tier 2, guest's EQ unlock 1", seen(tiers(0, 0, 0, 2), false, false, false, true, false, 1),
       T::None, T::EQTier2},
      {"EQ 1 seen, game tier 1, guest's EQ unlock 2", seen(tiers(0, 0, 0, 1), false, false, false, true, false, 2),
       T::EQTier2, T::None},
      {"both EQ seen", seen(tiers(0, 0, 0, 3), false, false, false, true, true, 3), T::None, T::None},
      {"full module, all seen", seen(tiers(1, 1, 1, 1), true, true, true, true, true, 1), T::None, T::None},
  };
  for (const ChooserCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseGuestEffectTutorial(c.in), c.guest);
    EXPECT_EQ(chooseMemberEffectTutorial(c.in), c.member);
  }
}

TEST(EffectTutorialChooser, TheSeamReportsNoTutorialUntilTutorialsAreRegistered) {
  // These are plain tests without the fixture's SetUp, so the registration is cleared here and the
  // result does not depend on what ran before.
  EffectTutorialSteps::setCurrent(nullptr);
  plat::LogCapture log;
  EXPECT_FALSE(showEffectTutorial(EffectTutorial::EQTier2));
  EXPECT_TRUE(log.contains("The EQ2 tutorial is due: no tutorial to show"));
  // None also returns false, so a false result does not by itself mean that a tutorial was due;
  // the log line is what tells the two apart.
  EXPECT_FALSE(showEffectTutorial(EffectTutorial::None));
  EXPECT_EQ(effectTutorialKey(EffectTutorial::EQTier1), "EQ1");
}

}  // namespace
