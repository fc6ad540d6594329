// The training menu through the real scene: which modules and tests open for guests and
// members at each stage of the curriculum, the looks and the settings the buttons hand
// to the games, the member's buttons held locked until the progress is read, unusable
// curriculum entries locked, the unlock pop-ups shown once, the store overlay, the intro
// and one launch per visit.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "training_fixture.h"

namespace {

using trainingtest::modulePath;
using trainingtest::testPath;
using trainingtest::TrainingTest;
using Cells = std::set<std::pair<int, int>>;

// Builds the tier and module pairs of whole tiers, counted from 0 with six modules each: {0, 1}
// gives the twelve pairs from {0, 0} to {1, 5}.
Cells tierCells(std::initializer_list<int> tiers) {
  Cells c;
  for (int t : tiers)
    for (int m = 0; m < 6; ++m) c.insert({t, m});
  return c;
}

// "guest, nothing done" -> "GuestNothingDone".
std::string caseName(const std::string& text) {
  // Test names may hold only letters and digits here, so other characters are dropped and the next
  // letter is raised: "tier 1 test" becomes "Tier1Test". Two case texts that differ only in spaces
  // or punctuation would give the same name, which the test framework refuses.
  std::string out;
  bool up = true;
  for (char ch : text) {
    // The cast matters because isalnum and toupper are undefined for negative values, which a
    // plain char can have.
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
      up = false;
    } else {
      up = true;
    }
  }
  return out;
}

class TrainingMenuTest : public TrainingTest {
 protected:
  void SetUp() override {
    TrainingTest::SetUp();
    // The games are stand-ins here: only what the buttons hand over counts.
    registerStandIns({TrainingScenes::ModuleGame, TrainingScenes::TestGame});
  }

  // Boots as a guest or a member with the progress and opens the training menu.
  void visit(bool member, const TrainingProgressData& progress, int coins = 0) {
    // The record has to be stored before the boot in both branches: in the database for a member,
    // in the guest file otherwise. The coins reach the guest file only.
    if (member) {
      writeMember(progress);
      boot();
      ASSERT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);
    } else {
      writeGuest(progress, coins);
      bootAsGuest();
    }
    openTrainingMenu();
    // A member's buttons stay locked until the progress has come back from the database, so the
    // visit runs 240 more steps, 4 s at sixty a second. A guest's record needs no such wait.
    if (member) ui.step(240);
  }
  // The sprite names in tier order, so that the result can be compared directly with the tests
  // list of a case.
  std::vector<std::string> testLooks() {
    std::vector<std::string> v;
    for (int t = 0; t < 4; ++t) v.push_back(ui.spriteName(testPath(t) + "/Icon"));
    return v;
  }
};

struct OpenCase {
  const char* name;
  bool member;
  // Fills a fresh, empty record; what a case does not touch counts as not done.
  std::function<void(TrainingProgressData&)> progress;
  // Open and mastered never share a pair in the table, since a mastered module takes no presses.
  Cells open;
  Cells mastered;
  // Counts from 1, unlike the pairs, and goes to 5 when all four tiers are done.
  int currentTier;
  std::vector<std::string> tests;  // the four tests' looks
};

// These must stand above the table: both are initialised at start-up in the order of the file, and
// the rows copy the strings.
const std::string kLocked = "training_record_locked", kOpen = "training_record_unlocked",
                  kPassed = "training_record_complete";

