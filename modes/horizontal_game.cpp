/*
 * Scores the faders through the base class, then moves round, score and pay together, and only
 * when judgeAnswer() returns true; UpdateTime() just advances the count-up clock.
 */
#include "modes/horizontal_game.h"

#include "console/tokens.h"
#include "frame/state.h"
#include "platform/log.h"

void HorizontalVolumeGameManager::awake() {
  if (instance.get() && instance.get() != this) {
    plat::logWarning("More than one HorizontalGameManager in scene");
    instance.reset();
  }
  TakeInstance();
  plat::logInfo("HorizontalGameManager thinks this is a " + gameObject().name());
  // Its own type: whatever game ran before, this one is the fader game.
  CurrentGame::gameType = "Horizontal";
}

void HorizontalVolumeGameManager::startMixpanelTracking() { trackEvent(kTimedEvent, true); }
void HorizontalVolumeGameManager::endMixPanelTracking() { trackEvent(kTimedEvent, false); }

void HorizontalVolumeGameManager::UpdateTime() { countUpClock(); }

void HorizontalVolumeGameManager::CalculateAccuracy() { scoreFaders(false); }

void HorizontalVolumeGameManager::DetermineIfRightOrWrong() {
  if (!judgeAnswer()) return;
  if (MixRoundsManager* r = mixRoundsManager.get()) r->NextRound();
  currentRound += 1;
  score += 1;
  PayQuavels(CurrentGame::reward);
  // The reward is paid before this check, so the last right answer is paid too: score goes from 2
  // to 3 and the game ends.
  if (score >= 3) EndGame(false);
}
