#pragma once
// One console channel's mix settings, for the hidden reference and for the player's
// answer, and the random reference draw within the effect tiers of the current game.
#include <cstdint>
#include <random>

// Normalised filter and band positions, 0..1.
struct EQData {
  static constexpr const char* kXmlName = "EQData";

  float LPFreq = 1.0f;  // 1 = open
  float HPFreq = 0.0f;  // 0 = off
  float lowGain = 0.5f;
  float midGain = 0.5f;
  float highGain = 0.5f;

  // Band gains 1 in "ProMixMode" and "FreeMixMode", else 0.5 (logged).
  EQData();
  // LP open, HP off, gains 1 in "ProMixMode" and 0.5 in every other game type.
  void ResetValues();
  // Each sets its one field to a tenth from 0 to 1.
  void RandomLP();
  void RandomHP();
  void RandomLow();
  void RandomMid();
  void RandomHigh();

  template <class V>
  void visit(V& v) {
    v("LPFreq", LPFreq);
    v("HPFreq", HPFreq);
    v("lowGain", lowGain);
    v("midGain", midGain);
    v("highGain", highGain);
  }
};

// The effect tiers the reference draw works within: 0 leaves the effect out (volume 0
// keeps the default fader level), 1..4 give growing resolution.
struct EffectTierSet {
  int volumeTier = 0;
  int panTier = 0;
  int reverbTier = 0;
  int delayTier = 0;
  int eqTier = 0;
};

struct ChannelData {
  static constexpr const char* kXmlName = "ChannelData";

  float volume = 0.1f;  // linear amplitude
  float pan = 0.0f;     // -1 left .. +1 right
  int vrb = 0;          // index into GameConstants::REVERB_PRESETS
  float reverbWetness = 0.0f;
  int delay = 0;  // index into GameConstants::DELAY_PRESETS
  EQData eq;

  ChannelData() = default;
  void ResetValues();

  // dB = 20*log10(volume); a volume of 0 reads as minus infinity.
  float VolumeLog() const;
  void SetVolumeLog(float db);

  // The reference draw: volume and pan within their tiers, then at most one of reverb,
  // delay and EQ.
  void SetRandomly(const EffectTierSet& tiers);
  void randomVol();
  void randomPan(int panTier);
  void randomVrb(int reverbTier);
  void randomDelay(int delayTier);
  void randomEQ(int eqTier);

  // The generator of every draw; tests seed it.
  static std::mt19937& Random();
  static void SeedRandom(std::uint32_t seed);
  // A uniform integer from lo to hi, both included.
  static int RandomInt(int lo, int hi);

  template <class V>
  void visit(V& v) {
    v("volume", volume);
    v("pan", pan);
    v("vrb", vrb);
    v("reverbWetness", reverbWetness);
    v("delay", delay);
    v("eq", eq);
  }
};
