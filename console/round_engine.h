#pragma once
// The round engine: the base of every single-player mixing game. It owns the console's ten
// audio sources (five play the player's mix, five the hidden reference), the question's
// clips and its two answer arrays, and gives the building blocks of a question: clean-up,
// a random song, the random reference, the strips, reference playback, the My Mix /
// Reference switch with its glowing buttons, the clock and its holds, submit, the verdict
// with lives, round tokens and Quavels, and the end of a game.
//
// A mode derives from it, replaces some of the virtual steps below and runs its own
// question routine from NextQuestion. A question goes: KnobStatus::Init and the intro
// card; CheckEndGameCondition; CleanUpPreviousQuestion; the song (SelectRandomSong, which
// decodes its stems on worker threads, through LoadQuestionSong); AssignRandomSettings;
// SwapSubmitButtonFunctionality(true); the strips (InitializeReferenceFaders then
// InitializeUserFaders per strip); PlayReference; StartQuestionClock. Submit runs
// CheckAnswer; the answer overlay's continue calls NextQuestion again.
//
// Both sources of a stem play the same clip from the same sample, so the switch between
// the two mixes is a change of levels only, which the mixer smooths.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/channel_data.h"
#include "console/console_host.h"
#include "console/song_metadata.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/task.h"
#include "platform/ui.h"

namespace plat {
class AudioClip;
class AudioMixer;
class AudioMixerGroup;
class AudioSource;
}  // namespace plat
class FirebaseManager;
class LivesManager;
class MixRoundsManager;

// One stem the song needs: where its clip comes from.
struct StemRequest {
  std::string resourcePath;  // a built-in audio resource ("Audio/MainGameSongs/X/Bass"), or
  std::string filePath;      // a file on the device (pack songs)
};

class VelmoraGameManager : public plat::Component, public ConsoleHost {
 public:
  static constexpr int kSlots = 5;
  // Seconds the clock stands still while the intro card plays.
  static constexpr float kIntroPauseSeconds = 6.5f;
  // Songs tried for one question before the game gives up (an unreadable song, a stem that
  // does not decode, an empty line of a list).
  static constexpr int kSongAttempts = 4;
  // Where a game that cannot set up a question returns to.
  static inline const std::string kMenuScene = "GameScene";
  static inline const std::string kResultsScene = "ResultsPageLandscape";

  // The round engine of the current scene; each mode puts itself here when it is created.
  static inline plat::Ref<VelmoraGameManager> instance;
  // The tip flag of the last game, readable after its scene has gone.
  static inline bool finishedGamePlayTip = false;
  // The message the menu shows when a game had to give up (empty: none).
  static inline std::string abandonedGameMessage;

  // Skin targets (six are looked up again in the strip template when a skin is applied).
  plat::Ref<plat::GameObject> background, expandButton, faderHandle, faderTrack, levelMeter, levelNotches, solobutton,
      volumePanel, instramentLabel, leftPanel, mixingBoardPanel;

  // Scene objects used by the modes.
  plat::Ref<plat::GameObject> myMixButton, referenceButton, submitButtonObject, Background, coins;
  plat::Ref<plat::Text> timeText;
  std::shared_ptr<plat::Sprite> continueButton, submitButton;

  // Console.
  plat::Ref<plat::GameObject> mixerContainer;
  plat::Ref<plat::GameObject> faderPrefab;
  std::shared_ptr<plat::Sprite> faderOutline;
  std::array<plat::Ref<plat::GameObject>, kSlots> userFaders;
  std::array<plat::Ref<plat::GameObject>, kSlots> correctFaderHandles;
  int numberOfChannelStrips = 0;
  int numberOfChannelStripsWanted = 5;

  // Audio. The manager owns its mixer and sources; they stop with it.
  std::unique_ptr<plat::AudioMixer> mixerOwned;
  plat::AudioMixer* mixer = nullptr;
  std::array<std::unique_ptr<plat::AudioSource>, kSlots> userAudioSources;
  std::array<std::unique_ptr<plat::AudioSource>, kSlots> referenceAudioSources;
  std::array<std::shared_ptr<plat::AudioClip>, kSlots> audioClips;
  std::vector<std::shared_ptr<plat::AudioMixerGroup>> userMixerGroup, referenceMixerGroup;