// The rows pair guests and members at similar stages. A guest opens the current tier one module at
// a time and loses the modules of a finished tier, while a member gets a whole tier at once and
// keeps the earlier ones. Hence with all tiers done the guest has no open module and the member
// all but the mastered one.
const OpenCase kOpenCases[] = {
      {"guest, nothing done", false, [](TrainingProgressData&) {}, {{0, 0}}, {}, 1,
       {kLocked, kLocked, kLocked, kLocked}},
      {"member, nothing done", true, [](TrainingProgressData&) {}, tierCells({0}), {}, 1,
       {kLocked, kLocked, kLocked, kLocked}},
      {"guest, three modules of tier 1 done", false,
       [](TrainingProgressData& p) {
         for (int m = 0; m < 3; ++m) trainingtest::completeModule(p, 0, m);
       },
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {}, 1, {kOpen, kLocked, kLocked, kLocked}},
      {"guest, a first rank done opens the test", false,
       [](TrainingProgressData& p) { trainingtest::completeRanks(p, 0, 0, 1); }, {{0, 0}}, {}, 1,
       {kOpen, kLocked, kLocked, kLocked}},
      {"member, a mastered module of tier 1", true,
       [](TrainingProgressData& p) { trainingtest::completeModule(p, 0, 2, true); },
       [] {
         // Built by a lambda that is called on the spot: the whole tier minus the mastered pair,
         // which appears in the mastered set instead.
         Cells c = tierCells({0});
         c.erase({0, 2});
         return c;
       }(),
       {{0, 2}}, 1, {kOpen, kLocked, kLocked, kLocked}},
      // A passed test completes its tier on the visit that shows it.
      {"guest, the tier 1 test passed", false,
       [](TrainingProgressData& p) {
         trainingtest::completeRanks(p, 0, 0, 2);
         // Only the test is marked as passed, not the tier as completed, so the menu has to draw
         // that conclusion itself for the second tier to open.
         p.tiers[0].testCompleted = true;
       },
       {{1, 0}}, {}, 2, {kPassed, kLocked, kLocked, kLocked}},
      {"member, the tier 1 test passed", true,
       [](TrainingProgressData& p) {
         trainingtest::completeRanks(p, 0, 0, 2);
         p.tiers[0].testCompleted = true;
       },
       tierCells({0, 1}), {}, 2, {kPassed, kLocked, kLocked, kLocked}},
      {"member, every tier done and one module mastered", true,
       [](TrainingProgressData& p) {
         for (int t = 0; t < 4; ++t) {
           // The last argument masters a single module, {3, 5}, the last of the last tier; the
           // others are completed but can still be played.
           for (int m = 0; m < 6; ++m) trainingtest::completeModule(p, t, m, t == 3 && m == 5);
           p.tiers[static_cast<std::size_t>(t)].testCompleted = true;
           p.tiers[static_cast<std::size_t>(t)].completed = true;
         }
       },
       [] {
         Cells c = tierCells({0, 1, 2, 3});
         c.erase({3, 5});
         return c;
       }(),
       {{3, 5}}, 5, {kPassed, kPassed, kPassed, kPassed}},
      {"guest, every tier done", false,
       [](TrainingProgressData& p) {
         for (int t = 0; t < 4; ++t) {
           for (int m = 0; m < 6; ++m) trainingtest::completeModule(p, t, m);
           p.tiers[static_cast<std::size_t>(t)].testCompleted = true;
           p.tiers[static_cast<std::size_t>(t)].completed = true;
         }
       },
       {}, {}, 5, {kPassed, kPassed, kPassed, kPassed}},
};

class OpenAtStage : public TrainingMenuTest, public ::testing::WithParamInterface<OpenCase> {};

// Each stage is read in four ways that must agree: the modules that can be pressed, the mastered
// flags with their looks, the current tier and the four test icons.
TEST_P(OpenAtStage, WhichModulesAndTestsOpen) {
  const OpenCase& c = GetParam();
  {
    TrainingProgressData p;
    c.progress(p);
    visit(c.member, p);
    EXPECT_EQ(openModules(), c.open);
    Cells mastered;
    for (int t = 0; t < 4; ++t)
      for (int m = 0; m < 6; ++m)
        if (moduleButton(t, m)->mastered) mastered.insert({t, m});
    EXPECT_EQ(mastered, c.mastered);
    for (auto [t, m] : c.mastered) {
      EXPECT_EQ(ui.spriteName(modulePath(t, m) + "/Outer Hex"), "training_hex_outer_mastered");
      EXPECT_FALSE(ui.isVisible(modulePath(t, m) + "/Rank Indicator"));
      // The press itself may or may not be taken; what counts is that no launch is pending
      // afterwards. The same pattern is used for locked buttons further down.
      EXPECT_FALSE(ui.click(modulePath(t, m)) && TrainingLaunch::pending()) << "a mastered module starts nothing";
    }
    EXPECT_EQ(AppUtility::CURRENT_TIER, c.currentTier);
    EXPECT_EQ(testLooks(), c.tests);
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, OpenAtStage, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return caseName(info.param.name); });

struct OutlineCase {
  int ranksDone, levels;
  // Not simply levels / 6: one level shows 0.2 and five show 0.892, so the expected values are
  // written out and not computed.
  float fill;
  // The rank being played, counted from 1, so it is ranksDone + 1.
  std::string badge;
  // The mark of the next level to play. With the standard curriculum it rises by 2 for each level
  // won, from 60 with none to 70 with five, and starts again at 60 in a new rank.
  int passMark;
};

