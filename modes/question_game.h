#pragma once
// The base of the modes whose every question is a song on the console: the endless games,
// the horizontal game and the two training games. NextQuestion runs one question routine
// (the control store and the intro card, the end check, the clean-up, the song, the random
// reference, the strips, the reference playing and the clock); a mode adds its own steps
// through the virtuals below. A second NextQuestion while one is being set up starts none.
#include <string>

#include "console/round_engine.h"
#include "platform/routine.h"

class SongQuestionGameManager : public VelmoraGameManager {
 public:
  // A countdown shows red from this many seconds left.
  static constexpr float kRedBelowSeconds = 15.0f;

  // "05:00" for 300 s, "00:15" for 15.5 s; never below "00:00".
  static std::string ClockText(float seconds);

  void NextQuestion() override;

 protected:
  plat::Routine NextQuestionDelayed();
  bool questionBeingSetUp() const { return question_.running(); }

  // ---- A mode's own steps of a question, in the order the routine takes them.
  // Ends the game if it is over; the question is not built then.
  virtual void checkGameOver() { CheckEndGameCondition(); }
  // The last question has been cleaned up; the song is not chosen yet.
  virtual void afterCleanUp() {}
  // The song loaded; the reference is not drawn yet.
  virtual void afterSongLoaded() {}
  // Whether the strips name each reference group in the log as they are built.
  virtual bool logStripGroups() const { return true; }
  // Whether the zoom windows learn the new song.
  virtual bool initZoomWindows() const { return true; }
  // Seconds the clock stands still for the intro card (0: it runs at once).
  virtual float introSeconds() const { return kIntroPauseSeconds; }
  // The question stands and its clock is set.
  virtual void afterQuestionClock() {}

  // The elapsed-time clock: counts up while the clock runs and shows the time.
  void countUpClock();
  // The countdown: counts down while the clock runs and shows the time left, red in the
  // last kRedBelowSeconds. True when the time is up and the game is not over yet.
  bool countDownClock();

  // Records the round's accuracy and judges it by the pass mark: a miss costs a heart
  // (LoseLife) and gives false; a pass shows the overlay and gives true.
  bool judgeAnswer();

  // Starts (timed) or sends the mode's analytics event; a failure is logged, never thrown.
  static void trackEvent(const std::string& event, bool timed);
  // Scores the answer on the faders alone (overallVolAccuracy); 0, logged, without a
  // scoring component. logAnswers logs the answer as it is read.
  void scoreFaders(bool logAnswers);

 private:
  plat::RoutineHandle question_;
};
