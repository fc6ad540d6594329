#pragma once
// The results screen, "ResultsPageLandscape": judges the finished game, pays a won game's
// reward (doubled for a high accuracy), records training progress, counts the accuracy
// up, lists every mix of the game and shows a tip or a closing message, with Continue
// and Try Again. The share button shares a screenshot with a line about the game.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace plat {
class AudioClip;
class AudioSource;
}  // namespace plat
class FirebaseManager;
class QuavelTracker;

class ResultsPageManager : public plat::Component {
 public:
  static inline plat::Ref<ResultsPageManager> instance;
  // The tip flag of the game that just ended; set by the round engine's folder. Unset,
  // no game asks for a tip.
  static inline std::function<bool()> readPlayTip;

  std::unique_ptr<plat::AudioSource> m_AudioSource;
  std::shared_ptr<plat::AudioClip> winClip, loseClip;
  plat::Ref<plat::Text> accuracyReadout, levelReadout, targetAccuracy;
  plat::Ref<plat::Image> fillCircle;
  float fillSpeed = 40.0f;
  float currentAccuracy = 0;
  int yourAccuracyNum = 0;
  bool startFill = false;
  plat::Ref<plat::Text> feedbackText, messageHeader, messageText;
  plat::Ref<plat::Image> tipIcon;
  plat::Ref<plat::GameObject> PrefabResults, ResultsContainer;
  plat::Ref<plat::GameObject> upgradePurchaseTutorialOverlay;
  plat::Ref<plat::GameObject> promptAreaTransform, createAccountPromptPrefab;
  plat::Ref<FirebaseManager> firebaseManager;
  std::vector<std::string> panTips, reverbTips, delayTips, eqTips;
  bool playTip = false;
  // Shown with the result: the Quavels a won game paid, and the balance counting up.
  plat::Ref<plat::Text> rewardReadout;
  plat::Ref<QuavelTracker> balanceCounter;
  // The ring of a lost game takes this colour.
  plat::Color lostFillColor{0.91f, 0.28f, 0.33f, 1};

  // Doubling marks by fader count: fewer than 4, exactly 4, more than 4.
  static int doublingMark(int faders);
  // The pay of a game won at accuracy with faders strips.
  static int payFor(int reward, int accuracy, int faders);
  // The verdict; equal to the target counts as won.
  static bool gameWon();
  // "EASY", "MEDIUM", "HARD", or "Accuracy Target N" for the endless mode.
  static std::string levelLine();
  // One decimal, halves away from zero, then "%".
  static std::string percentText(float value);

  void Continue();
  void TryAgain();
  // Offers the upgrade walkthrough once, to a player with 1000 Quavels or more who has
  // not had the offer; no step of this screen starts it.
  plat::Routine DelayTutPopup();
  // The offer's own buttons.
  void StartUpgradeWalkthrough();
  void DismissUpgradeOffer();
  void ResultsList(plat::GameObject* prefab, plat::GameObject* container);

  ResultsPageManager();
  ~ResultsPageManager() override;

 protected:
  void awake() override;
  void start() override;
  void update() override;

 private:
  void WinLevel();
  void LoseLevel();
  void message(bool won);
  void showTip();
  void saveBalance();
  plat::Routine WaitToStartFill();
  void FillCircleAnimation();
  static std::string nextScene();
};

class ShareButton : public plat::Component {
 public:
  static inline const std::string kImageName = "shared img.png";
  std::string message;

  // "Wow, I got 72% Accuracy on level 3 of Velmora!" for 72 % at a target of 65.
  static std::string buildMessage(int accuracy, int target);
  void ClickShareButton();

 private:
  plat::Routine TakeScreenshotAndShare();
};

// Marks a results screen of a tutorial; no behaviour of its own.
class TutorialResultsPage : public plat::Component {};

// The results tips of one effect ("Pan", "Reverb", "Delay", "EQ"): the built-in text
// resource "Tips/<effect in lower case>", one tip per line. Empty (and an error logged)
// when it is missing or holds none.
std::vector<std::string> loadResultsTips(const std::string& effect);
