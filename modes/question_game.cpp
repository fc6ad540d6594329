/*
 * Builds one song question as a single routine, then supplies the clock, judging and scoring
 * helpers a mode uses while the question stands. The routine reports its outcomes through shared
 * fields: gameOver and songLoaded decide whether it goes on. Scoring and judging meet in
 * roundAccuracy, which scoreFaders writes and judgeAnswer reads, so an answer is scored before it
 * is judged.
 */
#include "modes/question_game.h"

#include <cmath>
#include <cstdio>

#include "console/answers.h"
#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/right_panel.h"
#include "frame/round_intro.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/services/services.h"

void SongQuestionGameManager::NextQuestion() {
  if (question_.running()) return;
  question_ = startRoutine(NextQuestionDelayed());
}

plat::Routine SongQuestionGameManager::NextQuestionDelayed() {
  if (KnobStatus* store = KnobStatus::instance.get()) store->Init();
  HorizontalTransitionManager::reload();
  checkGameOver();
  // Leaving here keeps the last question standing, since the clean-up comes after this test.
  if (gameOver) co_return;
  CleanUpPreviousQuestion();
  afterCleanUp();
  co_await startRoutine(LoadQuestionSong());
  // By now the old question is gone, so a failed load leaves no strips, reference or clock behind
  // it.
  if (!songLoaded) co_return;
  afterSongLoaded();
  co_await startRoutine(AssignRandomSettings());
  ReadyAnswerControls();
  BuildQuestionStrips(logStripGroups());
  if (initZoomWindows())
    if (ZoomWindowManager* zoom = ZoomWindowManager::instance.get()) zoom->Init(currentSong);
  if (EQWindowManager* eq = EQWindowManager::instance.get()) eq->currentSong = currentSong;
  PlayReference();
  StartQuestionClock(introSeconds());
  afterQuestionClock();
}

std::string SongQuestionGameManager::ClockText(float seconds) {
  // The negated test also turns NaN into 0, which seconds < 0 would let through to the integer
  // casts.
  if (!(seconds > 0)) seconds = 0;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(std::floor(seconds / 60.0f)),
                static_cast<int>(std::floor(std::fmod(seconds, 60.0f))));
  return buf;
}

void SongQuestionGameManager::countUpClock() {
  if (timerIsRunning) timeRemaining += plat::Engine::instance().deltaTime();
  if (plat::Text* t = timeText.get()) t->text = ClockText(timeRemaining);
}

bool SongQuestionGameManager::countDownClock() {
  if (timerIsRunning) timeRemaining -= plat::Engine::instance().deltaTime();
  if (plat::Text* t = timeText.get()) {
    t->text = ClockText(timeRemaining);
    t->color = timeRemaining <= kRedBelowSeconds ? plat::Color(0.93f, 0.33f, 0.36f, 1) : plat::Color::white();
  }
  // Stays true on each call until gameOver is set or the time is refilled; timeRemaining itself
  // may run below 0.
  return timeRemaining <= 0 && !gameOver;
}

bool SongQuestionGameManager::judgeAnswer() {
  // Recorded before the verdict, so a missed round counts in both the list and the round number.
  userAccuracies.push_back(roundAccuracy);
  roundBeingPlayed += 1;
  if (roundAccuracy < static_cast<float>(accuracyRequiredToPass)) {
    LoseLife();
    return false;
  }
  AnswerOverlay(true);
  return true;
}

void SongQuestionGameManager::trackEvent(const std::string& event, bool timed) {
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

void SongQuestionGameManager::scoreFaders(bool logAnswers) {
  ReadUserAnswers(logAnswers);
  AnswersManager* scorer = AnswersManager::instance.get();
  if (!scorer) {
    plat::logError("The game has no scoring component; the answer counts 0");
    // Overwrites the previous round's score, which would otherwise be judged again.
    roundAccuracy = 0;
    return;
  }
  scorer->Init(numberOfChannelStrips, static_cast<float>(accuracyRequiredToPass), userAnswers, answers);
  scorer->CalculateAccuracy();
  roundAccuracy = scorer->overallVolAccuracy;
}
