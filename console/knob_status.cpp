/*
 * Holds the channels' control positions and drag flags in one fixed array and reaches them by text
 * key. Position reads and writes check the channel first, then go through position(), so both
 * share one list of keys; drag flags are matched separately. Slider listeners push into the store
 * through the static instance, which awake() sets, and do nothing while there is none.
 */
#include "console/knob_status.h"

#include "platform/log.h"
#include "platform/ui.h"

std::array<ChannelKnobs, KnobStatus::kChannels> KnobStatus::makeDefaults() {
  std::array<ChannelKnobs, kChannels> a;
  for (int i = 0; i < kChannels; ++i) a[static_cast<std::size_t>(i)] = ChannelKnobs(i);
  return a;
}

void KnobStatus::awake() { instance = this; }

// Clears the drag flags along with the positions, since whole records are replaced.
void KnobStatus::Init() { knobValues = makeDefaults(); }

bool KnobStatus::validChannel(int channelInd) const {
  if (channelInd >= 0 && channelInd < kChannels) return true;
  plat::logError("KnobStatus: no channel " + std::to_string(channelInd));
  return false;
}

// The pointer leads into k itself, so writing through it changes the record; null means an unknown
// key.
float* KnobStatus::position(ChannelKnobs& k, std::string_view effectName) {
  if (effectName == "volume") return &k.volumeVal;
  if (effectName == "reverb") return &k.reverbVal;
  if (effectName == "delay") return &k.delayVal;
  if (effectName == "pan") return &k.panVal;
  if (effectName == "lp") return &k.lpVal;
  if (effectName == "hp") return &k.hpVal;
  if (effectName == "low") return &k.lowVal;
  if (effectName == "mid") return &k.midVal;
  if (effectName == "high") return &k.highVal;
  return nullptr;
}

void KnobStatus::SetKnobVal(int channelInd, std::string_view effectName, float value) {
  if (!validChannel(channelInd)) return;
  if (float* p = position(knobValues[static_cast<std::size_t>(channelInd)], effectName)) *p = value;
}

float KnobStatus::GetKnobVal(int channelInd, std::string_view effectName) const {
  if (!validChannel(channelInd)) return -1.0f;
  // position() takes a mutable record; the cast lets this const getter share it, and the pointer
  // is only read.
  auto& k = const_cast<ChannelKnobs&>(knobValues[static_cast<std::size_t>(channelInd)]);
  if (float* p = position(k, effectName)) return *p;
  plat::logInfo("unknown effect name: " + std::string(effectName));
  return -1.0f;
}

void KnobStatus::SetKnobBool(int channelInd, std::string_view effectName, bool dragging) {
  if (!validChannel(channelInd)) return;
  auto& k = knobValues[static_cast<std::size_t>(channelInd)];
  if (effectName == "reverb")
    k.reverbDrag = dragging;
  else if (effectName == "delay")
    k.delayDrag = dragging;
  else if (effectName == "pan")
    k.panDrag = dragging;
  else if (effectName == "lp")
    k.lpDrag = dragging;
  else if (effectName == "hp")
    k.hpDrag = dragging;
}

bool KnobStatus::GetKnobBool(int channelInd, std::string_view effectName) const {
  if (!validChannel(channelInd)) return false;
  const auto& k = knobValues[static_cast<std::size_t>(channelInd)];
  if (effectName == "reverb") return k.reverbDrag;
  if (effectName == "delay") return k.delayDrag;
  if (effectName == "pan") return k.panDrag;
  plat::logInfo("unknown effect name: " + std::string(effectName));
  return false;
}

void SliderStatusListener::Init(int channel, std::string effect) {
  channelInd = channel;
  effectName = std::move(effect);
}

// Writes whether or not the slider moved, so a value other code puts under the same key lasts only
// until the next update; restoring a position means setting the slider too.
void SliderStatusListener::update() {
  KnobStatus* store = KnobStatus::instance.get();
  if (!store) return;
  if (auto* slider = getComponent<plat::Slider>()) store->SetKnobVal(channelInd, effectName, slider->value());
}