class Outline : public TrainingMenuTest, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(Outline, TheOutlineAndBadgeShowTheCurrentRankAndItsLevels) {
  const OutlineCase& c = GetParam();
  TrainingProgressData p;
  trainingtest::completeRanks(p, 0, 0, c.ranksDone);
  // The levels go into the rank with index ranksDone, the first one not finished: with one rank
  // done and two levels won, rank index 1 is at level 2, the badge reads 2 and the mark is 64.
  trainingtest::winLevels(p, 0, 0, c.ranksDone, c.levels);
  visit(false, p);
  EXPECT_FLOAT_EQ(ui.fillAmount(modulePath(0, 0) + "/Levels Outline"), c.fill);
  EXPECT_EQ(ui.text(modulePath(0, 0) + "/Rank Indicator/Text"), c.badge);
  EXPECT_EQ(moduleButton(0, 0)->accuracyThreshold, c.passMark);
  EXPECT_EQ(moduleButton(0, 0)->currTrainingLevel,
            (std::map<std::string, int>{{"tier", 0}, {"module", 0}, {"rank", c.ranksDone}, {"level", c.levels}}));
}

INSTANTIATE_TEST_SUITE_P(Levels, Outline,
                         ::testing::Values(OutlineCase{0, 0, 0.0f, "1", 60}, OutlineCase{0, 1, 0.2f, "1", 62},
                                           OutlineCase{0, 3, 0.535f, "1", 66}, OutlineCase{0, 5, 0.892f, "1", 70},
                                           OutlineCase{2, 0, 0.0f, "3", 60}, OutlineCase{1, 2, 0.39f, "2", 64}),
                         [](const auto& info) {
                           return "Rank" + std::to_string(info.param.ranksDone + 1) + "Levels" +
                                  std::to_string(info.param.levels);
                         });

TEST_F(TrainingMenuTest, ARankWithAllSixLevelsUsesTheLastPassMarkAndAnEmptyOutline) {
  TrainingProgressData p;
  // Six levels won but the rank not marked completed (an older record).
  trainingtest::winLevels(p, 0, 0, 0, 6);
  visit(false, p);
  // The outline is empty and not full here, as it is for a rank that has just begun.
  EXPECT_FLOAT_EQ(ui.fillAmount(modulePath(0, 0) + "/Levels Outline"), 0.0f);
  // Six levels won would point at index 6, one past the six marks, so the button has to stay on
  // index 5.
  EXPECT_EQ(moduleButton(0, 0)->accuracyThreshold, ProgressData::trainingConfig.accuracyThresholdAtEachLevel[5]);
}

TEST_F(TrainingMenuTest, ButtonsCarryTheSettingsOfTheirGame) {
  TrainingProgressData p;
  trainingtest::completeRanks(p, 0, 1, 2);  // pan: rank 3 is next, and the tier-1 test opens
  trainingtest::completeRanks(p, 0, 0, 1);
  visit(true, p);
  const auto& cfg = ProgressData::trainingConfig;

  TrainingModuleButton* pan = moduleButton(0, 1);
  // All five effects are listed, those not in use with 0. The games and the tests compare whole
  // maps, so a missing key would not be the same as a 0.
  EXPECT_EQ(pan->effectTiers, (std::map<std::string, int>{{"volume", 1}, {"pan", 1}, {"reverb", 0}, {"delay", 0}, {"eq", 0}}));
  EXPECT_EQ(pan->numberOfChannelStrips, cfg.tiers[0].modules[1].ranks[2].numChannelStrips);
  TrainingModuleButton* full = moduleButton(0, 5);
  EXPECT_EQ(full->effectTiers, (std::map<std::string, int>{{"volume", 1}, {"pan", 1}, {"reverb", 1}, {"delay", 1}, {"eq", 1}}));

  // The press hands them over; the game follows 0.9 s later.
  const double pressed = engine.time();
  ASSERT_TRUE(ui.click(modulePath(0, 1)));
  EXPECT_EQ(CurrentGame::gameType, "training module");
  EXPECT_EQ(CurrentGame::effectTiers, pan->effectTiers);
  EXPECT_EQ(CurrentGame::numberOfFaders, pan->numberOfChannelStrips);
  EXPECT_EQ(CurrentGame::targetAccuracy, pan->accuracyThreshold);
  EXPECT_EQ(CurrentGame::reward, 100);
  // The indices count from 0: module 1 is the pan module, and rank 2 is its third rank, the next
  // one after the two completed above.
  EXPECT_EQ(CurrentGame::currTrainingLevel.at("module"), 1);
  EXPECT_EQ(CurrentGame::currTrainingLevel.at("rank"), 2);
  ASSERT_TRUE(engine.stepUntil([&] { return !modestest::arrivals().empty(); }, 120, 1.0 / 60));
  EXPECT_EQ(modestest::arrivals().front().scene, TrainingScenes::ModuleGame);
  EXPECT_NEAR(modestest::arrivals().front().time - pressed, 0.9, 0.05);
}

