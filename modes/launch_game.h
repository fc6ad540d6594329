#pragma once
// The mode launcher and the scene outro. A launch entry fills CurrentGame with the
// settings of its mode, asks the scene's outro to play and loads the mode's scene: a game
// scene 0.9 s later, so the outro is seen first; a menu scene at once.
#include <string>

#include "platform/animator.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

// Scene names the launcher loads.
struct ModeScenes {
  static inline const std::string Endless = "EndlessGame";
  static inline const std::string Horizontal = "HorizontalLevelingGameScreen";
  static inline const std::string FreeMixEndless = "FreeMixEndlessGame";
  static inline const std::string TrainingMenu = "TrainingMenu";
  static inline const std::string ZidIZereruMenu = "ZidIZereruMenu";
  static inline const std::string FindMatch = "FindMatchScene";
  static inline const std::string ProMixMenu = "ProMixMenu";
  static inline const std::string ProMixModuleGame = "ProMixModuleGame";
  static inline const std::string LoadoutTutorial = "LoadoutTutorial";
  static inline const std::string Loadout = "Loadout";
};

class GameOutroTransition : public plat::Component {
 public:
  plat::Ref<plat::Animator> transition;
  plat::Ref<plat::GameObject> backdrop;
  plat::Ref<plat::GameObject> animationObject;
  // One flag for every outro object; while set the per-frame step does nothing.
  static inline bool wait = false;
  int stateControl = 1;
  plat::Vec3 defaultScale{1, 1, 1};

  // Asks the scene's outro to play (the first time) or to reset (every later time).
  static void reload() { wait = false; }
  void ControlAnimation();
  plat::Routine Waiting(float waitTime);

 protected:
  void start() override;
  void update() override;
};

class LaunchGame : public plat::Component {
 public:
  // Seconds between the outro and the load of a game scene.
  static constexpr double kGameSceneDelay = 0.9;

  // Entries bound to buttons. While one launch is under way every further press is
  // ignored, so its settings reach its scene unchanged.
  void Endless();
  void Horizontal();
  void FreeMixEndless();
  void Training();
  void Multiplayer();
  void DizizOded();
  void ProMixMenu();
  void ProMixModuleGame();
  void LoadoutTut();

  // Routines started by other components on the launcher.
  plat::Routine loadProMixModuleGame();
  plat::Routine loadLoadout();

  // A launch has been started from a launcher whose scene is still open.
  static bool isLaunchPending();

 protected:
  void awake() override;

 private:
  // True when the launch may go ahead: nothing pending and the scene is known (an
  // unknown scene is logged by the scene manager and nothing else happens).
  bool beginLaunch(const std::string& scene);
  void beginGame(const std::string& gameType, int target, int faders, int reward);
  plat::Routine loadAfterOutro(std::string scene);
  void loadNow(const std::string& scene);

  bool pending_ = false;
  static inline plat::Ref<LaunchGame> pendingLauncher_;
};

class OpenEarTrainingSubMenu : public plat::Component {
 public:
  plat::Ref<plat::GameObject> earTrainingSubMenu;
  bool isOpen = false;

  void OpenSubMenu();
  void CloseSubMenu();
  void OpenCloseSubMenu();
};

class BackToDifficultySelect : public plat::Component {
 public:
  void GoToDifficultySelect();
};

class goToTutorial : public plat::Component {
 public:
  void loadTutorial();
};
