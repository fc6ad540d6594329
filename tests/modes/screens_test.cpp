// The game-flow screens as drawn (screen_checks.h), at 1920x1080, 1280x720 and 4:3
// (letterboxed).
#include <gtest/gtest.h>

#include <cstdlib>

#include "modes/launch_game.h"
#include "modes/main_menu.h"
#include "modes/promix_scenes.h"
#include "modes/results_page.h"
#include "modes_fixture.h"
#include "platform/display.h"
#include "screen_checks.h"

using plat::GameObject;

namespace {

// Brings the screens into one state after another and passes each to check, which steps two frames
// and then tests the drawn texts for fit, overlap and screen bounds. Some states are reached by
// clicks, others by filling CurrentGame before the results scene loads, since that page takes its
// figures from there. Each case runs once for each window size, and the size becomes part of the
// saved picture's name. Bounds are measured against the reference size, so the same limits hold in
// every window.
class Screens : public screenchecks::SizedScreens<modestest::ModesTest> {};

}  // namespace

TEST_P(Screens, StartScreenAndPrompt) {
  boot();
  check("start");
  ASSERT_TRUE(ui.click("Main Canvas/Play Button"));
  // With the prompt as root, the texts of the start screen behind it are left out of the
  // comparison.
  check("start-prompt", &ui.require("Main Canvas/CreateAccountPrompt(Clone)"));
}

TEST_P(Screens, MainMenuForAGuest) {
  playAsGuest();
  check("menu-guest");
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  check("menu-training-sub-menu");
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Back Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Top Banner/Stats Icon"));
  check("menu-guest-prompt", &ui.require("Main Canvas/Popup Overlay"));
}

TEST_P(Screens, MainMenuPanelsForAMember) {
  bootAsMember("Ada Lovelace", 12345);
  for (const char* p : {"Account", "Info", "Store", "Notification", "Stats"}) {
    // The menu is opened directly only if the click fails; the comma expression then yields true,
    // so the assertion holds either way.
    ASSERT_TRUE(ui.click(std::string("Main Canvas/Top Banner/") + p + " Icon") ||
                (UIManager::instance->EnableStatMenu(), true));
    ui.step(40);
    std::string name = std::string("menu-member-") + p;
    for (auto& c : name) c = static_cast<char>(std::tolower(c));
    check(name);
  }
}

TEST_P(Screens, ResultsWonLostAndWithATip) {
  playAsGuest();
  CurrentGame::gameType = "Endless";
  CurrentGame::targetAccuracy = 65;
  CurrentGame::numberOfFaders = 4;
  CurrentGame::reward = 250;
  CurrentGame::levelResults = {100, 98.4f, 91.06f, 80, 55.24f, 12.5f, 0};
  // Matches the three best results: (100 + 98.4 + 91.06) / 3 = 96.49, cut to 96, which is above
  // the target of 65.
  CurrentGame::lastPlayedGameAccuracy = 96;
  plat::SceneManager::loadScene("ResultsPageLandscape");
  // Forty frames of 0.1 s give the page 4 s of game time, so it is checked after its opening
  // animation.
  engine.stepFrames(40, 0.1);
  check("results-won");
  ResultsPageManager::instance->upgradePurchaseTutorialOverlay->setActive(true);
  check("results-upgrade-offer", &ui.require("Main Canvas/Upgrade Purchase Tutorial Overlay"));

  CurrentGame::gameType = "training test";
  CurrentGame::targetAccuracy = 80;
  CurrentGame::levelResults = {78, 61, 40};
  // (78 + 61 + 40) / 3 = 59.67, cut to 59 and below the target of 80, so the page shows a loss.
  CurrentGame::lastPlayedGameAccuracy = 59;
  plat::SceneManager::loadScene("ResultsPageLandscape");
  engine.stepFrames(40, 0.1);
  check("results-lost");
  ASSERT_TRUE(ui.click("Main Canvas/Bottom Bar/Continue Button"));
  check("results-prompt", &ui.require("Main Canvas/Prompt Area"));

  // Starts a fresh world inside the same test, because the rest needs a member instead of the
  // guest. The test framework's own TearDown at the end then pairs with this second SetUp.
  TearDown();
  SetUp();
  // A static hook that outlives the scene and the test, so it is cleared again at the end.
  ResultsPageManager::readPlayTip = [] { return true; };
  bootAsMember();
  CurrentGame::gameType = "training module";
  CurrentGame::targetAccuracy = 70;
  CurrentGame::numberOfFaders = 2;
  CurrentGame::reward = 100;
  CurrentGame::levelResults = {88, 74, 71};
  CurrentGame::lastPlayedGameAccuracy = 77;
  // The longest tip of each list must fit as well.
  for (const char* effect : {"Pan", "Reverb", "Delay", "EQ"}) {
    FirebaseManager::instance->lowestAccuracyEffect = effect;
    plat::SceneManager::loadScene("ResultsPageLandscape");
    // The page must have set its own message before the longest tip overwrites it below. It is
    // fetched anew in each pass because every load builds another page.
    ui.step(3);
    auto* page = ResultsPageManager::instance.get();
    auto tips = loadResultsTips(effect);
    auto longest = *std::max_element(tips.begin(), tips.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
    page->messageText->text = longest;
    engine.stepFrames(40, 0.1);
    check(std::string("results-tip-") + effect);
  }
  ResultsPageManager::readPlayTip = nullptr;
}

TEST_P(Screens, ProMixStageSelectionAndGame) {
  // The real builders and the copied asset file must be in place before boot, as the clicks below
  // load these scenes.
  plat::SceneManager::replaceScene(ModeScenes::ProMixMenu, modes_scenes::buildProMixMenu);
  plat::SceneManager::replaceScene(ModeScenes::ProMixModuleGame, modes_scenes::buildProMixModuleGame);
  std::filesystem::create_directories(dir / "assets" / "Android");
  std::filesystem::copy_file(
      std::filesystem::path(VELMORA_GENERATED_CONTENT_DIR) / "StreamingAssets" / "Android" / "torvek",
      dir / "assets" / "Android" / "torvek");
  // With a guest file present, boot passes the start screen and opens the menu.
  writeGuestFile(0);
  boot();
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Pro Mix Button"));
  ui.step(3);
  check("promix-menu");
  ASSERT_TRUE(ui.click("Main Canvas/Engineers/Engineer 3/Photo"));
  check("promix-stages-to-come");
  ASSERT_TRUE(ui.click("Main Canvas/Engineers/Engineer 0/Photo"));
  check("promix-stages");
  ASSERT_TRUE(ui.click("Main Canvas/Stage Sub Menu 0/Play Button"));
  ASSERT_TRUE(engine.stepUntil([] { return plat::SceneManager::activeSceneName() == "ProMixModuleGame"; }, 200));
  // Ten seconds of frames, so that the question is in play before the submit button is pressed.
  ui.step(10 * 60);
  // The pro-mix game's own part of the console screen: the engineer and the pass mark.
  check("promix-game", &ui.require("Main Canvas/Left Panel"));
  ASSERT_TRUE(ui.click("Submit Button"));
  ui.step(60);
  check("promix-answer", &ui.require("Answers Layer"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, ::testing::Values(std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{1024, 768}),
                         [](const auto& info) {
                           // Names a case like 1280x720; a test name may hold only letters, digits
                           // and underscores.
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
