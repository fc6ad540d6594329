#include "modes/horizontal_game.h"

#include "console/answers.h"
#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/right_panel.h"
#include "console/tokens.h"
#include "frame/round_intro.h"
#include "frame/state.h"
#include "modes/endless_game.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/services/services.h"

namespace {
void track(const std::string& event, bool timed) {
  if (!plat::services::Services::isInstalled()) return;
  try {
    if (timed)
      plat::services::Services::trackedAnalytics().timeEvent(event);
    else
      plat::services::Services::trackedAnalytics().trackEvent(event);
  } catch (const std::exception& e) {
    plat::logWarning("The event \"" + event + "\" could not be tracked: " + e.what());
  }
}
}  // namespace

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

void HorizontalVolumeGameManager::startMixpanelTracking() { track(kTimedEvent, true); }
void HorizontalVolumeGameManager::endMixPanelTracking() { track(kTimedEvent, false); }

void HorizontalVolumeGameManager::UpdateTime() {
  if (timerIsRunning) timeRemaining += plat::Engine::instance().deltaTime();
  if (plat::Text* t = timeText.get()) t->text = EndlessGameManager::ClockText(timeRemaining);
}

void HorizontalVolumeGameManager::NextQuestion() {
  if (question_.running()) return;
  question_ = startRoutine(NextQuestionDelayed());
}

plat::Routine HorizontalVolumeGameManager::NextQuestionDelayed() {
  if (KnobStatus* store = KnobStatus::instance.get()) store->Init();
  HorizontalTransitionManager::reload();
  CheckEndGameCondition();
  if (gameOver) co_return;
  CleanUpPreviousQuestion();
  co_await startRoutine(LoadQuestionSong());
  if (!songLoaded) co_return;
  co_await startRoutine(AssignRandomSettings());
  ReadyAnswerControls();
  BuildQuestionStrips(false);
  if (ZoomWindowManager* zoom = ZoomWindowManager::instance.get()) zoom->Init(currentSong);
  if (EQWindowManager* eq = EQWindowManager::instance.get()) eq->currentSong = currentSong;
  PlayReference();
  // No intro pause in this mode; the clock, held since the last submit, runs again.
  StartQuestionClock(0);
}

void HorizontalVolumeGameManager::CalculateAccuracy() {
  ReadUserAnswers(false);
  AnswersManager* scorer = AnswersManager::instance.get();
  if (!scorer) {
    plat::logError("The game has no scoring component; the answer counts 0");
    roundAccuracy = 0;
    return;
  }
  scorer->Init(numberOfChannelStrips, static_cast<float>(accuracyRequiredToPass), userAnswers, answers);
  scorer->CalculateAccuracy();
  roundAccuracy = scorer->overallVolAccuracy;
}

void HorizontalVolumeGameManager::DetermineIfRightOrWrong() {
  userAccuracies.push_back(roundAccuracy);
  roundBeingPlayed += 1;
  if (roundAccuracy < static_cast<float>(accuracyRequiredToPass)) {
    if (lives > 0) {
      if (LivesManager* l = livesManager.get()) l->RemoveHeart();
      AnswerOverlay(false);
      lives -= 1;
    }
    if (lives <= 0) {
      EndGame(true);
      plat::logInfo("Game Over");
    }
    return;
  }
  AnswerOverlay(true);
  if (MixRoundsManager* r = mixRoundsManager.get()) r->NextRound();
  currentRound += 1;
  score += 1;
  PlayerData::numCoins += CurrentGame::reward;
  SaveBalance(*this);
  ShowCoinPopup(CurrentGame::reward);
  if (score >= 3) EndGame(false);
}
