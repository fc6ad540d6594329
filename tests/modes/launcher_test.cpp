// The mode launcher and the outro, pressed through the UI driver on the real main menu.
#include "modes/launch_game.h"

#include <gtest/gtest.h>

#include "modes_fixture.h"
#include "platform/animator.h"

using modestest::arrivals;
using plat::GameObject;

namespace {

// Tests click real buttons and then look at the recorded arrivals, which hold each scene's name,
// its time and the game settings at that moment. That shows what a new scene would have read on
// loading.
class Launcher : public modestest::ModesTest {
 protected:
  // Leaves a previous game's settings behind, as a finished game does.
  static void staleGame() {
    // Each value differs from what a fresh launch sets, such as 85 against 50 for the accuracy and
    // 5 against 3 for the faders. A setting that is not reset therefore shows, and so does one
    // that is reset by mistake.
    CurrentGame::gameType = "training test";
    CurrentGame::targetAccuracy = 85;
    CurrentGame::numberOfFaders = 5;
    CurrentGame::reward = 650;
    CurrentGame::levelResults = {90, 80, 70};
    CurrentGame::lastPlayedGameAccuracy = 80;
    CurrentGame::ranOutOfLives = true;
  }
  // Fetched on each call because loading the menu again builds a new outro.
  plat::Animator& outro() { return *ui.require("Main Canvas/Outro").getComponent<plat::Animator>(); }
};

}  // namespace

TEST_F(Launcher, PlayOnTheStartScreenLeadsToTheMainMenu) {
  playAsGuest();
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::GUEST_ACCOUNT_RANK);
  for (const char* path : {"Main Canvas/Modes/Endless Button", "Main Canvas/Modes/Training Button",
                           "Main Canvas/Top Banner/Account Icon", "Main Canvas/Top Banner/Quavels/Amount"})
    EXPECT_TRUE(ui.isVisible(path)) << path;
  EXPECT_EQ(ui.text("Main Canvas/Top Banner/Quavels/Amount"), "0");
}

TEST_F(Launcher, GameEntriesSetTheirOwnSettingsAndLoadAfterTheOutro) {
  struct Case {
    const char* button;
    const char* scene;
    const char* gameType;
  };
  const Case cases[] = {
      {"Endless Button", "EndlessGame", "endless"},
      {"Horizontal Button", "HorizontalLevelingGameScreen", "Horizontal"},
      {"Free Mix Button", "FreeMixEndlessGame", "FreeMixMode"},
  };
  playAsGuest();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The case before has left for its game, so the menu is loaded again and given a few frames to
    // settle.
    plat::SceneManager::loadScene("GameScene");
    ui.step(3);
    staleGame();
    // Cleared only after the menu has loaded, so the first arrival recorded is the one caused by
    // the press.
    arrivals().clear();
    double pressed = engine.time();
    ASSERT_TRUE(ui.click(std::string("Main Canvas/Modes/") + c.button));
    // The outro plays at once; the scene changes 0.9 s after the press.
    EXPECT_EQ(outro().currentStateName(), "FadeOut");
    EXPECT_EQ(plat::rectTransformOf(ui.require("Main Canvas/Outro")).localScale.x, 1.0f);
    // Waits at most 120 frames, about 2 s, which is more than twice the expected delay.
    ASSERT_TRUE(engine.stepUntil([] { return !arrivals().empty(); }, 120, ui.frameTime));
    EXPECT_EQ(arrivals().front().scene, c.scene);
    // The margin is between three and four frames, for the frame in which the press is handled and
    // the one in which the scene arrives.
    EXPECT_NEAR(arrivals().front().time - pressed, 0.9, 0.06);
    EXPECT_EQ(arrivals().front().gameType, c.gameType);
    EXPECT_EQ(arrivals().front().targetAccuracy, 50);
    EXPECT_EQ(arrivals().front().numberOfFaders, 3);
    EXPECT_EQ(arrivals().front().reward, 100);
    EXPECT_TRUE(CurrentGame::levelResults.empty());
    EXPECT_EQ(CurrentGame::lastPlayedGameAccuracy, 0);
    EXPECT_FALSE(CurrentGame::ranOutOfLives);
  }
}

TEST_F(Launcher, MenuEntriesLoadAtOnceAndLeaveTheSettingsAlone) {
  struct Case {
    // Pressed in order: the training entries sit in a sub-menu that has to be opened first.
    std::vector<const char*> presses;
    const char* scene;
  };
  const Case cases[] = {
      {{"Modes/Training Button", "Modes/Ear Training Sub Menu/Basic Training Button"}, "TrainingMenu"},
      {{"Modes/Training Button", "Modes/Ear Training Sub Menu/Pro Mix Button"}, "ProMixMenu"},
      {{"Modes/Multiplayer Button"}, "ZidIZereruMenu"},
      {{"Modes/Loadout Button"}, "Loadout"},
  };
  playAsGuest();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    plat::SceneManager::loadScene("GameScene");
    ui.step(3);
    staleGame();
    arrivals().clear();
    for (const char* p : c.presses) ASSERT_TRUE(ui.click(std::string("Main Canvas/") + p)) << p;
    // A single frame is enough because these entries skip the outro and its 0.9 s delay.
    ui.step();
    ASSERT_EQ(arrivals().size(), 1u);
    EXPECT_EQ(arrivals().front().scene, c.scene);
    // The old game's values reach the new scene unchanged, so launching a menu must not run the
    // reset that the game entries do.
    EXPECT_EQ(arrivals().front().gameType, "training test");
    EXPECT_EQ(arrivals().front().reward, 650);
  }
}