TEST_F(TrainingMenuTest, TestButtonsCarrySimpleOrComplexSettings) {
  TrainingProgressData p;
  // One finished rank in the first module of each tier is enough to open that tier's test for a
  // member, so all four buttons can be examined in one visit.
  for (int t = 0; t < 4; ++t) trainingtest::completeRanks(p, t, 0, 1);
  visit(true, p);
  const auto& cfg = ProgressData::trainingConfig;
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    TrainingTestButton* b = testButton(t);
    ASSERT_TRUE(b->unlocked);
    EXPECT_EQ(b->currTierTest, t);
    EXPECT_EQ(b->accuracyThreshold, cfg.tiers[static_cast<std::size_t>(t)].test.accuracyThreshold);
    EXPECT_EQ(b->numberOfChannelStripsOptions, cfg.tiers[static_cast<std::size_t>(t)].test.numberOfChannelStripsOptions);
    EXPECT_EQ(b->loadoutMode, cfg.tiers[static_cast<std::size_t>(t)].test.loadoutMode);
    // A simple test draws from one ready loadout for each of the six modules and a complex one
    // from a single set of tiers, so a button must carry the one or the other.
    if (b->loadoutMode == "simple") {
      ASSERT_EQ(b->loadouts.size(), 6u);
      // The pan module's loadout: volume and pan at the tier.
      EXPECT_EQ(b->loadouts[1], (std::map<std::string, int>{{"volume", t + 1}, {"pan", t + 1}, {"reverb", 0},
                                                            {"delay", 0}, {"eq", 0}}));
    } else {
      EXPECT_EQ(b->effectTiers.at("volume"), t + 1);
      EXPECT_TRUE(b->loadouts.empty());
    }
  }
  // "simple" hands over the loadouts and leaves the game's effect tiers alone.
  CurrentGame::effectTiers = {{"volume", 9}};
  ASSERT_TRUE(ui.click(testPath(0)));
  EXPECT_EQ(CurrentGame::gameType, "training test");
  EXPECT_EQ(CurrentGame::loadoutMode, "simple");
  EXPECT_EQ(CurrentGame::loadouts, testButton(0)->loadouts);
  // The odd value was planted just before the press. Finding it unchanged proves that a simple
  // test does not write the tiers, which comparing with an ordinary value would not show.
  EXPECT_EQ(CurrentGame::effectTiers, (std::map<std::string, int>{{"volume", 9}}));
  EXPECT_EQ(CurrentGame::reward, 500);
  EXPECT_EQ(CurrentGame::currTierTest, 0);
  EXPECT_EQ(CurrentGame::numberOfFadersOptions, testButton(0)->numberOfChannelStripsOptions);
}

TEST_F(TrainingMenuTest, AComplexTestHandsOverItsTiersAndLeavesTheLoadouts) {
  TrainingProgressData p;
  // Opens the test of the third tier, index 2, which the curriculum sets as complex; the two tiers
  // below it are completed so that the record is consistent.
  trainingtest::completeRanks(p, 2, 0, 1);
  for (int m = 0; m < 6; ++m) trainingtest::completeModule(p, 0, m);
  for (int m = 0; m < 6; ++m) trainingtest::completeModule(p, 1, m);
  for (int t = 0; t < 2; ++t) {
    p.tiers[static_cast<std::size_t>(t)].testCompleted = true;
    p.tiers[static_cast<std::size_t>(t)].completed = true;
  }
  visit(true, p);
  ASSERT_EQ(testButton(2)->loadoutMode, "complex");
  // A planted loadout that no button would hand over, the counterpart of the planted tier in the
  // test before: it must still be there after a complex test has been pressed.
  CurrentGame::loadouts = {{{"pan", 7}}};
  ASSERT_TRUE(ui.click(testPath(2)));
  EXPECT_EQ(CurrentGame::loadoutMode, "complex");
  EXPECT_EQ(CurrentGame::effectTiers, testButton(2)->effectTiers);
  EXPECT_EQ(CurrentGame::loadouts, (std::vector<std::map<std::string, int>>{{{"pan", 7}}}));
}

