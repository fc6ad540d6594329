#pragma once
// The horizontal volume mode: a best-of-five series of mixing rounds on built-in songs,
// judged on the fader accuracy alone. Three right answers win, three wrong ones lose;
// either way the game ends on the results screen. An elapsed-time clock runs while a
// question is in play.
#include "modes/question_game.h"

class HorizontalVolumeGameManager : public SongQuestionGameManager {
 public:
  void UpdateTime() override;
  void DetermineIfRightOrWrong() override;
  void CalculateAccuracy() override;
  void startMixpanelTracking() override;
  void endMixPanelTracking() override;

  static inline const std::string kTimedEvent = "Horizontal Gamemode";

 protected:
  void awake() override;
  bool logStripGroups() const override { return false; }
  // No intro pause in this mode; the clock, held since the last submit, runs again.
  float introSeconds() const override { return 0; }
};