TEST_F(Launcher, DizizOdedIsForMembersOnly) {
  playAsGuest();
  for (int rank : {GameConstants::NO_ACCOUNT_RANK, GameConstants::GUEST_ACCOUNT_RANK}) {
    SCOPED_TRACE(rank);
    PlayerData::accountTypeRank = rank;
    ASSERT_TRUE(ui.click("Main Canvas/Modes/Diziz Oded Button"));
    // Seventy frames are about 1.17 s, longer than the 0.9 s launch delay, so a launch that was
    // merely postponed would show.
    ui.step(70);
    EXPECT_EQ(scene(), "GameScene");
    EXPECT_TRUE(arrivals().empty());
    EXPECT_EQ(outro().currentStateName(), "Idle");
  }
  PlayerData::accountTypeRank = GameConstants::MEMBER_ACCOUNT_RANK;
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Diziz Oded Button"));
  // For a member the scene loads by the next frame, without the outro.
  ui.step();
  EXPECT_EQ(scene(), "FindMatchScene");
}

TEST_F(Launcher, PressesDuringAPendingLaunchAreIgnored) {
  playAsGuest();
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Endless Button"));
  // Within the 0.9 s: another game, a menu, and the same game again.
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Horizontal Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Multiplayer Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Endless Button"));
  EXPECT_TRUE(LaunchGame::isLaunchPending());
  ASSERT_TRUE(engine.stepUntil([] { return !arrivals().empty(); }, 120, ui.frameTime));
  // The extra frames give a second, queued launch time to arrive before the arrivals are counted.
  ui.step(3);
  ASSERT_EQ(arrivals().size(), 1u);
  EXPECT_EQ(arrivals().front().scene, "EndlessGame");
  EXPECT_EQ(arrivals().front().gameType, "endless");
  EXPECT_EQ(scene(), "EndlessGame");
  // The launcher went with its scene; nothing is pending any more.
  EXPECT_FALSE(LaunchGame::isLaunchPending());
}

TEST_F(Launcher, AnUnknownModeSceneIsLoggedAndChangesNothing) {
  playAsGuest();
  // Drops the scenes known from booting. Only the frame's scenes and the menu are put back, so the
  // button's target cannot be found.
  plat::Engine::reset();
  plat::UiDriver::installSystems();
  frame_scenes::registerAll();
  // The menu alone: no mode scene is known.
  plat::SceneManager::replaceScene("GameScene", modes_scenes::buildGameScene);
  plat::SceneManager::loadScene("GameScene");
  ui.step(3);
  CurrentGame::reward = 650;
  plat::LogCapture cap;
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Endless Button"));
  // Runs past the 0.9 s delay, so a launch that failed only at its end would also be seen.
  ui.step(80);
  EXPECT_TRUE(cap.contains("EndlessGame", plat::LogLevel::Error));
  EXPECT_EQ(scene(), "GameScene");
  // The unknown scene has to be noticed before anything else happens. The reward is still 650, the
  // outro has not played and no launch is left pending to block later presses.
  EXPECT_EQ(CurrentGame::reward, 650);
  EXPECT_EQ(outro().currentStateName(), "Idle");
  EXPECT_FALSE(LaunchGame::isLaunchPending());
  // The menu still answers.
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  EXPECT_TRUE(ui.isVisible("Main Canvas/Modes/Ear Training Sub Menu"));
}

