#pragma once
// The training menu, "TrainingMenu": the curriculum as 4 rows (tiers) of 6 module buttons
// and a tier-test button each. The manager reads the player's progress and the
// curriculum, decides which modules and tests are open, marks mastered modules and passed
// tests, gives every open button the settings of the game it launches, and shows one
// pop-up per effect tier unlocked since the last visit. A module button launches
// "TrainingModuleGame", a test button "TrainingTestGame", each after the scene's outro.
//
// Also here: the one-time overlay that points a player with enough Quavels at the store,
// and the intro that uncovers a scene when it opens.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class FirebaseManager;

struct TrainingScenes {
  static inline const std::string Menu = "TrainingMenu";
  static inline const std::string ModuleGame = "TrainingModuleGame";
  static inline const std::string TestGame = "TrainingTestGame";
  // Seconds between a press and the load of the game scene: the outro plays meanwhile.
  static constexpr double kGameSceneDelay = 0.9;
};

class TrainingModuleButton : public plat::Component {
 public:
  // Outline fill by levels completed of the current rank (0..6).
  static constexpr std::array<float, 7> kOutlineFill = {0.0f, 0.2f, 0.39f, 0.535f, 0.701f, 0.892f, 0.0f};

  plat::Ref<plat::Image> icon;
  std::shared_ptr<plat::Sprite> lockSprite, unlockSprite;
  plat::Ref<plat::Image> levelsOutlineMask;
  plat::Ref<plat::Image> outerHexImage, innerHexImage;
  std::shared_ptr<plat::Sprite> outerHexMasteredSprite, innerHexMasteredSprite;
  plat::Ref<plat::Text> rankIndicatorText;
  plat::Ref<plat::GameObject> rankIndicator;
  // The scene button the press comes through.
  plat::Ref<plat::Button> button;

  // The module's next game, set by the menu.
  int accuracyThreshold = 0;
  std::map<std::string, int> effectTiers;
  int numberOfChannelStrips = 0;
  std::map<std::string, int> currTrainingLevel;
  bool unlocked = false, completed = false, mastered = false;

  void Lock();
  void Unlock();
  void SetMastered();
  void SetRanksCompleted(int ranksCompleted);
  void SetLevelsCompleted(int levelsCompleted);
  void SetCurrLevel(int tierInd, int moduleInd, int rankInd, int levelInd);
  void SetCurrLevelParameters(int threshold, const std::map<std::string, int>& tiers, int strips);
  // The scene button's press: hands the settings to the game and loads it after the outro.
  // Ignored while any training launch of the scene is under way.
  void StartLevel();
  plat::Routine loadLevel();

  // The settings make a game: a known level, 1..5 strips, a pass mark within 0..100 and at
  // least one effect in play.
  bool settingsUsable() const;
};

class TrainingTestButton : public plat::Component {
 public:
  plat::Ref<plat::Image> icon;
  std::shared_ptr<plat::Sprite> recordUnlockedSprite, recordLockedSprite, recordCompleteSprite;
  plat::Ref<plat::Button> button;

  int accuracyThreshold = 0;
  std::string loadoutMode;
  std::vector<std::map<std::string, int>> loadouts;
  std::map<std::string, int> effectTiers;
  std::vector<int> numberOfChannelStripsOptions;
  int currTierTest = 0;
  bool unlocked = false, completed = false;

  void Lock();
  void Unlock();
  void SetCompleted();
  void SetCurrTierTest(int tierInd);
  void SetCurrTestParametersSimpleTest(int threshold, const std::vector<std::map<std::string, int>>& maps,
                                       const std::vector<int>& options);
  void SetCurrTestParametersComplexTest(int threshold, const std::map<std::string, int>& tiers,
                                        const std::vector<int>& options);
  // The scene button's press; ignored while any training launch of the scene is under way.
  void StartTest();
  plat::Routine loadTest();

  // The settings make a test: "simple" with at least one loadout or "complex" with at
  // least one effect, and strip options all within 1..5.
  bool settingsUsable() const;
};

// One launch at a time from the training menu: a press while another is under way (the
// outro playing) is ignored, so its settings reach its game unchanged.
struct TrainingLaunch {
  static bool pending();
  // Claims the launch for owner; false when one is already under way.
  static bool begin(plat::Component& owner);
};

class TrainingMenuManager : public plat::Component {
 public:
  static constexpr int kTiers = 4;
  static constexpr int kModules = 6;

  // Index t * 6 + m: the button of tier index t, module index m.
  std::vector<plat::Ref<plat::GameObject>> trainingModuleButtons;
  // Index = tier index.
  std::vector<plat::Ref<plat::GameObject>> testButtons;
  plat::Ref<plat::GameObject> unlockedEffectPopupPrefab;
  plat::Ref<plat::GameObject> unlockedEffectPopupArea;
  plat::Ref<FirebaseManager> firebaseManager;
  // A line under the curriculum: the member's progress being read, or why the buttons
  // stay locked.
  plat::Ref<plat::Text> statusText;

  // The buttons' looks and settings are final for this visit (for a member once the
  // progress read has ended).
  bool progressApplied = false;

  TrainingMenuManager();

  void syncWithLocal();
  plat::Routine syncWithDB();
  void updateModules();
  void updateTests();
  void showUnlockPopups();
  void checkTutorialCompletion();
  plat::Routine CheckTutorialCompletion();

  TrainingModuleButton* moduleButton(int tier, int module) const;
  TrainingTestButton* testButton(int tier) const;

 protected:
  void start() override;

 private:
  void lockEverything();
  // A passed test completes its tier for this visit; done before anything counts tiers.
  static void applyPassedTests();
  void setStatus(const std::string& text);
};

// The overlay that, once, points a player who can afford upgrades at the store.
class TrainingMenu : public plat::Component {
 public:
  static constexpr int kCoinsForOverlay = 20000;

  std::vector<plat::Ref<plat::GameObject>> TutorialMessages;
  plat::Ref<plat::GameObject> background, skipButton, hold_gesture, storeButton;
  plat::Ref<plat::GameObject> SpawnGesture;

  void GESTURE_SPAWN();
  plat::Routine GESTUREANIMATION(float time);
  void SKIP_BUTTON();

 protected:
  void start() override;
};

// Uncovers a scene as it opens: 0.5 s after the start the cover's "Start" animation runs and
// the backdrop goes; 0.55 s later the cover is hidden for good.
class TrainingTransition : public plat::Component {
 public:
  plat::Ref<plat::Animator> transition;
  plat::Ref<plat::GameObject> backdrop;
  plat::Ref<plat::GameObject> animationObject;
  int stateControl = 1;
  plat::Vec3 defaultScale{1, 1, 1};
  // Shared by every instance: true while a wait runs and after the sequence has ended.
  static inline bool wait = false;

  void ControlAnimation();
  plat::Routine Waiting(float waitTime);

 protected:
  void start() override;
  void update() override;
};