  // The switch and submit.
  plat::Ref<plat::Button> myMix, reference, submitAnswer;
  plat::Ref<plat::Image> myMixGlow, referenceGlow;
  std::shared_ptr<plat::Sprite> myMixOnSprite, myMixOffSprite, referenceOnSprite, referenceOffSprite;

  // The question's reference mix and the player's answer.
  std::array<ChannelData, kSlots> answers;
  std::array<ChannelData, kSlots> userAnswers;

  // Game state.
  bool gameOver = false;
  int score = 0;
  int lives = 3;
  int currentRound = 0;
  float roundBeingPlayed = 0;
  float roundAccuracy = 0;
  int accuracyRequiredToPass = 0;
  std::vector<float> userAccuracies;
  // The clock stands still: true while any hold is on (see the holds below).
  bool paused = false;
  bool timerIsRunning = false;
  float timeRemaining = 0;
  static constexpr int NumberOfRounds = 3;
  std::array<std::string, 3> mode = {"EASY MODE", "NORMAL MODE", "HARD MODE"};
  SongMetadata currentSong;
  bool playTipInResults = false;
  // The song of this question could be read and every stem decoded.
  bool songLoaded = false;

  // Links.
  plat::Ref<FirebaseManager> firebaseManager;
  plat::Ref<plat::Component> resultsManager;
  plat::Ref<MixRoundsManager> mixRoundsManager;
  plat::Ref<LivesManager> livesManager;
  plat::Ref<plat::Component> trainingTutorials;
  plat::Ref<plat::Text> accuracyReadOut;
  plat::Ref<plat::GameObject> answersOverlay;
  plat::Ref<plat::GameObject> roundsManager, livesManagerReference;
  plat::Ref<plat::GameObject> coinPopup, Overlay, coinPrefab;
  // The song card over the strips.
  plat::Ref<plat::Text> songTitleText, songDetailsText, effectsSummaryText;

  VelmoraGameManager();
  ~VelmoraGameManager() override;

  // ---- Virtual steps, in slot order (the creation and start steps are awake and start).
  virtual void AssignInitialVariables();
  virtual void LoadLevelDifficulty();
  virtual void CheckEndGameCondition();
  virtual void UpdateTime() {}
  virtual void DetermineIfRightOrWrong();
  virtual void NextQuestion() {}
  virtual void PlayReference();
  // Chooses the question's song, reads it and decodes its stems on worker threads; ends
  // when the stems are in audioClips. songLoaded says whether it worked.
  virtual plat::Routine SelectRandomSong();
  virtual void CalculateAccuracy() {}
  virtual void addAveragesToFirebase() {}
  virtual void startMixpanelTracking() {}
  virtual void endMixPanelTracking() {}

  // ---- Steps the modes call unchanged.
  void ButtonAssignment();
  void InitializeMixerParams();
  void CleanUpPreviousQuestion();
  void InitializeReferenceFaders(int stripIndex);
  void InitializeUserFaders(int stripIndex);
  plat::Routine AssignRandomSettings();
  void PlayMyMix();
  void TurnOnMyMixButton();
  void TurnOnReferenceButton();
  void CheckAnswer();
  void PublicCheckAnswer() { CheckAnswer(); }
  void ShowCorrectFaderLevels();
  void SwapSubmitButtonFunctionality(bool active);
  // For a new question: the submit control back on and the last answer's coin gone.
  void ReadyAnswerControls();
  // Every strip's reference and player's side set up; logGroups first names each strip's
  // reference group in the log.
  void BuildQuestionStrips(bool logGroups);
  void AnswerOverlay(bool isRight);
  plat::Routine pauseClock(float seconds);
  bool getPlayTipInResults() const { return playTipInResults; }
  void ApplySkins(const std::string& skinName);
  plat::Routine GetSkinApplied();