TEST_F(TrainingMenuTest, AMembersButtonsStayLockedUntilTheProgressIsRead) {
  TrainingProgressData p;
  trainingtest::completeRanks(p, 0, 0, 1);
  writeMember(p);
  // The boot comes before the hanging read is arranged, so that start-up gets its answers and the
  // fault falls on what the menu asks for.
  boot();
  // The progress read never answers: nothing can be pressed, and the menu says why.
  plat::embedded::faults().hangNext("database.get");
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Basic Training Button"));
  // Waits only until the menu exists, not until its progress has arrived, because here it never
  // does.
  ASSERT_TRUE(engine.stepUntil([&] { return menu() != nullptr; }, 120, 1.0 / 60));
  ui.step(180);
  EXPECT_TRUE(openModules().empty());
  for (int t = 0; t < 4; ++t) EXPECT_FALSE(testButton(t)->unlocked);
  // Separates a read that is still open from one that returned an empty record: with an empty
  // record applied the first tier would be open.
  EXPECT_FALSE(menu()->progressApplied);
  EXPECT_EQ(ui.text("Main Canvas/Status Text"), "Loading your training progress\u2026");
  EXPECT_FALSE(ui.click(modulePath(0, 0)) && TrainingLaunch::pending());
  EXPECT_TRUE(modestest::arrivals().empty());
}

TEST_F(TrainingMenuTest, AMembersProgressThatCannotBeReadKeepsTheCurriculumLocked) {
  // A stored record of another shape is refused by every read of it.
  TrainingProgressData p;
  trainingtest::completeRanks(p, 0, 0, 1);
  // Takes one of the four tiers away, which gives the record a shape the program does not accept.
  p.tiers.pop_back();
  std::string uid = writeMember(p);
  boot();
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  // Opened before the press that loads the menu, so the message cannot be missed however early the
  // read fails.
  plat::LogCapture log;
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Basic Training Button"));
  ASSERT_TRUE(engine.stepUntil([&] { return menu() != nullptr; }, 120, 1.0 / 60));
  // The read runs on the database's workers: wait for it, not for a number of frames.
  ASSERT_TRUE(settle([&] { return log.contains("could not be read"); }, 1200));
  ui.step(2);
  EXPECT_TRUE(openModules().empty()) << "a game on an unread record would save over the stored one";
  for (int t = 0; t < 4; ++t) EXPECT_FALSE(testButton(t)->unlocked);
  EXPECT_EQ(ui.text("Main Canvas/Status Text"), "Your training progress could not be loaded. Please try again later.");
  EXPECT_TRUE(log.contains("could not be read; the curriculum stays locked"));
  // The stored progress is as it was.
  auto back = plat::services::Services::database()
                  .rootReference()
                  .child("users")
                  .child(uid)
                  .child("trainingProgress")
                  .getValueAsync();
  ASSERT_TRUE(back.wait());
  auto raw = back.result().getRawJsonValue();
  ASSERT_TRUE(raw.has_value());
  // Both sides are compared as parsed values, so the order of the keys and the spacing of the
  // stored text do not matter. Equality shows that nothing, not even a repaired or empty record,
  // was written back.
  EXPECT_EQ(nlohmann::json::parse(*raw), plat::record::toJson(p));
}

struct ConfigCase {
  const char* name;
  // Works on the shared curriculum in ProgressData after the boot and before the menu opens, since
  // the buttons take their settings from it when the menu is set up.
  std::function<void(TrainingConfigData&)> change;
  std::function<void(TrainingProgressData&)> progress;
  // Gets the fixture as well as the menu, because openModules belongs to the fixture while the
  // buttons are reached through the menu.
  std::function<void(TrainingTest&, TrainingMenuManager&)> expect;
};

