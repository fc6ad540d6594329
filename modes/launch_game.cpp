/*
 * Starts a mode in steps: beginLaunch() claims the single launch slot, beginGame() fills
 * CurrentGame where the mode needs it, and the scene is then loaded at once or after a delay. The
 * claim comes first so that a refused press changes no settings. Launcher and outro meet in
 * GameOutroTransition::wait, a static flag that a launch clears and the outro's update() polls.
 */
#include "modes/launch_game.h"

#include "frame/state.h"
#include "modes/backend.h"
#include "modes/promix_game.h"
#include "platform/log.h"
#include "platform/scene.h"

using plat::GameObject;

// ---------------------------------------------------------------------------------------
// GameOutroTransition

void GameOutroTransition::start() {
  stateControl = 1;
  // The flag is static and outlives a scene, so it is set again here; left false by an earlier
  // launch, it would start this scene's outro on the first update().
  wait = true;
  if (GameObject* b = backdrop.get()) b->setActive(false);
  if (GameObject* a = animationObject.get()) {
    auto& rt = plat::rectTransformOf(*a);
    // The size is saved before the object is shrunk to nothing; ControlAnimation() restores it
    // when the outro plays.
    defaultScale = rt.localScale;
    rt.localScale = {0, 0, 0};
  }
}

void GameOutroTransition::update() {
  if (wait) return;
  ControlAnimation();
  // One step runs per cleared flag. Waiting(), started in the first step, clears it again after 1
  // s, which brings the second step.
  wait = true;
}

void GameOutroTransition::ControlAnimation() {
  if (stateControl == 1) {
    if (GameObject* a = animationObject.get()) plat::rectTransformOf(*a).localScale = defaultScale;
    if (auto* t = transition.get()) t->setTrigger("FadeOut");
    startRoutine(Waiting(1.0f));
    stateControl = 2;
    return;
  }
  // Reached on the second and later steps, as stateControl stays at 2. A game launch asks for its
  // scene after 0.9 s, before the 1 s wait would bring this reset.
  if (auto* t = transition.get()) t->setTrigger("Reset");
  if (GameObject* b = backdrop.get()) b->setActive(true);
}

plat::Routine GameOutroTransition::Waiting(float waitTime) {
  wait = true;
  co_await plat::waitSeconds(waitTime);
  wait = false;
}

// ---------------------------------------------------------------------------------------
// LaunchGame

void LaunchGame::awake() {
  if (PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK) menus_backend::startMemberProgressReloads(*this);
}

bool LaunchGame::isLaunchPending() {
  // Nothing sets pending_ back to false. The launch stops counting as pending when the launcher
  // goes with its scene, so the next scene's launcher can start one.
  LaunchGame* l = pendingLauncher_.get();
  return l && l->pending_ && !l->destroyed();
}

bool LaunchGame::beginLaunch(const std::string& scene) {
  if (isLaunchPending()) {
    plat::logInfo("[LAUNCH GAME] A launch is already under way; the press is ignored");
    return false;
  }
  if (!plat::SceneManager::hasScene(scene)) {
    // Logs the unknown name and changes nothing: no settings, no outro over the menu.
    plat::SceneManager::loadScene(scene);
    return false;
  }
  pending_ = true;
  pendingLauncher_ = this;
  return true;
}

void LaunchGame::beginGame(const std::string& gameType, int target, int faders, int reward) {
  CurrentGame::targetAccuracy = target;
  CurrentGame::numberOfFaders = faders;
  CurrentGame::reward = reward;
  CurrentGame::gameType = gameType;
  // The hand-over to the results screen belongs to the game about to start.
  CurrentGame::levelResults.clear();
  CurrentGame::lastPlayedGameAccuracy = 0;
  CurrentGame::ranOutOfLives = false;
}

plat::Routine LaunchGame::loadAfterOutro(std::string scene) {
  GameOutroTransition::reload();
  co_await plat::waitSeconds(kGameSceneDelay);
  plat::SceneManager::loadScene(scene);
}

void LaunchGame::loadNow(const std::string& scene) {
  GameOutroTransition::reload();
  plat::SceneManager::loadScene(scene);
}

