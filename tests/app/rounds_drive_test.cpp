// The shipped binary plays a round of the endless game from a drive script, as a first-time
// player would: the start screen, Play, the menu, Endless, the intro card, a submitted mix,
// the answer overlay and on to the next question; and a whole guest game, from a right
// round to the results screen and back to the menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The floats after each occurrence of prefix in text, in order.
std::vector<float> numbersAfter(const std::string& text, const std::string& prefix) {
  std::vector<float> out;
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    out.push_back(std::stof(text.substr(at + prefix.size())));
  return out;
}

const std::string kStrip = "Main Canvas/Mixing Board Panel/Mixer/Channel Strip(Clone)[";
const std::string kFader = "]/Vertical Layout Group/Volume Panel/Panel Contents/Fader Area/Fader/Slider";
const std::string kToTheFirstQuestion =
    "wait 1.5\n"
    "click Main Canvas/Play Button\n"
    "click Main Canvas/CreateAccountPrompt(Clone)/Box/Not Now Button\n"
    "frames 5\n"
    "click Main Canvas/Modes/Endless Button\n"
    "wait 8.5\n";

TEST(AppRounds, AGuestPlaysARightRoundAndTheClockEndsTheGameOnTheResultsScreen) {
  fs::path dir = testsupport::uniqueTempFolder("app_game");
  fs::create_directories(dir);
  // The same seed gives both runs the same songs and reference mixes.
  auto run = [&](const std::string& name, const std::string& steps) {
    fs::remove_all(dir / "data");
    fs::path script = dir / name;
    std::ofstream(script) << steps;
    auto args = apptest::headlessArgs(dir);
    args.insert(args.end(), {"--seed", "20261227", "--drive", script.string()});
    return apptest::runGame(args, dir, 180);
  };

  // A first look at the question: the reference levels show in the log once a mix is in,
  // the faders' travel in the dump.
  auto look = run("look.txt", kToTheFirstQuestion + "dump\nclick Main Canvas/Left Panel/Mix Controls/Submit Button\n"
                                                    "wait 1\n");
  ASSERT_EQ(look.exitCode, 0) << look.describe();
  const std::vector<float> refs = numbersAfter(look.err, "Reference volume is ");
  const std::vector<float> start = numbersAfter(look.err, "User volume is ");
  ASSERT_GE(refs.size(), 3u) << look.err;
  ASSERT_EQ(start.size(), refs.size());
  const std::string area = "]/Vertical Layout Group/Volume Panel/Panel Contents/Fader Area/Fader/Slider/Handle Slide Area\t";
  std::size_t at = look.out.find(kStrip + "0" + area);
  ASSERT_NE(at, std::string::npos) << look.out;
  std::string line = look.out.substr(at, look.out.find('\n', at) - at);
  float x = 0, y = 0, w = 0, travel = 0;
  ASSERT_EQ(std::sscanf(line.substr(line.rfind('\t') + 1).c_str(), "%f,%f,%f,%f", &x, &y, &w, &travel), 4) << line;

  // The game itself: every fader onto its reference, then the clock runs out on the next one
  // (no pictures: undrawn, the five minutes pass in seconds).
  std::ostringstream steps;
  steps << kToTheFirstQuestion;
  for (std::size_t i = 0; i < refs.size(); ++i)
    steps << "drag " << kStrip << i << kFader << " 0 " << (refs[i] - start[i]) * travel << "\n";
  steps << "click Main Canvas/Left Panel/Mix Controls/Submit Button\n"
           "wait 1\n"
           "expect-text Answers Layer/Answers Overlay/First Answer Window/Accuracy Number 100%\n"
           "click Answers Layer/Answers Overlay/First Answer Window/Continue Button\n"
           "wait 400\n"
           "expect-scene ResultsPageLandscape\n"
           "wait 5\n"
           "expect-text Main Canvas/Mixes Panel/Mix List/Viewport/Results Container/Mix Row(Clone)/Accuracy 100.0%\n"
           "expect-text Main Canvas/Bottom Bar/Balance 100\n"
           "click Main Canvas/Bottom Bar/Continue Button\n"
           "frames 5\n"
           "click Main Canvas/Prompt Area/CreateAccountPrompt(Clone)/Box/Not Now Button\n"
           "wait 2\n"
           "expect-scene GameScene\n"
           "expect-text Main Canvas/Modes/Endless Button/Title Endless\n";
  auto game = run("game.txt", steps.str());
  ASSERT_EQ(game.exitCode, 0) << game.describe();
  EXPECT_EQ(numbersAfter(game.err, "Reference volume is "), refs) << "the seed replays the same question";
  // The round's pay is in the guest file.
  auto guest = plat::readFile(dir / "data" / "local_account_data.xml");
  ASSERT_TRUE(guest);
  EXPECT_NE(guest->find("<numCoins>100</numCoins>"), std::string::npos) << *guest;
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