  // Runs SelectRandomSong until a song loads, at most kSongAttempts times. When none does,
  // the game gives up: it logs why and returns to the menu with a message.
  plat::Routine LoadQuestionSong();
  // Reads the song at folder (built in for location 0, a device folder otherwise), sorts
  // its tracks, shows its intro card and decodes its stems. songLoaded says whether it
  // worked; the strips of the question are min(wanted, tracks, 5).
  plat::Routine LoadSong(const std::string& folder, int location, const std::string& level,
                         const std::string& mixNumber);
  // Decodes the stems on worker threads; waits without blocking the frame. audioClips
  // holds them in order when every one decoded; false (and the slots empty) otherwise.
  plat::Routine DecodeStems(std::vector<StemRequest> stems, bool* ok);
  // The lines of a list file (songs, packs): each "\n", "\r\n" or "\r" ends one, and an
  // empty line counts as a line, as the lists are written.
  static std::vector<std::string> ListLines(const std::string& text);
  // Writes the song and the effect tiers on the song card.
  void RefreshSongCard();
  // Reads the player's answer into userAnswers, as every mode does before scoring: volume
  // and the EQ positions from the control store, pan and the reverb preset from the user
  // sources, the delay from the mixer's "UserDelay n" (-1 when it is no table value).
  void ReadUserAnswers(bool log);
  // The intro card's label for the wanted strip count.
  std::string ModeLabel() const;
  // Ends the game as the hearts or the rounds end it: the results are recorded and the
  // results scene follows at the next CheckEndGameCondition.
  void EndGame(bool ranOutOfLives);
  // Gives up on the game (no song could be set up): back to the menu with a message.
  void AbandonGame(const std::string& why);
  // A wrong answer: a heart goes (and the overlay shows the miss) while one is left; the
  // last heart ends the game.
  void LoseLife();
  // Adds amount to the balance, saves it by account rank and pops it up.
  void PayQuavels(int amount);

  // ---- The clock's holds: the clock runs only while none is on.
  // The intro card of a question (pauseClock).
  void SetIntroHold(bool on);
  // From submit until the next question's strips are built.
  void SetAnsweredHold(bool on);
  // From creation until the first question is built, for modes whose clock must not run
  // before it.
  void SetSetupHold(bool on);
  // The next question's strips are built: the answered and set-up holds end, the intro
  // hold starts for seconds (no hold for 0).
  void StartQuestionClock(float introSeconds);

  // Saves the balance by account rank: the guest file at guest rank, the backend for a
  // member, nothing (logged) without an account.
  static void SaveBalance(plat::Component& owner);
  // A Quavel pop-up showing amount at the centre of the screen.
  void ShowCoinPopup(int amount);

  // ConsoleHost.
  plat::AudioMixer* consoleMixer() override { return mixer; }
  float noteLengthMs(int noteDivision) override;

  plat::AudioSource* userSource(int i) const;
  plat::AudioSource* referenceSource(int i) const;

  void onCloned(const plat::CloneMap&) override {}

 protected:
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  // The base creation step: the first manager of the scene takes instance.
  void BaseCreationStep();
  // Takes instance (dropping an older one) and registers as the console's host.
  void TakeInstance();
  // The base start sequence.
  void BaseStartSequence();
  // A new game's state: no accuracies yet, the clock running, no strips, and the mixer's
  // player and reference groups.
  void ClearGameState();
  // Sets the word's parameter of the console's mixer for a channel (nothing without a mixer).
  void SetMixerParam(const char* word, int channel, float value);

 private:
  plat::Routine glow(plat::Image* image);
  void stopGlows();
  void updatePaused();

  bool introHold_ = false;
  bool answeredHold_ = false;
  bool setupHold_ = false;
  std::uint64_t introHoldId_ = 0;
  plat::RoutineHandle myMixGlowRoutine_, referenceGlowRoutine_, introRoutine_;
};