// A target of 50 is level 1 in EndlessGameManager::LevelOf(): (50 - 50) / 5 + 1. Three right
// answers raise it to 55, level 2, still with 3 faders; the fourth fader comes at 65.
void LaunchGame::Endless() {
  if (!beginLaunch(ModeScenes::Endless)) return;
  // The endless scene spells its type "Endless" once it starts.
  beginGame("endless", 50, 3, 100);
  startRoutine(loadAfterOutro(ModeScenes::Endless));
}

void LaunchGame::Horizontal() {
  if (!beginLaunch(ModeScenes::Horizontal)) return;
  beginGame("Horizontal", 50, 3, 100);
  startRoutine(loadAfterOutro(ModeScenes::Horizontal));
}

void LaunchGame::FreeMixEndless() {
  if (!beginLaunch(ModeScenes::FreeMixEndless)) return;
  beginGame("FreeMixMode", 50, 3, 100);
  startRoutine(loadAfterOutro(ModeScenes::FreeMixEndless));
}

void LaunchGame::Training() {
  if (!beginLaunch(ModeScenes::TrainingMenu)) return;
  loadNow(ModeScenes::TrainingMenu);
}

void LaunchGame::Multiplayer() {
  if (!beginLaunch(ModeScenes::ZidIZereruMenu)) return;
  loadNow(ModeScenes::ZidIZereruMenu);
}

void LaunchGame::DizizOded() {
  // The rank is tested before beginLaunch(), so a press by a lower rank claims no launch and
  // leaves the other buttons working.
  if (PlayerData::accountTypeRank < GameConstants::MEMBER_ACCOUNT_RANK) return;
  if (!beginLaunch(ModeScenes::FindMatch)) return;
  loadNow(ModeScenes::FindMatch);
}

void LaunchGame::ProMixMenu() {
  if (!beginLaunch(ModeScenes::ProMixMenu)) return;
  // The steps of loadNow() are spelled out so that the pro-mix song data is cleaned up before the
  // menu scene is loaded.
  GameOutroTransition::reload();
  menus_backend::cleanUpProMixSongData();
  plat::SceneManager::loadScene(ModeScenes::ProMixMenu);
}

void LaunchGame::ProMixModuleGame() {
  if (!beginLaunch(ModeScenes::ProMixModuleGame)) return;
  startRoutine(loadAfterOutro(ModeScenes::ProMixModuleGame));
}

plat::Routine LaunchGame::loadProMixModuleGame() {
  // Also started directly by the stage selection, which has already chosen the song.
  pending_ = true;
  // Set here directly, as beginLaunch() is not used; button presses during the 0.9 s wait are then
  // ignored.
  pendingLauncher_ = this;
  // The pro-mix game's own settings, so it never pays what the last mode left.
  beginGame("ProMixMode", ProMixModuleGameManager::kPassMark, ProMixModuleGameManager::kStrips,
            ProMixModuleGameManager::kReward);
  GameOutroTransition::reload();
  co_await plat::waitSeconds(kGameSceneDelay);
  plat::SceneManager::loadScene(ModeScenes::ProMixModuleGame);
}

void LaunchGame::LoadoutTut() {
  if (!beginLaunch(ModeScenes::LoadoutTutorial)) return;
  startRoutine(loadAfterOutro(ModeScenes::LoadoutTutorial));
}

plat::Routine LaunchGame::loadLoadout() {
  pending_ = true;
  pendingLauncher_ = this;
  GameOutroTransition::reload();
  co_await plat::waitSeconds(kGameSceneDelay);
  plat::SceneManager::loadScene(ModeScenes::Loadout);
}

// ---------------------------------------------------------------------------------------
// Small scene-change buttons

void OpenEarTrainingSubMenu::OpenSubMenu() {
  if (GameObject* m = earTrainingSubMenu.get()) m->setActive(true);
  isOpen = true;
}

void OpenEarTrainingSubMenu::CloseSubMenu() {
  if (GameObject* m = earTrainingSubMenu.get()) m->setActive(false);
  isOpen = false;
}

void OpenEarTrainingSubMenu::OpenCloseSubMenu() {
  // Goes by isOpen, not by the object's own active state; the two match as long as the submenu
  // starts hidden and is switched through these methods.
  if (isOpen)
    CloseSubMenu();
  else
    OpenSubMenu();
}

void BackToDifficultySelect::GoToDifficultySelect() { plat::SceneManager::loadScene("GameScene"); }

void goToTutorial::loadTutorial() { plat::SceneManager::loadScene("HorizontalTutorial"); }