TEST_F(Launcher, OutroPlaysOnceThenResetsAndShowsTheBackdrop) {
  // A scene that stays loaded: an outro object with its three parts, and no launch.
  auto controller = plat::AnimatorController::Builder()
                        .parameterTrigger("FadeOut")
                        .parameterTrigger("Reset")
                        .state("Idle")
                        .entry("Idle")
                        .build();
  // Filled in when the scene is built, not when it is registered, so neither pointer may be used
  // before the load below.
  GameOutroTransition* outroCtl = nullptr;
  plat::Animator* anim = nullptr;
  plat::SceneManager::registerScene("Stays", [&](plat::Scene& s) {
    GameObject* root = s.create("Root");
    GameObject* backdrop = GameObject::create("Backdrop", root);
    GameObject* animated = GameObject::create("Animated", root);
    // A scale of 2 can be told from the usual 1, which shows that the outro restores the object's
    // own size and not a fixed one.
    plat::rectTransformOf(*animated).localScale = {2, 2, 1};
    anim = &root->addComponentWith<plat::Animator>([&](plat::Animator& a) { a.controller = controller; });
    outroCtl = &root->addComponentWith<GameOutroTransition>([&](GameOutroTransition& o) {
      o.transition = anim;
      o.backdrop = backdrop;
      o.animationObject = animated;
    });
  });
  plat::SceneManager::loadScene("Stays");
  ui.step(2);
  GameObject& backdrop = ui.require("Root/Backdrop");
  auto& animated = plat::rectTransformOf(ui.require("Root/Animated"));
  // On starting, the outro hides the backdrop, stores the animated object's scale and shrinks it
  // to zero. The object stays in the scene but cannot be seen until the first request.
  EXPECT_FALSE(backdrop.activeSelf());
  EXPECT_EQ(animated.localScale.x, 0.0f);
  EXPECT_EQ(outroCtl->stateControl, 1);
  EXPECT_EQ(outroCtl->defaultScale.x, 2.0f);

  GameOutroTransition::reload();
  ui.step();
  EXPECT_TRUE(anim->isTriggerSet("FadeOut"));
  // The controller has a single state and no transitions, so nothing uses the trigger up. The test
  // clears it by hand to be able to see a later one.
  anim->resetTrigger("FadeOut");
  EXPECT_EQ(animated.localScale.x, 2.0f);
  EXPECT_EQ(outroCtl->stateControl, 2);
  EXPECT_FALSE(backdrop.activeSelf());
  // One second later, with no further call: "Reset" and the backdrop.
  engine.stepUntil([&] { return anim->isTriggerSet("Reset"); }, 120, ui.frameTime);
  EXPECT_TRUE(anim->isTriggerSet("Reset"));
  // The clock has run two frames after loading, one for the request and then the one-second wait,
  // about 1.05 s in all.
  EXPECT_NEAR(engine.time(), 2 * ui.frameTime + 1.0 + ui.frameTime, 0.05);
  EXPECT_TRUE(backdrop.activeSelf());
  anim->resetTrigger("Reset");
  // Half a second more without a request shows that the second step does not repeat itself.
  ui.step(30);
  EXPECT_FALSE(anim->isTriggerSet("Reset"));
  // Every later request repeats only the second step.
  GameOutroTransition::reload();
  ui.step();
  EXPECT_TRUE(anim->isTriggerSet("Reset"));
  EXPECT_FALSE(anim->isTriggerSet("FadeOut"));
}

TEST_F(Launcher, TheTrainingSubMenuOpensAndClosesAndOtherSceneButtonsLoad) {
  playAsGuest();
  auto& sub = *ui.require("Main Canvas/Modes/Training Button").getComponent<OpenEarTrainingSubMenu>();
  EXPECT_FALSE(sub.isOpen);
  // The sub-menu toggles: isOpen and the menu's visibility change together on each call.
  sub.OpenCloseSubMenu();
  EXPECT_TRUE(sub.isOpen);
  EXPECT_TRUE(ui.isVisible("Main Canvas/Modes/Ear Training Sub Menu"));
  sub.OpenCloseSubMenu();
  EXPECT_FALSE(sub.isOpen);
  EXPECT_FALSE(ui.isVisible("Main Canvas/Modes/Ear Training Sub Menu"));

  GameObject* holder = plat::SceneManager::activeScene()->create("Holder");
  holder->addComponent<goToTutorial>().loadTutorial();
  ui.step();
  EXPECT_EQ(scene(), "HorizontalTutorial");
  // The first holder went with the menu scene, so a new one is made in the scene that is now
  // active.
  holder = plat::SceneManager::activeScene()->create("Holder");
  holder->addComponent<BackToDifficultySelect>().GoToDifficultySelect();
  ui.step();
  EXPECT_EQ(scene(), "GameScene");
}

TEST_F(Launcher, AMembersLauncherReloadsTheProgressAndAGuestsDoesNot) {
  auto stored = [&](const std::string& uid, const char* key) {
    auto t = plat::services::Services::database().rootReference().child("users/" + uid + "/" + key).getValueAsync();
    // Blocks until the database answers, so the result can be read without stepping the engine.
    t.wait();
    return t.result().exists();
  };
  playAsGuest();
  EXPECT_FALSE(FirebaseManager::instance->progressData.has_value());
  // The member half needs a fresh boot, so the fixture is rebuilt by hand within the one test.
  TearDown();
  SetUp();
  bootAsMember();
  std::string uid = plat::services::Services::auth().currentUser()->userId;
  // The member's empty record gets a fresh training and pro-mix progress, held by the gateway.
  // Each look waits for the requests issued so far, so the count of frames does not
  // depend on the machine's speed.
  auto held = [&](auto field) {
    // Takes a pointer to the field so that both kinds of progress share one wait of at most 200
    // frames. The manager is looked up again on each try.
    return engine.stepUntil(
        [&] {
          plat::Workers::waitIdle();
          return (FirebaseManager::instance.get()->*field).has_value();
        },
        200, 0.01);
  };
  ASSERT_TRUE(held(&FirebaseManager::progressData));
  EXPECT_TRUE(held(&FirebaseManager::proMixProgress));
  // The fields above show that the progress is held in memory. These reads go to the database and
  // show that it was written there too.
  EXPECT_TRUE(stored(uid, "trainingProgress"));
  EXPECT_TRUE(stored(uid, "proMixProgress"));
}