// Two kinds of fault are told apart. A value that can be brought into range, such as a strip count
// or a level beyond the last mark, is clamped and the button stays usable. An entry that leaves
// nothing to play, such as no effects, no marks, no strip options or an unknown mode, locks its
// button.
const ConfigCase kConfigCases[] = {
      {"fewer than six pass marks: the last one serves the later levels",
       [](TrainingConfigData& c) { c.accuracyThresholdAtEachLevel = {55, 57}; },
       [](TrainingProgressData& p) { trainingtest::winLevels(p, 0, 0, 0, 4); },
       [](TrainingTest&, TrainingMenuManager& m) {
         EXPECT_TRUE(m.moduleButton(0, 0)->unlocked);
         // Four levels are won, so the mark at index 4 is wanted, but the list has just 55 and 57;
         // the last one is used.
         EXPECT_EQ(m.moduleButton(0, 0)->accuracyThreshold, 57);
       }},
      {"no pass marks at all: locked", [](TrainingConfigData& c) { c.accuracyThresholdAtEachLevel.clear(); },
       [](TrainingProgressData&) {},
       [](TrainingTest&, TrainingMenuManager& m) { EXPECT_FALSE(m.moduleButton(0, 0)->unlocked); }},
      {"every rank done, not mastered: the last rank is played again",
       [](TrainingConfigData& c) { c.tiers[0].modules[0].numRanksForMastery = 9; },
       [](TrainingProgressData& p) { trainingtest::completeRanks(p, 0, 0, 5); },
       [](TrainingTest&, TrainingMenuManager& m) {
         TrainingModuleButton* b = m.moduleButton(0, 0);
         EXPECT_TRUE(b->unlocked);
         // Five ranks are done and mastery asks for nine, so the next rank would have index 5,
         // which does not exist; the button stays on index 4 and takes its strips from there.
         EXPECT_EQ(b->currTrainingLevel.at("rank"), 4);
         EXPECT_EQ(b->numberOfChannelStrips, ProgressData::trainingConfig.tiers[0].modules[0].ranks[4].numChannelStrips);
       }},
      {"strip counts out of range are clamped",
       [](TrainingConfigData& c) {
         // The record has the volume module completed, so its next rank is index 3 and the pan
         // module starts at index 0. The bad values sit exactly there: 0 strips becomes 1 and 9
         // becomes 5.
         c.tiers[0].modules[0].ranks[3].numChannelStrips = 0;
         c.tiers[0].modules[1].ranks[0].numChannelStrips = 9;
       },
       [](TrainingProgressData& p) { trainingtest::completeModule(p, 0, 0); },
       [](TrainingTest&, TrainingMenuManager& m) {
         EXPECT_TRUE(m.moduleButton(0, 0)->unlocked);
         EXPECT_EQ(m.moduleButton(0, 0)->numberOfChannelStrips, 1);
         EXPECT_EQ(m.moduleButton(0, 1)->numberOfChannelStrips, 5);
       }},
      {"a module without effects: locked",
       [](TrainingConfigData& c) { c.tiers[0].modules[0].effects.clear(); }, [](TrainingProgressData&) {},
       [](TrainingTest&, TrainingMenuManager& m) { EXPECT_FALSE(m.moduleButton(0, 0)->unlocked); }},
      {"a test of an unknown mode: locked", [](TrainingConfigData& c) { c.tiers[0].test.loadoutMode = "mixed"; },
       [](TrainingProgressData& p) { trainingtest::completeRanks(p, 0, 0, 1); },
       [](TrainingTest&, TrainingMenuManager& m) { EXPECT_FALSE(m.testButton(0)->unlocked); }},
      {"a test without strip options: locked",
       [](TrainingConfigData& c) { c.tiers[0].test.numberOfChannelStripsOptions.clear(); },
       [](TrainingProgressData& p) { trainingtest::completeRanks(p, 0, 0, 1); },
       [](TrainingTest&, TrainingMenuManager& m) { EXPECT_FALSE(m.testButton(0)->unlocked); }},
      {"test strip options out of range are clamped",
       [](TrainingConfigData& c) { c.tiers[0].test.numberOfChannelStripsOptions = {0, 7}; },
       [](TrainingProgressData& p) { trainingtest::completeRanks(p, 0, 0, 1); },
       [](TrainingTest&, TrainingMenuManager& m) {
         EXPECT_TRUE(m.testButton(0)->unlocked);
         // Each option is clamped by itself and none is dropped, so {0, 7} becomes {1, 5} with the
         // same length and order.
         EXPECT_EQ(m.testButton(0)->numberOfChannelStripsOptions, (std::vector<int>{1, 5}));
       }},
      {"a complex test without effects: locked",
       [](TrainingConfigData& c) {
         // Both changes are needed: in the simple mode the test would take its loadouts from the
         // modules, and the empty effect list would not be what locks it.
         c.tiers[0].test.loadoutMode = "complex";
         c.tiers[0].test.effects.clear();
       },
       [](TrainingProgressData& p) { trainingtest::completeRanks(p, 0, 0, 1); },
       [](TrainingTest&, TrainingMenuManager& m) { EXPECT_FALSE(m.testButton(0)->unlocked); }},
      {"no curriculum at all: everything locked", [](TrainingConfigData& c) { c = TrainingConfigData{}; },
       [](TrainingProgressData& p) { trainingtest::completeRanks(p, 0, 0, 1); },
       [](TrainingTest& t, TrainingMenuManager& m) {
         EXPECT_TRUE(t.openModules().empty());
         EXPECT_FALSE(m.testButton(0)->unlocked);
       }},
};

