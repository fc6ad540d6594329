// The training screens as drawn (screen_checks.h), at 1920x1080, 1280x720 and 4:3: the menu
// of a new guest and of a member well into the curriculum (mastered, passed, partly
// filled and locked buttons, unlock pop-ups), the store overlay, a module game and a tier
// test on the console.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "screen_checks.h"
#include "training_fixture.h"

namespace {

using trainingtest::modulePath;
using trainingtest::testPath;

// Pairs the training fixture with a window size taken from the test parameter, so one test body is
// drawn and checked at each size listed at the bottom.
class TrainingScreens : public screenchecks::SizedScreens<trainingtest::TrainingTest> {};

TEST_P(TrainingScreens, TheMenuOfANewGuestAndItsStoreOverlay) {
  writeGuest(TrainingProgressData{}, 25000);
  bootAsGuest();
  openTrainingMenu();
  ASSERT_TRUE(ui.isVisible("Main Canvas/Training Tutorial/Message Box"));
  ui.step(60);
  check("training-menu-overlay");
  ASSERT_TRUE(ui.click("Main Canvas/Training Tutorial/Message Box/Show Me Button"));
  ui.step(40);
  check("training-menu-overlay-gesture");
  ASSERT_TRUE(ui.click("Main Canvas/Training Tutorial/Skip Button"));
  check("training-menu-guest");
}

TEST_P(TrainingScreens, TheMenuOfAMemberWellIntoTheCurriculum) {
  TrainingProgressData p;
  // Modules 0 and 1 get true and modules 2 to 5 false. The first two are the mastered ones, which
  // the sprite check on module 0 relies on below.
  for (int m = 0; m < 6; ++m) trainingtest::completeModule(p, 0, m, m < 2);
  p.tiers[0].testCompleted = true;
  p.tiers[0].completed = true;
  trainingtest::completeRanks(p, 1, 0, 1);
  trainingtest::winLevels(p, 1, 0, 1, 3);
  trainingtest::winLevels(p, 1, 1, 0, 5);
  trainingtest::winLevels(p, 1, 4, 0, 1);
  writeMember(p, "Ada Lovelace", 12345);
  boot();
  ProgressData& pd = ProgressData::ensureInstance();
  // Marked between boot and opening the menu, so that there are unlock pop-ups to draw and then
  // dismiss.
  pd.SetEffectAsNewlyUnlocked("reverb", 2);
  pd.SetEffectAsNewlyUnlocked("eq", 2);
  openTrainingMenu();
  ui.step(30);
  check("training-menu-popups");
  plat::GameObject& area = ui.require("Main Canvas/Unlocked Popups");
  // Closing a pop-up changes which child comes first, so the count and the path are read afresh on
  // every pass. The loop ends once the clicks have emptied the area, and a missing button leaves
  // the test through the assertion instead of spinning.
  while (area.childCount() > 0) {
    ASSERT_TRUE(ui.click(ui.pathOf(*area.child(0)) + "/Continue Button"));
    ui.step(2);
  }
  check("training-menu-member");
  EXPECT_EQ(ui.spriteName(modulePath(0, 0) + "/Outer Hex"), "training_hex_outer_mastered");
  EXPECT_EQ(ui.spriteName(testPath(0) + "/Icon"), "training_record_complete");
  EXPECT_EQ(ui.spriteName(testPath(1) + "/Icon"), "training_record_unlocked");
}

TEST_P(TrainingScreens, AModuleGameAndATierTestOnTheConsole) {
  TrainingProgressData p;
  for (int m = 0; m < 6; ++m) trainingtest::completeModule(p, 0, m);
  for (int m = 0; m < 6; ++m) trainingtest::completeModule(p, 1, m);
  for (int t = 0; t < 2; ++t) {
    p.tiers[static_cast<std::size_t>(t)].testCompleted = true;
    p.tiers[static_cast<std::size_t>(t)].completed = true;
  }
  // Ranks are given to module 5 of tier 2, the same module that startModule opens below.
  trainingtest::completeRanks(p, 2, 5, 1);
  writeMember(p, "Ada", 300);
  boot();
  openTrainingMenu();
  startModule(2, 5);
  ui.step(30);
  check("training-module-full");
  matchEverything();
  player.submit();
  ui.step(40);
  check("training-module-overlay", "Answers Layer/Answers Overlay");
  player.continueOverlay();

  // Calling the fixture's own hooks gives a second session within one test, because the console is
  // still in the module game. The member must be written and booted again afterwards, while p is a
  // local and keeps its progress. GoogleTest's final TearDown then pairs with this SetUp.
  TearDown();
  SetUp();
  writeMember(p, "Ada", 300);
  boot();
  openTrainingMenu();
  startTest(2);
  ui.step(30);
  check("training-test");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TrainingScreens,
                         ::testing::Values(std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{1024, 768}),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in these names and
                           // they must be unique, hence a plain form such as 1024x768.
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
