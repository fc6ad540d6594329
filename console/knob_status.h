#pragma once
// The store of the player's current control positions (0..1) for up to five channels,
// keyed by effect name, and the listener that feeds it from a slider every frame.
#include <array>
#include <string>
#include <string_view>

#include "platform/object.h"

struct ChannelKnobs {
  int channelInd = 0;
  float volumeVal = 0.5f;
  float reverbVal = 0.0f;
  float delayVal = 0.0f;
  float panVal = 0.5f;  // centre
  float lpVal = 1.0f;
  float hpVal = 0.0f;
  float lowVal = 0.5f;
  float midVal = 0.5f;
  float highVal = 0.5f;
  bool reverbDrag = false;
  bool delayDrag = false;
  bool panDrag = false;
  bool lpDrag = false;
  bool hpDrag = false;

  ChannelKnobs() = default;
  explicit ChannelKnobs(int channelIndex) : channelInd(channelIndex) {}
};

// Keys: "volume", "reverb", "delay", "pan", "lp", "hp", "low", "mid", "high".
class KnobStatus : public plat::Component {
 public:
  static constexpr int kChannels = 5;
  // The store of the current scene; the newest takes over.
  static inline plat::Ref<KnobStatus> instance;

  std::array<ChannelKnobs, kChannels> knobValues = makeDefaults();

  // Every channel back to its defaults.
  void Init();
  // Unknown keys are ignored.
  void SetKnobVal(int channelInd, std::string_view effectName, float value);
  // -1 (logged) for an unknown key.
  float GetKnobVal(int channelInd, std::string_view effectName) const;
  // Stores the drag flag of "reverb", "delay", "pan", "lp" or "hp"; other keys are ignored.
  void SetKnobBool(int channelInd, std::string_view effectName, bool dragging);
  // The drag flag of "reverb", "delay" or "pan"; false (logged) for any other key.
  bool GetKnobBool(int channelInd, std::string_view effectName) const;

 protected:
  void awake() override;

 private:
  static std::array<ChannelKnobs, kChannels> makeDefaults();
  // Channel indexes outside 0..4 are logged and refused rather than read past the array.
  bool validChannel(int channelInd) const;
  static float* position(ChannelKnobs& k, std::string_view effectName);
};

// On a slider: copies the slider's value into the store each frame.
class SliderStatusListener : public plat::Cloneable<SliderStatusListener> {
 public:
  int channelInd = 0;
  std::string effectName;

  void Init(int channel, std::string effect);

 protected:
  void update() override;
};
