#pragma once
// Scoring of a submitted mix. Every parameter of every channel is scored on one 0..1
// scale, score = 1 - 2 d for the difference d (a score below 0.2 counts 0), in single
// precision: volume on the linear level, pan on half the pan difference, reverb and delay
// by exact match, the five EQ positions on their own. Each parameter is averaged over
// the channels into a percentage, and the round accuracy is the mean of the effects in
// play (tier above 0). The pro-mix mode scores one EQ band per stem and only the effects
// its song allows.
#include <array>
#include <string>

#include "console/channel_data.h"
#include "platform/object.h"

// What scoring needs of the pro-mix stem data (the holder lives in a higher folder and
// implements this; it is found by type).
class ProMixStemInfo {
 public:
  virtual ~ProMixStemInfo() = default;
  // The song's index 0..6.
  virtual int songSelectionIndex() const = 0;
  // The stem's one EQ move ("lp", "hp", "lowBell", "midBell", "highBell") and its
  // cut-off in Hz; nothing for a stem the data does not have.
  virtual std::string eqType(int stem) const = 0;
  virtual float eqFreq(int stem) const = 0;
  virtual int stemCount() const = 0;
};

class AnswersManager : public plat::Cloneable<AnswersManager> {
 public:
  static constexpr int kChannels = 5;
  // The newest of the scene.
  static inline plat::Ref<AnswersManager> instance;

  float accuracy = 0;
  float accuracyThreshold = 0;
  std::array<ChannelData, kChannels> userAnswers;
  std::array<ChannelData, kChannels> refAnswers;

  float overallVolAccuracy = 0, overallReverbAccuracy = 0, overallDelayAccuracy = 0, overallPanAccuracy = 0,
        overallEQAccuracy = 0;
  float overallLPAccuracy = 0, overallHPAccuracy = 0, overallLowAccuracy = 0, overallMidAccuracy = 0,
        overallHighAccuracy = 0;
  std::array<float, kChannels> volAccuracies{}, vrbAccuracies{}, delayAccuracies{}, panAccuracies{},
      eqAccuracies{}, lpAccuracies{}, hpAccuracies{}, lowAccuracies{}, midAccuracies{}, highAccuracies{};
  int numberOfChannelStrips = 0;
  // The pro-mix stem data of the scene, when there is one.
  ProMixStemInfo* songStemData = nullptr;

  // Copies the round's figures for the next calculation. A strip count outside 0..5 is
  // limited to it (logged).
  void Init(int strips, float threshold, const std::array<ChannelData, kChannels>& user,
            const std::array<ChannelData, kChannels>& ref);
  void CalculateAccuracy();

  void calculateVolAccuracy();
  void calculatePanAccuracy();
  void calculateReverbAccuracy();
  void calculateDelayAccuracy();
  void calculateLPAccuracy();
  void calculateHPAccuracy();
  void calculateLowAccuracy();
  void calculateMidAccuracy();
  void calculateHighAccuracy();
  void calculateEQAccuracy();
  // The mean of the counted effects; the volume percentage when no effect counts.
  float averageAccuracy() const;

  // 1 - 2 d, below 0.2 counted 0 (single precision).
  static float Score(float difference);
  // The effect bonus after a right round: REWARDS_FOR_EACH_TIER at the tier of each of
  // reverb, delay, pan and EQ whose tier is above 0 and whose percentage is strictly above
  // the pass mark (percent). tierSeconds gets the sum of those effects' tiers.
  struct Bonus {
    std::string lines;  // "Reverb Bonus: 20 Quavels\n" or "No Reverb Bonus\n", per effect
    int quavels = 0;
    int tierSeconds = 0;
  };
  Bonus EffectBonus(float passMarkPercent) const;

  void onCloned(const plat::CloneMap&) override {}

 protected:
  void awake() override;

 private:
  void perChannel(std::array<float, kChannels>& out, float& overall, float (*diff)(const ChannelData&, const ChannelData&));
  float overallOf(const std::array<float, kChannels>& scores) const;
  bool proMix() const;
};

// One channel's pan, reverb and delay score by the same rules, for the overlay's rows.
struct CommonAccuracyFunctions {
  static float CalculateIndividualReverbAccuracy(const ChannelData& user, const ChannelData& ref);
  static float CalculateIndividualDelayAccuracy(const ChannelData& user, const ChannelData& ref);
  static float CalculateIndividualPanAccuracy(const ChannelData& user, const ChannelData& ref);
};
