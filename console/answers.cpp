/*
 * Turns the player's channels and the reference channels into per-parameter scores, a round
 * percentage and a bonus. Init copies the round in, CalculateAccuracy runs the volume, pan,
 * reverb, delay and EQ passes, and averageAccuracy merges their percentages by upgrade tier and,
 * in pro-mix, by song. The passes meet in perChannel, which feeds a difference function into Score
 * and averages the results. Scores per channel are 0..1, overall figures 0..100. EffectBonus reads
 * the stored percentages, so it has to follow CalculateAccuracy for the same round.
 */
#include "console/answers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/log.h"

namespace {

// A score equal to the floor still counts, so results jump from 0 straight to 0.2: with the
// coefficient at 2, a difference of 0.39 gives about 0.22 and one of 0.41 gives 0.
constexpr float kFloor = 0.2f;

float volumeDiff(const ChannelData& u, const ChannelData& r) { return std::fabs(u.volume - r.volume); }
// Half the pan difference: both positions on a 0..1 scale first.
float panDiff(const ChannelData& u, const ChannelData& r) {
  // A pan of -0.5 against 0.1 becomes 0.25 against 0.55, a difference of 0.3.
  return std::fabs((u.pan + 1.0f) / 2.0f - (r.pan + 1.0f) / 2.0f);
}
// All or nothing: a mismatch is a difference of 1, which Score takes to -1 and then to 0, while a
// match scores 1.
float reverbDiff(const ChannelData& u, const ChannelData& r) { return u.vrb == r.vrb ? 0.0f : 1.0f; }
float delayDiff(const ChannelData& u, const ChannelData& r) { return u.delay == r.delay ? 0.0f : 1.0f; }
// The EQ fields are subtracted as they stand, so they have to be control positions on a scale of
// about 0..1; in Hz even a small miss would score 0.
float lpDiff(const ChannelData& u, const ChannelData& r) { return std::fabs(u.eq.LPFreq - r.eq.LPFreq); }
float hpDiff(const ChannelData& u, const ChannelData& r) { return std::fabs(u.eq.HPFreq - r.eq.HPFreq); }
float lowDiff(const ChannelData& u, const ChannelData& r) { return std::fabs(u.eq.lowGain - r.eq.lowGain); }
float midDiff(const ChannelData& u, const ChannelData& r) { return std::fabs(u.eq.midGain - r.eq.midGain); }
float highDiff(const ChannelData& u, const ChannelData& r) { return std::fabs(u.eq.highGain - r.eq.highGain); }

std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

// Expects a difference of 0 or more, which is why the subtracting functions above take absolute
// values: a negative one would score above 1.
float AnswersManager::Score(float difference) {
  // The coefficient is used as a float: the whole calculation stays in single precision,
  // where a difference of 0.4 lands just under the floor.
  const float coeff = static_cast<float>(GameConstants::ACCURACY_DIFFICULTY_COEFF);
  // The test after this is negated because comparisons with NaN are false, so s < kFloor would let
  // a NaN through.
  float s = 1.0f - difference * coeff;
  // A NaN position (a broken control) scores nothing rather than poisoning the mean.
  if (!(s >= kFloor)) return 0.0f;
  return s;
}

// The scoring below does not repeat the stem data lookup and tests the pointer for null before
// using it.
void AnswersManager::awake() {
  instance = this;
  songStemData = plat::findObjectOfType<ProMixStemInfo>(true);
}

// Read afresh by calculateEQAccuracy and averageAccuracy, so the game type must not change in the
// middle of a calculation.
bool AnswersManager::proMix() const { return CurrentGame::gameType == "ProMixMode"; }

// Stores the inputs without scoring them or clearing earlier results. The threshold plays no part
// in the scores, and EffectBonus takes its pass mark as an argument.
void AnswersManager::Init(int strips, float threshold, const std::array<ChannelData, kChannels>& user,
                          const std::array<ChannelData, kChannels>& ref) {
  if (strips < 0 || strips > kChannels) {
    plat::logError("Scoring was given " + std::to_string(strips) + " channels; 0.." + std::to_string(kChannels) +
                   " are scored");
    // The strip count bounds the loops over the five-element arrays, so 7 becomes 5 and -1 becomes
    // 0 before it is stored.
    strips = std::clamp(strips, 0, kChannels);
  }
  numberOfChannelStrips = strips;
  accuracyThreshold = threshold;
  userAnswers = user;
  refAnswers = ref;
}

// Averages the strips in use and scales to a percentage: scores of 1, 0.5 and 0 on three strips
// give 1.5 / 3 * 100 = 50.
float AnswersManager::overallOf(const std::array<float, kChannels>& scores) const {
  // No strips: nothing was played, and nothing is divided by zero.
  if (numberOfChannelStrips <= 0) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < numberOfChannelStrips; ++i) sum += scores[static_cast<std::size_t>(i)];
  return sum / static_cast<float>(numberOfChannelStrips) * 100.0f;
}

