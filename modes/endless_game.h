#pragma once
// The endless mode ("EndlessGame"): one random song after another against a clock that
// starts at 300 s. Only the fader accuracy decides an answer; the effects pay bonuses and
// buy time through the answer overlay. A right answer adds 5 s and pays the game's
// reward; every third one raises the pass mark (and at set steps the strips), and the
// reward grows. Three wrong answers or the clock end the game on the results screen.
// Songs come from the built-in list and from every equipped pack.
//
// The free-mix endless variant plays the same game under the game type "FreeMixMode",
// without a clock, and ends only after three wrong answers.
#include <string>
#include <vector>

#include "modes/question_game.h"
#include "platform/object.h"
#include "platform/routine.h"

// One place songs come from: the built-in list (location 0) or an equipped pack.
struct SongSource {
  std::string listText;  // the list of song folders, one a line
  std::string pack;      // empty for the built-in list
};

class EndlessGameManager : public SongQuestionGameManager {
 public:
  static constexpr float kStartSeconds = 300.0f;
  static constexpr float kRightAnswerSeconds = 5.0f;
  static inline const std::string kEquippedSongsFile = "EquippedSongs.txt";
  static inline const std::string kTimedEvent = "Endless Gamemode";

  std::shared_ptr<plat::Sprite> easyBG, normalBG, hardBG;  // not read
  plat::Ref<plat::GameObject> modeText;

  // The sources of the next question: the built-in list, then each equipped pack whose
  // name is a plain folder name and whose list exists, in file order.
  static std::vector<SongSource> BuildSongSources();
  // The level the intro card shows for a target: (target - 50) / 5 + 1.
  static int LevelOf(int target);

  void UpdateTime() override;
  void DetermineIfRightOrWrong() override;
  void NextQuestion() override;
  plat::Routine SelectRandomSong() override;
  void CalculateAccuracy() override;
  void startMixpanelTracking() override;
  void endMixPanelTracking() override;

 protected:
  void awake() override;
  void start() override;
  bool logStripGroups() const override { return false; }
  bool initZoomWindows() const override { return false; }
  void afterQuestionClock() override;
  // Things the variant does differently.
  virtual const char* gameType() const { return "Endless"; }
  virtual bool timed() const { return true; }

  bool timedOut_ = false;
};

class FreeMixModeEQDefaultValues : public EndlessGameManager {
 public:
  void UpdateTime() override {}

 protected:
  void afterCleanUp() override;
  bool initZoomWindows() const override { return true; }
  const char* gameType() const override { return "FreeMixMode"; }
  bool timed() const override { return false; }
};

// The lives-and-round ticker: a text that scrolls across every 3 s with the lives left and
// the round ("2 lives remaining - round 4"). The daily-challenge game sets the lives.
class ScrollingDisplayManager : public plat::Component {
 public:
  plat::Ref<plat::GameObject> prefab;  // the text to copy; it carries a Scroller
  std::vector<plat::Ref<plat::GameObject>> tokens;  // not read
  plat::Ref<plat::GameObject> mask;    // the parent of the copies
  int livesRemaining = 3;
  int currentRound = 0;
  int TimeBetweenText = 3;  // not read

  static std::string TickerText(int lives, int round);
  plat::Routine SpawnTimeInterval();
  void SpawnText(int lives, int round);

 protected:
  void start() override;
};

// Moves its object two screen widths to the left over scrollTime seconds, then removes it.
class Scroller : public plat::Cloneable<Scroller> {
 public:
  int scrollTime = 6;
  plat::Routine MoveToPosition(plat::Vec3 target, float seconds);

 protected:
  void start() override;
};

// Scene data without behaviour of their own.
class LevelToken : public plat::Component {};
class PopulateLevelList : public plat::Component {};
class VolumeGameManager : public plat::Component {};
