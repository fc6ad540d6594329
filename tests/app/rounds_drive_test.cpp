// The shipped binary plays a round of the endless game from a drive script, as a first-time
// player would: the start screen, Play, the menu, Endless, the intro card, a submitted mix,
// the answer overlay and on to the next question.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files.h"
#include "support/support.h"
#include "tests/app/app_run.h"

namespace fs = std::filesystem;

namespace {

TEST(AppRounds, ADriveScriptPlaysAnEndlessRoundOnTheRealScenes) {
  fs::path dir = testsupport::uniqueTempFolder("app_rounds");
  fs::create_directories(dir);
  fs::path script = dir / "endless.txt";
  std::ofstream(script) << "wait 1.5\n"
                           "expect-scene StartScreen\n"
                           "click Main Canvas/Play Button\n"
                           "click Main Canvas/CreateAccountPrompt(Clone)/Box/Not Now Button\n"
                           "frames 5\n"
                           "expect-scene GameScene\n"
                           "click Main Canvas/Modes/Endless Button\n"
                           "wait 1.5\n"
                           "expect-scene EndlessGame\n"
                           "expect-text Main Canvas/Left Panel/Mix Controls/Pass Mark 50%\n"
                           "expect-text Main Canvas/Left Panel/Mix Controls/Time Text/Text 05:00\n"
                           "wait 7\n"
                           "png shots/round.png\n"
                           "drag Main Canvas/Mixing Board Panel/Mixer/Channel Strip(Clone)[0]/Vertical Layout Group/Volume "
                           "Panel/Panel Contents/Fader Area/Fader/Slider 0 -400\n"
                           "click Main Canvas/Left Panel/Mix Controls/Submit Button\n"
                           "wait 1\n"
                           "expect-log Answers Overlay has been activated\n"
                           "expect-text Answers Layer/Answers Overlay/First Answer Window/Your Accuracy YOUR ACCURACY\n"
                           "png shots/overlay.png\n"
                           "click Answers Layer/Answers Overlay/First Answer Window/Continue Button\n"
                           "wait 1\n"
                           "expect-log Started Cleanup\n"
                           "expect-scene EndlessGame\n"
                           "wait 7\n"
                           "expect-text Main Canvas/Left Panel/Mix Controls/Submit Button/Text SUBMIT\n"
                           "dump\n";
  auto args = apptest::headlessArgs(dir);
  args.insert(args.end(), {"--drive", script.string()});
  auto run = apptest::runGame(args, dir, 180);
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  for (const char* shot : {"round.png", "overlay.png"}) {
    auto bytes = plat::readFile(dir / "shots" / shot);
    ASSERT_TRUE(bytes) << shot;
    EXPECT_EQ(bytes->compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << shot;
  }
  // The player's first mix is on the console in the dump, its fader pulled down.
  EXPECT_NE(run.out.find("Main Canvas/Mixing Board Panel/Mixer/Channel Strip(Clone)"), std::string::npos);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