void AnswersManager::perChannel(std::array<float, kChannels>& out, float& overall,
                                float (*diff)(const ChannelData&, const ChannelData&)) {
  // Channels past the strip count read 0 instead of keeping a score from an earlier round with
  // more strips.
  out.fill(0.0f);
  for (int i = 0; i < numberOfChannelStrips; ++i) {
    auto k = static_cast<std::size_t>(i);
    out[k] = Score(diff(userAnswers[k], refAnswers[k]));
  }
  overall = overallOf(out);
}

void AnswersManager::calculateVolAccuracy() {
  // Every reference level is linear, the pro-mix one included (its game converts the
  // engineer's dB once, at set-up), so scoring the same answers twice gives the same result.
  for (int i = 0; i < numberOfChannelStrips; ++i) {
    auto k = static_cast<std::size_t>(i);
    plat::logInfo("Reference volume is " + num(refAnswers[k].volume) + "\nUser volume is " +
                  num(userAnswers[k].volume));
  }
  perChannel(volAccuracies, overallVolAccuracy, volumeDiff);
}

// These passes read the copied answers and write their own array and percentage, so their order
// among themselves does not matter.
void AnswersManager::calculatePanAccuracy() { perChannel(panAccuracies, overallPanAccuracy, panDiff); }
void AnswersManager::calculateReverbAccuracy() { perChannel(vrbAccuracies, overallReverbAccuracy, reverbDiff); }
void AnswersManager::calculateDelayAccuracy() { perChannel(delayAccuracies, overallDelayAccuracy, delayDiff); }
void AnswersManager::calculateLPAccuracy() { perChannel(lpAccuracies, overallLPAccuracy, lpDiff); }
void AnswersManager::calculateHPAccuracy() { perChannel(hpAccuracies, overallHPAccuracy, hpDiff); }
void AnswersManager::calculateLowAccuracy() { perChannel(lowAccuracies, overallLowAccuracy, lowDiff); }
void AnswersManager::calculateMidAccuracy() { perChannel(midAccuracies, overallMidAccuracy, midDiff); }
void AnswersManager::calculateHighAccuracy() { perChannel(highAccuracies, overallHighAccuracy, highDiff); }

