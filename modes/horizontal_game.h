#pragma once
// The horizontal volume mode: a best-of-five series of mixing rounds on built-in songs,
// judged on the fader accuracy alone. Three right answers win, three wrong ones lose;
// either way the game ends on the results screen. An elapsed-time clock runs while a
// question is in play.
#include "console/round_engine.h"
#include "platform/routine.h"

class HorizontalVolumeGameManager : public VelmoraGameManager {
 public:
  void UpdateTime() override;
  void DetermineIfRightOrWrong() override;
  void NextQuestion() override;
  void CalculateAccuracy() override;
  void startMixpanelTracking() override;
  void endMixPanelTracking() override;

  static inline const std::string kTimedEvent = "Horizontal Gamemode";

 protected:
  void awake() override;
  plat::Routine NextQuestionDelayed();

 private:
  plat::RoutineHandle question_;
};