class Curriculum : public TrainingMenuTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(Curriculum, UnusableEntriesLockTheirButtonsAndOutOfRangeValuesAreClamped) {
  const ConfigCase& c = GetParam();
  {
    TrainingProgressData p;
    c.progress(p);
    writeGuest(p);
    bootAsGuest();
    ProgressData::ensureInstance();
    // The order of these steps matters: the instance has to exist before its curriculum is
    // changed, and the change has to be in place before the menu opens.
    c.change(ProgressData::trainingConfig);
    plat::LogCapture log;
    openTrainingMenu();
    c.expect(*this, *menu());
    // A locked button launches nothing.
    for (int t = 0; t < 4; ++t)
      for (int m = 0; m < 6; ++m)
        if (!moduleButton(t, m)->unlocked) {
          // Covers the buttons a case is not about as well, so an entry that locks one button
          // cannot let another locked one start a game.
          EXPECT_FALSE(ui.click(modulePath(t, m)) && TrainingLaunch::pending());
        }
    EXPECT_TRUE(modestest::arrivals().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, Curriculum, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST_F(TrainingMenuTest, EachUnlockPopsUpOnceAndGoesWithItsButton) {
  TrainingProgressData p;
  writeGuest(p);
  bootAsGuest();
  ProgressData& pd = ProgressData::ensureInstance();
  // Tiers count from 1 here, but the newlyUnlockedEffects list counts from 0, so tier 2 of pan is
  // the entry [1] checked below.
  pd.SetEffectAsNewlyUnlocked("pan", 2);
  pd.SetEffectAsNewlyUnlocked("eq", 3);
  openTrainingMenu();
  plat::GameObject& area = ui.require("Main Canvas/Unlocked Popups");
  ASSERT_EQ(area.childCount(), 2u);
  EXPECT_EQ(ui.text(ui.pathOf(*area.child(0)) + "/Description"), "You've unlocked the TIER 2 PAN effect!");
  EXPECT_EQ(ui.text(ui.pathOf(*area.child(1)) + "/Description"), "You've unlocked the TIER 3 EQ effect!");
  EXPECT_TRUE(ui.isVisible("Main Canvas/Popup Shade"));
  // The mark is already cleared while the pop-up is still on the screen, so a visit that ends
  // before the button is pressed does not bring it back.
  EXPECT_FALSE(ProgressData::newlyUnlockedEffects.at("pan")[1]);
  ASSERT_TRUE(ui.click(ui.pathOf(*area.child(0)) + "/Continue Button"));
  ui.step(2);
  EXPECT_EQ(area.childCount(), 1u);
  // Also child 0: the first pop-up has gone and the EQ one has moved up into its place. The steps
  // in between are needed for the removal to take effect.
  ASSERT_TRUE(ui.click(ui.pathOf(*area.child(0)) + "/Continue Button"));
  ui.step(2);
  EXPECT_EQ(area.childCount(), 0u);
  // The shade serves all pop-ups together and goes with the last one, not with the first.
  EXPECT_FALSE(ui.isVisible("Main Canvas/Popup Shade"));
  // Leaving and coming back shows none.
  ASSERT_TRUE(ui.click("Main Canvas/Top Banner/Return Icon"));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == "GameScene"; }, 60, 1.0 / 60));
  ui.step(2);
  openTrainingMenu();
  EXPECT_EQ(ui.require("Main Canvas/Unlocked Popups").childCount(), 0u);
}

class StoreOverlay : public TrainingMenuTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoreOverlay, ShowsOnceFromTwentyThousandQuavels) {
  {
    const int coins = GetParam();
    writeGuest(TrainingProgressData{}, coins);
    bootAsGuest();
    openTrainingMenu();
    // The limit is included: 20000 shows the overlay and 19999 does not, and these are the two
    // values the suite runs with.
    const bool shown = coins >= 20000;
    EXPECT_EQ(ui.isVisible("Main Canvas/Training Tutorial/Message Box"), shown);
    EXPECT_EQ(ui.isVisible("Main Canvas/Training Tutorial/Background"), shown);
    // Checked before any button is pressed: the flag is saved when the overlay appears, so leaving
    // halfway does not bring it up again.
    EXPECT_EQ(readGuestFile().trainingModeTutorialComplete, shown) << "stored as it starts";
    // The rest walks through the overlay and has nothing to press when none is shown.
    if (!shown) return;
    ASSERT_TRUE(ui.click("Main Canvas/Training Tutorial/Message Box/Show Me Button"));
    ui.step(60);
    // The hand is a copy created under the store button when the player asks to be shown, so it
    // must exist now and be gone after the skip along with the message and its background.
    EXPECT_TRUE(ui.find("Main Canvas/Top Banner/Store Button/Hold Gesture(Clone)"));
    ASSERT_TRUE(ui.click("Main Canvas/Training Tutorial/Skip Button"));
    ui.step(2);
    EXPECT_FALSE(ui.isVisible("Main Canvas/Training Tutorial/Message Box"));
    EXPECT_FALSE(ui.isVisible("Main Canvas/Training Tutorial/Background"));
    EXPECT_FALSE(ui.find("Main Canvas/Top Banner/Store Button/Hold Gesture(Clone)"));
    // The next visit has no overlay.
    ASSERT_TRUE(ui.click("Main Canvas/Top Banner/Return Icon"));
    ASSERT_TRUE(engine.stepUntil([&] { return scene() == "GameScene"; }, 60, 1.0 / 60));
    ui.step(2);
    openTrainingMenu();
    EXPECT_FALSE(ui.isVisible("Main Canvas/Training Tutorial/Message Box"));
  }
}