// Runs the five band passes itself, then combines them in one of two ways: outside pro-mix, the
// mean of the bands the tier opens, averaged over the strips; in pro-mix, the one band that each
// stem's data names, averaged over the stems that have one.
void AnswersManager::calculateEQAccuracy() {
  calculateLPAccuracy();
  calculateHPAccuracy();
  calculateLowAccuracy();
  calculateMidAccuracy();
  calculateHighAccuracy();
  eqAccuracies.fill(0.0f);

  if (!proMix()) {
    int tier = std::clamp(Upgrades::eqTier, 0, Upgrades::kMaxTier);
    for (int i = 0; i < numberOfChannelStrips; ++i) {
      auto k = static_cast<std::size_t>(i);
      float sum = 0.0f;
      int count = 0;
      // The tiers add up: tier 1 averages LP and HP, and tiers 2, 3 and 4 add low, mid and high.
      // At tier 2, scores of 1, 0.7 and 0.4 give 2.1 / 3 = 0.7.
      if (tier >= 1) {
        sum += lpAccuracies[k] + hpAccuracies[k];
        count += 2;
      }
      if (tier >= 2) sum += lowAccuracies[k], ++count;
      if (tier >= 3) sum += midAccuracies[k], ++count;
      if (tier >= 4) sum += highAccuracies[k], ++count;
      // Tier 0 opens no band and leaves a count of 0; averageAccuracy then leaves EQ out
      // altogether.
      eqAccuracies[k] = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    }
    overallEQAccuracy = overallOf(eqAccuracies);
    return;
  }

  // The divisor is the number of stems with an EQ move, not the strip count: scores of 1 and 0.6
  // beside a third stem without a move give 1.6 / 2 * 100 = 80.
  float sum = 0.0f;
  int counted = 0;
  for (int i = 0; i < numberOfChannelStrips; ++i) {
    auto k = static_cast<std::size_t>(i);
    float paramSum = 0.0f;
    int paramCount = 0;
    if (songStemData && i < songStemData->stemCount()) {
      const std::string type = songStemData->eqType(i);
      if (type == "lp") {
        // A low-pass with a cut-off of exactly 0 is treated as no EQ move. Like a type that
        // matches none of these names, it leaves the count at 0, so the stem does not pull the
        // average down.
        if (songStemData->eqFreq(i) != 0.0f) paramSum = lpAccuracies[k], paramCount = 1;
      } else if (type == "hp") {
        paramSum = hpAccuracies[k], paramCount = 1;
      } else if (type == "lowBell") {
        paramSum = lowAccuracies[k], paramCount = 1;
      } else if (type == "midBell") {
        paramSum = midAccuracies[k], paramCount = 1;
      } else if (type == "highBell") {
        paramSum = highAccuracies[k], paramCount = 1;
      }
    } else {
      plat::logError("Pro-mix scoring has no stem data for channel " + std::to_string(i) +
                     "; its EQ is not counted");
    }
    // At most one band was taken, so the sum already is the channel's score and needs no division.
    eqAccuracies[k] = paramCount > 0 ? paramSum : 0.0f;
    sum += eqAccuracies[k];
    counted += paramCount;
    plat::logInfo("paramAccuracies SUM for channel " + std::to_string(i) + ": " + num(paramSum));
    plat::logInfo("paramAccuracies COUNT for channel " + std::to_string(i) + ": " + std::to_string(paramCount));
    plat::logInfo("eqAccuracies for channel " + std::to_string(i) + ": " + num(eqAccuracies[k]));
    plat::logInfo("eqAccuracy SUM for channel " + std::to_string(i) + ": " + num(sum));
  }
  // No stem with an EQ move: the percentage is 0 rather than a division by zero.
  overallEQAccuracy = counted > 0 ? sum / static_cast<float>(counted) * 100.0f : 0.0f;
  plat::logInfo("Overall Eq Accuracy: " + num(overallEQAccuracy));
  plat::logInfo("Eq Accuracy SUM = " + num(sum));
  plat::logInfo("Eq accuracies to Calculate = " + std::to_string(counted));
}

// Takes the plain mean of percentages, so an effect weighs the same at tier 1 as at a higher tier.
float AnswersManager::averageAccuracy() const {
  const bool pm = proMix();
  // -1 matches none of the songs tested below, so pro-mix without stem data leaves just the
  // volume.
  const int song = pm && songStemData ? songStemData->songSelectionIndex() : -1;
  // Outside pro-mix this is always true. In pro-mix, songs 1 to 4 admit pan, reverb, delay and EQ
  // in that order, and song 6 admits all four. With volume at 90 and reverb at 100, both in play,
  // song 2 gives 95.
  auto allowed = [&](int a, int b) { return !pm || song == a || song == b; };
  float sum = 0.0f;
  int count = 0;
  if (Upgrades::volumeTier > 0) {
    plat::logInfo("volume in calculation");
    sum += overallVolAccuracy, ++count;
  }
  if (Upgrades::panTier > 0 && allowed(1, 6)) {
    plat::logInfo("pan in calculation");
    sum += overallPanAccuracy, ++count;
  }
  if (Upgrades::reverbTier > 0 && allowed(2, 6)) {
    plat::logInfo("reverb in calculation");
    sum += overallReverbAccuracy, ++count;
  }
  if (Upgrades::delayTier > 0 && allowed(3, 6)) {
    plat::logInfo("delay in calculation");
    sum += overallDelayAccuracy, ++count;
  }
  if (Upgrades::eqTier > 0 && allowed(4, 6)) {
    plat::logInfo("eq in calculation");
    sum += overallEQAccuracy, ++count;
  }
  // Nothing counted (every tier 0): the fader is still there to judge, and 0 / 0 would be a
  // NaN that fails every pass mark and shows as "NaN%".
  if (count == 0) return overallVolAccuracy;
  return sum / static_cast<float>(count);
}

