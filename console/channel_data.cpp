/*
 * Holds a channel's mix settings and draws random ones for the reference mix. SetRandomly is the
 * main entry: it sets volume and pan, then picks one effect among those whose tier is above 0 and
 * passes that tier to the matching draw. The draws share one generator through RandomInt, so
 * seeding it repeats the whole sequence. Neutral EQ gains depend on the current game type, which
 * must be set before the data is built or reset.
 */
#include "console/channel_data.h"

#include <cmath>
#include <string>
#include <vector>

#include "frame/state.h"
#include "platform/log.h"

namespace {
// Dividing a whole number keeps draws on exact steps: 7 gives 0.7.
float tenth(int n) { return static_cast<float>(n) / 10.0f; }

// Tiers come from configuration and the player's record; an index past the preset
// tables would be out of range wherever the preset is looked up.
int presetLimit(const char* what, int tier, std::size_t tableSize) {
  // With a table of 5 presets the last index is 4, so tier 7 is logged and lowered to 4, while
  // tier 3 passes unchanged.
  int last = static_cast<int>(tableSize) - 1;
  if (tier > last) {
    plat::logWarning(std::string(what) + " tier " + std::to_string(tier) + " is above " + std::to_string(last) +
                     "; drawing from the presets that exist");
    return last;
  }
  return tier;
}
}  // namespace

EQData::EQData() {
  const std::string& type = CurrentGame::gameType;
  if (type == "ProMixMode" || type == "FreeMixMode") {
    lowGain = midGain = highGain = 1.0f;
  } else {
    lowGain = midGain = highGain = 0.5f;
    plat::logInfo("--[EQ]Default EQ Values--");
  }
}

void EQData::ResetValues() {
  LPFreq = 1.0f;
  HPFreq = 0.0f;
  float gain = CurrentGame::gameType == "ProMixMode" ? 1.0f : 0.5f;
  lowGain = midGain = highGain = gain;
}

void EQData::RandomLP() { LPFreq = tenth(ChannelData::RandomInt(0, 10)); }
void EQData::RandomHP() { HPFreq = tenth(ChannelData::RandomInt(0, 10)); }
void EQData::RandomLow() { lowGain = tenth(ChannelData::RandomInt(0, 10)); }
void EQData::RandomMid() { midGain = tenth(ChannelData::RandomInt(0, 10)); }
void EQData::RandomHigh() { highGain = tenth(ChannelData::RandomInt(0, 10)); }

std::mt19937& ChannelData::Random() {
  // Built on first use and seeded from the system's random device, so runs differ unless
  // SeedRandom is called.
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

void ChannelData::SeedRandom(std::uint32_t seed) { Random().seed(seed); }

int ChannelData::RandomInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Random()); }

void ChannelData::ResetValues() {
  volume = 0.1f;
  pan = 0.0f;
  vrb = 0;
  reverbWetness = 0.0f;
  delay = 0;
  // A fresh EQData takes its gains from the constructor's game type rule, not from
  // EQData::ResetValues.
  eq = EQData();
}

// A volume of 0.1 gives -20 dB and 1 gives 0 dB.
float ChannelData::VolumeLog() const { return 20.0f * std::log10(volume); }

void ChannelData::SetVolumeLog(float db) { volume = std::pow(10.0f, db / 20.0f); }

void ChannelData::randomVol() { volume = tenth(RandomInt(1, 10)); }

void ChannelData::randomPan(int panTier) {
  // Higher tiers use finer steps over the same -1 to 1 range: tier 2 drawing -1 gives -0.5, tier 3
  // drawing -1 gives -0.25. An unlisted tier leaves pan as it was.
  switch (panTier) {
    case 1:
      pan = static_cast<float>(RandomInt(-1, 1));
      break;
    case 2:
      pan = static_cast<float>(RandomInt(-2, 2)) * 0.5f;
      break;
    case 3:
      pan = static_cast<float>(RandomInt(-4, 4)) * 0.25f;
      break;
    case 4:
      pan = tenth(RandomInt(-10, 10));
      break;
    default:
      break;
  }
}

void ChannelData::randomVrb(int reverbTier) {
  // The tier is itself the highest index drawn, so tier 2 picks 0, 1 or 2.
  vrb = RandomInt(0, presetLimit("Reverb", reverbTier, GameConstants::REVERB_PRESET_NAMES.size()));
}

void ChannelData::randomDelay(int delayTier) {
  delay = RandomInt(0, presetLimit("Delay", delayTier, GameConstants::DELAY_PRESETS.size()));
}

void ChannelData::randomEQ(int eqTier) {
  // Starts from neutral so that only the one band drawn below can differ.
  eq.ResetValues();
  std::vector<const char*> options;
  if (eqTier >= 1) {
    options.push_back("lp");
    options.push_back("hp");
  }
  if (eqTier >= 2) options.push_back("low");
  if (eqTier >= 3) options.push_back("mid");
  if (eqTier >= 4) options.push_back("high");
  if (options.empty()) return;

  int ind = RandomInt(0, static_cast<int>(options.size()) - 1);
  // Reading two entries is valid here because tier 1 and above adds lp and hp together, and an
  // empty list has already returned.
  plat::logInfo(std::string("options[0] = ") + options[0]);
  plat::logInfo(std::string("options[1] = ") + options[1]);
  plat::logInfo("random effect = " + std::to_string(ind));
  std::string band = options[static_cast<std::size_t>(ind)];
  if (band == "lp") {
    plat::logInfo("Setting LP");
    eq.RandomLP();
  } else if (band == "hp") {
    plat::logInfo("Setting HP");
    eq.RandomHP();
  } else if (band == "low") {
    plat::logInfo("Setting low");
    eq.RandomLow();
  } else if (band == "mid") {
    plat::logInfo("Setting mid");
    eq.RandomMid();
  } else {
    plat::logInfo("Setting high");
    eq.RandomHigh();
  }
}

// Pan at tier 0 and the effects not drawn keep their earlier values, so start from a new or reset
// channel. The volume draw starts at 0.1, which keeps VolumeLog finite.
void ChannelData::SetRandomly(const EffectTierSet& tiers) {
  plat::logInfo("REVERB TIER = " + std::to_string(tiers.reverbTier));
  if (tiers.volumeTier <= 0)
    volume = GameConstants::DEFAULT_FADER_LEVEL;
  else
    volume = tenth(RandomInt(1, 10));

  if (tiers.panTier > 0) randomPan(tiers.panTier);

  std::vector<const char*> unlocked;
  if (tiers.reverbTier > 0) unlocked.push_back("reverb");
  if (tiers.delayTier > 0) unlocked.push_back("delay");
  if (tiers.eqTier > 0) unlocked.push_back("eq");
  if (unlocked.empty()) return;

  int ind = RandomInt(0, static_cast<int>(unlocked.size()) - 1);
  plat::logInfo("effect ind = " + std::to_string(ind));
  std::string effect = unlocked[static_cast<std::size_t>(ind)];
  if (effect == "reverb")
    randomVrb(tiers.reverbTier);
  else if (effect == "delay")
    randomDelay(tiers.delayTier);
  else
    randomEQ(tiers.eqTier);
}
