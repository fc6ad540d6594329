#pragma once
// The two games of the training curriculum, on the round engine.
//
// A module game ("TrainingModuleGame") plays rounds on the console of its module (the
// effect tiers, strips and pass mark the module button handed over) against an elapsed
// clock until three right or three wrong answers, then goes to the results screen. It
// starts the effect tutorial the player has not seen, keeps a running accuracy of the
// module's first effect and, for members, stores per-effect averages and decides every
// fifth game whether the results screen shows a tip.
//
// A tier test ("TrainingTestGame") plays against a 150 s countdown, and every round draws
// a new console: a loadout of the tier (or a random subset of its effects) and a strip
// count among the options. It ends after three right or three wrong answers, or at once
// with accuracy 0 when the clock runs out.
#include <string>

#include "modes/effect_tutorials.h"
#include "modes/question_game.h"
#include "platform/object.h"
#include "platform/routine.h"

class LocalAccountManager;

class TrainingModuleGameManager : public SongQuestionGameManager {
 public:
  static inline const std::string kTimedEvent = "Training Gamemode";

  float panAccuracyAverage = 0, reverbAccuracyAverage = 0, delayAccuracyAverage = 0, eqAccuracyAverage = 0;
  float faderAccuracyAverage = 0;
  float tipThreshold = 50;
  float gamesPerTip = 5;
  plat::Ref<LocalAccountManager> localAccountManager;
  // The pass-mark readout, animated once when the game starts.
  plat::Ref<plat::GameObject> accuracyBubble, accuracyTitle, accuracyText;
  // The tutorial the chooser picked when the scene started, and whether it is showing.
  EffectTutorial chosenTutorial = EffectTutorial::None;
  bool tutorialShowing = false;

  void UpdateTime() override;
  void CalculateAccuracy() override;
  void CheckEndGameCondition() override;
  void startMixpanelTracking() override;
  void endMixPanelTracking() override;

  void CheckEndGame();
  void addAveragesToFirebase() override;
  void initAverages();
  void checkTutorialCompletion();
  plat::Routine CheckTutorialCompletion();
  void accuracyAnimation();
  plat::Routine AccuracyAnimation();
  void CheckIfMixingBoardIsFull();

 protected:
  void awake() override;
  void start() override;
  void onDestroy() override;
  // A game over stores the member's averages before the results screen.
  void checkGameOver() override { CheckEndGame(); }
  void afterQuestionClock() override;
};

class TrainingTestGameManager : public SongQuestionGameManager {
 public:
  static inline const std::string kTimedEvent = "Training Gamemode";
  static constexpr float kStartSeconds = 150.0f;
  // Draws of a "complex" loadout tried before the fader alone is played.
  static constexpr int kComplexDraws = 16;

  void UpdateTime() override;
  void CalculateAccuracy() override;
  void startMixpanelTracking() override;
  void endMixPanelTracking() override;

  void loadRoundDifficulty();
  // The round's effect tiers from CurrentGame's loadout mode; a "complex" draw with every
  // effect off is drawn again (at most kComplexDraws times, then the fader alone).
  static void randomizeLoadout();
  void randomizeNumberOfChannelStrips();
  // One of CurrentGame::numberOfFadersOptions (1 when there is none), within 1..5.
  static int drawStripCount();
  bool timedOut() const { return timedOut_; }

 protected:
  void awake() override;
  void start() override;
  // Every round draws its own console before its song.
  void afterCleanUp() override;
  void afterSongLoaded() override;

 private:
  // The right panel's effect buttons take presses only for the effects of this round.
  static void refreshEffectButtons();
  bool timedOut_ = false;
};
