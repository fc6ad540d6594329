#pragma once
// The answer overlay after every submitted question: a first window with the accuracy in
// the right or wrong colour, its sound, an exclamation and, after a right answer, the
// effect bonus lines; and a rows window listing, per channel, one row per effect in play
// with the player's answer beside the reference and a check mark or a cross. A row's
// press opens that effect's detail panel for the channel.
//
// Row contract: a row has the children "AnswerBackground" and "ReferenceBackground", each
// with the texts "EffectText" and "AnswerText"; the first child of its second child holds
// "Checkmark" and "X"; an AnswerRowButton sits among its descendants. Exclamations are
// placed under the object "Exclamation Box".
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/channel_data.h"
#include "console/detail_panels.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace plat {
class AudioClip;
class AudioSource;
}  // namespace plat
class VelmoraGameManager;

// What the overlay needs of the pro-mix game (a higher folder): it implements this and
// registers itself while it lives.
class ProMixOverlayHost {
 public:
  virtual ~ProMixOverlayHost() = default;
  virtual VelmoraGameManager* proMixManager() = 0;
  // The stem's display name.
  virtual std::string stemDisplayName(int channel) = 0;
  // Back to the engineer selection (the launcher's ProMixMenu).
  virtual void returnToProMixMenu() = 0;
  static ProMixOverlayHost* current();
  static void setCurrent(plat::Component* host);
};

class AnswersOverlayManager : public plat::Cloneable<AnswersOverlayManager> {
 public:
  static constexpr int kChannels = 5;
  static constexpr int kSubRows = 4;
  // Height a row adds to the container beyond the fifth.
  static constexpr float kRowHeight = 104.0f;

  plat::Ref<plat::Text> bonuses;
  plat::Ref<plat::Text> yourAccuracy;
  plat::Ref<plat::Text> accuracyNumberText;
  std::shared_ptr<plat::AudioClip> rightSound, wrongSound;
  plat::Color rightColor{0.30f, 0.85f, 0.55f, 1};
  plat::Color wrongColor{0.93f, 0.33f, 0.36f, 1};
  plat::Ref<plat::GameObject> firstAnswerWindow;
  plat::Ref<plat::GameObject> answersFeedbackOverlay;
  plat::Ref<plat::Text> overallPercentageText;
  std::array<plat::Ref<plat::Text>, kChannels> trackChannelNamesText;
  plat::Ref<plat::GameObject> channelTrackAnswersContainer;
  plat::Vec2 trackAnswerContainerOGSize;
  int trackAnswersContainerActiveCount = 0;
  std::array<plat::Ref<plat::GameObject>, kChannels> channelTrackAnswerLayouts;
  std::array<std::array<plat::Ref<plat::GameObject>, kSubRows>, kChannels> subRowsForTrack;
  std::vector<std::array<plat::Ref<plat::GameObject>, kSubRows>> subRowsList;
  std::array<plat::Ref<plat::GameObject>, 4> PosExclamations, NegExclamations;
  plat::Ref<plat::GameObject> currExclamation;
  std::unique_ptr<plat::AudioSource> audioSource;
  plat::Ref<plat::GameObject> channelDetails;
  float numChannels = 0;
  std::array<ChannelData, kChannels> refAnswers, userAnswers;
  float accuracyThreshold = 0;
  bool isRight = false;
  bool timeForAccuracy = false;
  plat::Ref<VelmoraGameManager> gameManager;
  plat::Ref<VelmoraGameManager> _gameManager;
  // The detail panel templates the rows open.
  plat::Ref<plat::GameObject> panDetailsPopupPrefab, reverbDetailsPopupPrefab, delayDetailsPopupPrefab,
      eqDetailsPopupPrefab;

  AnswersOverlayManager();
  ~AnswersOverlayManager() override;
  AnswersOverlayManager(const AnswersOverlayManager& o);

  void GenerateOverlay(float accuracy, float accuracyRequiredToPass, bool isCorrect);
  // The first window's continue.
  void ActivateOverlayWindow();
  void DeactivateOverlayWindow();
  void displayExclamation();
  void destroyPanels(plat::GameObject* popup);
  // The rows window's continue: the next question.
  void ContinueToNextQuestion();

  // "96%" for 95.5: rounded half to even, no decimals.
  static std::string AccuracyText(float accuracy);
  // "L 50", "R 20", "0": the pan as the rows show it, in whole hundredths.
  static std::string PanText(float pan);
  // Whether a row's accuracy a (percent) meets the threshold (a fraction in single
  // precision, scaled back by 100).
  static bool RowCorrect(float a, float threshold);

  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override;
  void update() override;

 private:
  void init(bool isCorrect);
  void feedback();
  void writeBonuses();
  void buildRows();
  void fillRow(int channel, plat::GameObject* row, const std::string& effect);
  void UpdateCheckOrXNew(int channel, plat::GameObject* row, const std::string& effect);
  void showAccuracyNumber();
  void play(const std::shared_ptr<plat::AudioClip>& clip);
  VelmoraGameManager* manager() const;
  std::string channelName(int channel) const;
  plat::Routine bonusThenAccuracy();
  int rowsBuilt_ = 0;
};

// A row of the overlay's list; its press opens the row's detail panel.
class AnswerRowButton : public plat::Cloneable<AnswerRowButton, DetailsPopupButton> {};

// A one-line accuracy header (the daily challenge).
class OverlayManager : public plat::Cloneable<OverlayManager> {
 public:
  plat::Ref<plat::Text> header;
  std::shared_ptr<plat::AudioClip> rightSound, wrongSound;
  plat::Color rightColor{0.30f, 0.85f, 0.55f, 1};
  plat::Color wrongColor{0.93f, 0.33f, 0.36f, 1};
  std::unique_ptr<plat::AudioSource> audioSource;

  OverlayManager();
  ~OverlayManager() override;
  OverlayManager(const OverlayManager& o);
  void SetAccuracyReadout(float accuracy, bool isRight);
  void ShowCorrect(bool isRight);
  void onCloned(const plat::CloneMap& map) override { header = map.remap(header); }
};

// Shows and hides an object by its scale; it starts collapsed.
class OverlayToggle : public plat::Cloneable<OverlayToggle> {
 public:
  plat::Ref<plat::GameObject> overlay;
  bool active = false;
  void Toggle();
  void onCloned(const plat::CloneMap& map) override { overlay = map.remap(overlay); }

 protected:
  void awake() override;
};

// The Quavel pop-up: the amount pops in, a burst of coins, then it shrinks and goes.
class CoinParticles : public plat::Cloneable<CoinParticles> {
 public:
  bool wait = true;
  int startState = 1;
  plat::AudioSource* coinSpawn = nullptr;
  plat::AudioSource* coinSound = nullptr;
  int amount = 0;
  plat::Ref<plat::GameObject> particles;
  plat::Ref<plat::Text> amountText;
  std::shared_ptr<plat::AudioClip> coinClip;
  static inline int accuracy = 0;
  // The round engine's pop-up steps itself through the four steps; the amount is the one
  // it is given.
  bool runsItself = true;

  CoinParticles();
  ~CoinParticles() override;
  CoinParticles(const CoinParticles& o);
  void coinControl();
  plat::Routine waiting(float seconds);
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void start() override;

 private:
  plat::Routine run();
  std::unique_ptr<plat::AudioSource> ownSource_;
};
