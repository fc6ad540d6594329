#pragma once
// The pro-mix game ("ProMixModuleGame"): one round on the song of an engineer's stage. The
// reference is the engineer's own mix of the stems (from the stem-data holder the stage
// selection filled); the player sets all five strips with every effect at its highest tier
// and submits once. A right answer advances the engineer's stage and pays the game's
// reward; either way the overlay leads back to the stage selection.
#include <string>

#include "console/answer_overlay.h"
#include "console/answers.h"
#include "console/round_engine.h"
#include "platform/object.h"
#include "platform/routine.h"

class SongStemDataProMix;
class PlayerProMixProgression;

class ProMixModuleGameManager : public VelmoraGameManager, public ProMixOverlayHost, public ProMixStemInfo {
 public:
  // The pass mark of a stage, in percent: the mean of the fader accuracy and the stage's
  // effect must reach it. Set by the game itself, so a scene without one is not always right.
  static constexpr int kPassMark = 75;
  // Quavels a passed stage pays (the overlay adds its effect bonuses).
  static constexpr int kReward = 200;
  static constexpr int kStrips = 5;
  // When the pass-mark pulse starts, after the intro card.
  static constexpr float kPulseDelaySeconds = 6.0f;

  // The live pro-mix game; empty once its scene is gone.
  static inline plat::Ref<ProMixModuleGameManager> _instance;

  // Per-effect totals, logged and kept.
  float faderAccuracyAverage = 0, reverbAccuracyAverage = 0, delayAccuracyAverage = 0, panAccuracyAverage = 0,
        eqAccuracyAverage = 0;
  // The pass-mark display that pulses once after the intro.
  plat::Ref<plat::GameObject> accuracyBubble, accuracyTitle, accuracyText;
  // The engineer's name and portrait in the left panel.
  plat::Ref<plat::Text> engineerText;
  plat::Ref<plat::GameObject> engineerPortrait;
  // "STAGE 1 · FADERS" under the engineer's name.
  plat::Ref<plat::Text> stageText;

  plat::Ref<SongStemDataProMix> songStemData;
  plat::Ref<PlayerProMixProgression> playerProMixProgression;

  // Steps.
  void AssignInitialVariables() override;
  void LoadLevelDifficulty() override;
  void DetermineIfRightOrWrong() override;
  void PlayReference() override;
  void CalculateAccuracy() override;

  void AssignProMixMode();
  // Sets up the one round. False (the player is taken back to the stage selection with a
  // message) when the holder has no complete song.
  bool NextProMixSong();
  bool SelectSongStems();
  void SetStemParameters();
  void accuracyAnimation();
  plat::Routine AccuracyAnimation();

  // ConsoleHost: the song's tempo and the pro-mix delay level.
  float noteLengthMs(int noteDivision) override;
  float delayWetLevel() override;
  std::string channelDisplayName(int channel) override;

  // ProMixOverlayHost.
  VelmoraGameManager* proMixManager() override { return this; }
  std::string stemDisplayName(int channel) override;
  void returnToProMixMenu() override;

  // ProMixStemInfo, for scoring.
  int songSelectionIndex() const override;
  std::string eqType(int stem) const override;
  float eqFreq(int stem) const override;
  int stemCount() const override;

 protected:
  void awake() override;
  void start() override;
  void onDestroy() override;

 private:
  // Whether this is the scene's pro-mix game (a second one stays idle).
  bool active_ = false;
};