void AnswersManager::CalculateAccuracy() {
  plat::logInfo("volume tier = " + std::to_string(Upgrades::volumeTier));
  calculateVolAccuracy();
  calculatePanAccuracy();
  calculateReverbAccuracy();
  calculateDelayAccuracy();
  calculateEQAccuracy();
  plat::logInfo("overallVolAccuracy = " + num(overallVolAccuracy));
  plat::logInfo("overallPanAccuracy = " + num(overallPanAccuracy));
  plat::logInfo("overallReverbAccuracy = " + num(overallReverbAccuracy));
  plat::logInfo("overallDelayAccuracy = " + num(overallDelayAccuracy));
  plat::logInfo("overallEQAccuracy = " + num(overallEQAccuracy));
  // Has to come after the passes above, because it reads the overall percentages they stored.
  accuracy = averageAccuracy();
  plat::logInfo("numberOfChannelStrips = " + std::to_string(numberOfChannelStrips));
  plat::logInfo("averageAccuracy = " + num(accuracy));
}

// Changes nothing in the object; handing out the Quavels and the seconds is left to the caller.
// Volume earns no bonus.
AnswersManager::Bonus AnswersManager::EffectBonus(float passMarkPercent) const {
  struct Effect {
    const char* prefix;
    const char* refusal;
    float overall;
    int tier;
  };
  // The order here is the order of the lines in the text, one line per effect whether it is
  // rewarded or refused.
  const Effect effects[] = {
      {"Reverb Bonus: ", "No Reverb Bonus\n", overallReverbAccuracy, Upgrades::reverbTier},
      {"Delay Bonus: ", "No Delay Bonus\n", overallDelayAccuracy, Upgrades::delayTier},
      {"Pan Bonus: ", "No Pan Bonus\n", overallPanAccuracy, Upgrades::panTier},
      {"EQ Bonus: ", "No EQ Bonus\n", overallEQAccuracy, Upgrades::eqTier},
  };
  Bonus b;
  for (const Effect& e : effects) {
    // The limited tier is the index into the reward table and is also what goes into tierSeconds.
    int tier = std::clamp(e.tier, 0, Upgrades::kMaxTier);
    // With a pass mark of 80, pan at 85 and tier 2 adds the reward at index 2 and 2 to
    // tierSeconds; at exactly 80 it gets the refusal line.
    if (e.overall > passMarkPercent && tier > 0) {
      int reward = GameConstants::REWARDS_FOR_EACH_TIER[static_cast<std::size_t>(tier)];
      b.lines += std::string(e.prefix) + std::to_string(reward) + " Quavels\n";
      b.quavels += reward;
      b.tierSeconds += tier;
    } else {
      b.lines += e.refusal;
    }
  }
  return b;
}

// These three share the difference functions and Score with the round's passes, so a row cannot
// drift from the round. They return 0..1, not a percentage.
float CommonAccuracyFunctions::CalculateIndividualReverbAccuracy(const ChannelData& user, const ChannelData& ref) {
  return AnswersManager::Score(reverbDiff(user, ref));
}
float CommonAccuracyFunctions::CalculateIndividualDelayAccuracy(const ChannelData& user, const ChannelData& ref) {
  return AnswersManager::Score(delayDiff(user, ref));
}
float CommonAccuracyFunctions::CalculateIndividualPanAccuracy(const ChannelData& user, const ChannelData& ref) {
  return AnswersManager::Score(panDiff(user, ref));
}