INSTANTIATE_TEST_SUITE_P(Balances, StoreOverlay, ::testing::Values(19999, 20000));

TEST_F(TrainingMenuTest, TheIntroUncoversTheMenuOnceAfterAboutASecond) {
  writeGuest(TrainingProgressData{});
  bootAsGuest();
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Basic Training Button"));
  ASSERT_TRUE(engine.stepUntil([&] { return menu() != nullptr; }, 120, 1.0 / 60));
  // Taken as soon as the menu exists. This is why the buttons are pressed one by one here: any
  // further steps inside a helper would shift the times measured below.
  const double start = engine.time();
  auto* cover = ui.find("Main Canvas/Intro Cover")->getComponent<plat::Animator>();
  // -1 means not seen yet. Only the first step at which each condition holds is kept, so a cover
  // that came back later would not change the time.
  double backdropGone = -1, coverGone = -1;
  for (int i = 0; i < 120; ++i) {
    ui.step(1);
    if (backdropGone < 0 && !ui.isVisible("Main Canvas/Intro Backdrop")) backdropGone = engine.time() - start;
    // The cover is not switched off but shrunk, so its end is read from a scale of exactly 0 and
    // not from its visibility.
    if (coverGone < 0 && plat::rectTransformOf(ui.require("Main Canvas/Intro Cover")).localScale.x == 0)
      coverGone = engine.time() - start;
  }
  EXPECT_NEAR(backdropGone, 0.5, 0.06);
  EXPECT_NEAR(coverGone, 1.05, 0.08);
  EXPECT_EQ(cover->currentStateName(), "Open");
  // Nothing fires again, whatever happens next.
  ui.step(120);
  // After two more seconds the trigger must not be waiting and the scale must still be 0,
  // otherwise the cover would close or play again over a menu in use.
  EXPECT_FALSE(cover->isTriggerSet("Start"));
  EXPECT_EQ(plat::rectTransformOf(ui.require("Main Canvas/Intro Cover")).localScale.x, 0);
  EXPECT_TRUE(TrainingTransition::wait);
}

TEST_F(TrainingMenuTest, OnlyTheFirstPressLaunchesAGame) {
  TrainingProgressData p;
  // Leaves two modules and the tier's test open at the same time, so each of the later presses
  // lands on a button that could have launched something by itself.
  trainingtest::completeModule(p, 0, 0);
  trainingtest::completeRanks(p, 0, 1, 1);
  visit(false, p);
  ASSERT_TRUE(ui.click(modulePath(0, 1)));
  // Copies of what the first press handed over, the reference for the checks after the other
  // presses.
  const auto pan = CurrentGame::effectTiers;
  const int panStrips = CurrentGame::numberOfFaders;
  // Presses while its outro plays: the same button, another module, the test, the way back.
  ASSERT_TRUE(ui.click(modulePath(0, 1)));
  // The buttons still take these presses, which is why the clicks are asserted; the launch already
  // pending is what has to turn them down.
  ASSERT_TRUE(ui.click(modulePath(0, 0)));
  ASSERT_TRUE(ui.click(testPath(0)));
  // The result is not checked, since either answer is fine as long as the menu does not go back in
  // place of starting the game.
  ui.click("Main Canvas/Top Banner/Return Icon");
  EXPECT_EQ(CurrentGame::gameType, "training module");
  EXPECT_EQ(CurrentGame::effectTiers, pan);
  EXPECT_EQ(CurrentGame::numberOfFaders, panStrips);
  EXPECT_EQ(CurrentGame::currTrainingLevel.at("module"), 1);
  // 120 steps are 2 s at sixty a second, well past the 0.9 s of the outro, so a second launch
  // would have had time to arrive and be counted.
  ui.step(120);
  ASSERT_EQ(modestest::arrivals().size(), 1u);
  EXPECT_EQ(modestest::arrivals()[0].scene, TrainingScenes::ModuleGame);
}

}  // namespace
