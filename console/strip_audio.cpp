/*
 * Turns fader moves, mix switching and solo presses into mixer levels, and shows the resulting
 * level on a meter. SetVolume holds two independent mutes, one for the mix and one for solo, and
 * writes the fader's own level when neither is set. The solo buttons walk the strips in their
 * container and set the solo mute on each fader, so they share no state beyond the faders and the
 * pressed flags. LevelMeter reads the source before the mixer and applies the strip's mixer
 * parameter itself, which is how the mutes reach the display. Its Init must run before update can
 * measure, because it sizes the sample buffers.
 */
#include "console/strip_audio.h"

#include <algorithm>
#include <cmath>

#include "frame/state.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

// ---- SetVolume

void SetVolume::write(float db) const {
  // Channels count from 1 while the parameter helper takes an index from 0, so channel 1 passes 0.
  std::string name = MixerScheme::Param("UserVol ", channel - 1);
  if (!mixer) {
    plat::logError("SetVolume: no mixer to set " + name + " on");
    return;
  }
  mixer->setFloat(name, db);
}

void SetVolume::Init() {
  muteMix = false;
  muteChannel = false;
  currentVolume = lastUsedSliderValue = MixerScheme::LevelDb(GameConstants::DEFAULT_FADER_LEVEL);
  write(currentVolume);
}

void SetVolume::SetLevel(float value) {
  // A NaN would pass into the stored levels and come back at every later unmute, so it is refused
  // before anything changes.
  if (std::isnan(value)) {
    plat::logError("SetVolume: fader value of channel " + std::to_string(channel) + " is not a number; level kept");
    return;
  }
  currentVolume = lastUsedSliderValue = MixerScheme::LevelDb(value);
  if (!muteMix && !muteChannel) write(lastUsedSliderValue);
}

// lastUsedSliderValue is left alone; it is what UnmuteMix goes back to.
void SetVolume::MuteMix() {
  muteMix = true;
  currentVolume = MixerScheme::kMixMuteDb;
  write(currentVolume);
}

void SetVolume::UnmuteMix() {
  muteMix = false;
  // A strip silenced by another strip's solo must stay silent when the mix returns. Its fader
  // level is restored later by MuteChannelToggle(false).
  if (muteChannel) {
    write(MixerScheme::kSoloMuteDb);
    return;
  }
  currentVolume = lastUsedSliderValue;
  write(currentVolume);
}

void SetVolume::MuteChannelToggle(bool mute) {
  if (mute) {
    muteChannel = true;
    write(MixerScheme::kSoloMuteDb);
    return;
  }
  muteChannel = false;
  // With the mix still muted the flag is cleared but nothing is written; UnmuteMix then finds no
  // solo mute and restores the fader.
  if (muteMix) return;
  currentVolume = lastUsedSliderValue;
  write(currentVolume);
}

float SetVolume::GetLevel() const {
  plat::logInfo("lastUsedSliderValue = " + std::to_string(lastUsedSliderValue));
  plat::logInfo("currentVolume = " + std::to_string(currentVolume));
  // While the mix is muted currentVolume can hold the mute level, so the larger value still
  // reports where the fader stands.
  return std::max(lastUsedSliderValue, currentVolume);
}

// ---- Solo buttons

namespace {

// Only strips in play count: an inactive template left in the row also holds a fader (on
// channel 1 by default), and muting it would silence the strip of that channel.
bool inPlay(const plat::GameObject* strip) { return strip && strip->activeInHierarchy(); }

SetVolume* faderOf(plat::GameObject* strip) { return inPlay(strip) ? strip->getComponentInChildren<SetVolume>() : nullptr; }

void setSprite(plat::Image* image, const std::shared_ptr<plat::Sprite>& sprite) {
  if (image) image->sprite = sprite;
}

}  // namespace

void SoloButton::start() {
  // The strips are cloned under one container; it is the parent of this button's strip.
  if (!mixerHolder)
    if (plat::GameObject* strip = channelStrip.get()) mixerHolder = strip->parent();
}

void SoloButton::onCloned(const plat::CloneMap& map) {
  soloImage = map.remap(soloImage);
  mixerHolder = map.remap(mixerHolder);
  channelStrip = map.remap(channelStrip);
}

void SoloButton::PressSoloButton() {
  plat::GameObject* holder = mixerHolder.get();
  if (!holder) {
    plat::logError("SoloButton: no strip container");
    return;
  }
  // Releasing the solo clears the mute on every strip in play. The sprites of the others need no
  // change, as they were set to off when this button was pressed.
  if (pressed) {
    pressed = false;
    setSprite(soloImage.get(), offSprite);
    for (std::size_t i = 0; i < holder->childCount(); ++i) {
      plat::GameObject* strip = holder->child(i);
      if (!inPlay(strip)) continue;
      if (SetVolume* fader = faderOf(strip)) fader->MuteChannelToggle(false);
      if (auto* solo = strip->getComponentInChildren<SoloButton>()) solo->pressed = false;
    }
  } else {
    pressed = true;
    setSprite(soloImage.get(), onSprite);
    // This strip may have been muted by another strip's solo, so its own mute is lifted before the
    // others are set.
    if (SetVolume* own = faderOf(channelStrip.get())) own->MuteChannelToggle(false);
    for (std::size_t i = 0; i < holder->childCount(); ++i) {
      plat::GameObject* strip = holder->child(i);
      if (strip == channelStrip.get() || !inPlay(strip)) continue;
      if (SetVolume* fader = faderOf(strip)) fader->MuteChannelToggle(true);
      if (auto* solo = strip->getComponentInChildren<SoloButton>()) {
        setSprite(solo->soloImage.get(), offSprite);
        // Clearing the flag keeps the solo exclusive: a later press on that button starts a new
        // solo instead of being taken as a release.
        solo->pressed = false;
        plat::logInfo("Solo button = " + solo->gameObject().name());
      }
    }
  }
  for (std::size_t i = 0; i < holder->childCount(); ++i) {
    if (!inPlay(holder->child(i))) continue;
    auto* solo = holder->child(i)->getComponentInChildren<SoloButton>();
    plat::logInfo("Channel " + std::to_string(i) + " is " + ((solo && solo->pressed) ? "True" : "False"));
  }
}

void SoloButtonPortrait::start() {
  if (!mixerHolder)
    if (plat::GameObject* strip = gameObject().parent()) mixerHolder = strip->parent();
}

void SoloButtonPortrait::onCloned(const plat::CloneMap& map) { mixerHolder = map.remap(mixerHolder); }

void SoloButtonPortrait::PressSoloButton() {
  plat::GameObject* holder = mixerHolder.get();
  if (!holder) {
    plat::logError("SoloButtonPortrait: no strip container");
    return;
  }
  // Finds a strip's solo button by position, child 1, and gives null when the child or its
  // component is absent.
  auto soloOf = [](plat::GameObject* strip) -> SoloButtonPortrait* {
    plat::GameObject* button = strip ? strip->child(1) : nullptr;
    return button ? button->getComponent<SoloButtonPortrait>() : nullptr;
  };
  pressed = !pressed;
  if (!pressed) {
    setSprite(getComponent<plat::Image>(), offSprite);
    for (std::size_t i = 0; i < holder->childCount(); ++i) {
      plat::GameObject* strip = holder->child(i);
      if (!inPlay(strip)) continue;
      if (SetVolume* fader = faderOf(strip)) fader->MuteChannelToggle(false);
      if (auto* solo = soloOf(strip)) solo->pressed = false;
    }
    return;
  }
  setSprite(getComponent<plat::Image>(), onSprite);
  plat::GameObject* own = gameObject().parent();
  if (SetVolume* fader = faderOf(own)) fader->MuteChannelToggle(false);
  if (own) plat::logInfo("solo: " + own->name());
  for (std::size_t i = 0; i < holder->childCount(); ++i) {
    plat::GameObject* strip = holder->child(i);
    if (strip == own || !inPlay(strip)) continue;
    if (SetVolume* fader = faderOf(strip)) fader->MuteChannelToggle(true);
    if (auto* solo = soloOf(strip)) {
      setSprite(solo->getComponent<plat::Image>(), offSprite);
      solo->pressed = false;
    }
  }
}

// ---- LevelMeter

void LevelMeter::Init(plat::AudioSource* source, int faderIndex) {
  // A null source is logged but accepted; update then skips measuring and the meter stays at the
  // level it has.
  src = source;
  if (!src) plat::logError("LevelMeter - There was no src set");
  index = faderIndex;
  if (index == -1) setEnabled(false);
  if (plat::Image* m = mask.get()) m->fillAmount = 0.0f;
  // At least one sample is kept, so the mean in update never divides by zero.
  std::size_t n = static_cast<std::size_t>(std::max(sampleCount, 1));
  left_.assign(n, 0.0f);
  right_.assign(n, 0.0f);
  sum_.assign(n, 0.0f);
}

void LevelMeter::onCloned(const plat::CloneMap& map) {
  mask = map.remap(mask);
  slider = map.remap(slider);
}

void LevelMeter::update() {
  timer_ += plat::Engine::instance().deltaTime();
  // Measuring happens once per updatePeriod, but the fill below is set on every update, so fader
  // moves and mutes show without waiting for the next measurement.
  if (timer_ >= updatePeriod && src && !left_.empty()) {
    int n = static_cast<int>(left_.size());
    if (src->getOutputData(left_.data(), n, 0) && src->getOutputData(right_.data(), n, 1)) {
      double total = 0.0;
      for (int i = 0; i < n; ++i) {
        // Both channels are averaged to mono first, so opposite signals such as 0.5 and -0.5
        // cancel and read as silence.
        sum_[i] = (left_[i] + right_[i]) / 2.0f;
        total += static_cast<double>(sum_[i]) * sum_[i];
      }
      rmsValue = static_cast<float>(std::sqrt(total / n));
      // The reference is 0.1, so an RMS of 0.1 is 0 dB and 1.0 is 20 dB. Silence gives minus
      // infinity, which the clamp below turns into an empty meter.
      dbValue = 20.0f * std::log10(rmsValue / 0.1f);
    }
    timer_ = 0.0f;
  }

  // With the default range, 0 dB gives 80 / 96.91, a fill of about 0.83. The clamp lets NaN
  // through, hence the test after it.
  float ratio = std::clamp((dbValue - minDb) / (maxDb - minDb), 0.0f, 1.0f);
  if (std::isnan(ratio)) ratio = 0.0f;

  float factor = 1.0f;
  if (mixer) {
    float level = 0.0f;
    // Decibels become a linear factor: -20 dB scales the fill by 0.1. If the parameter cannot be
    // read the factor stays 1 and the unscaled level is shown.
    if (mixer->getFloat(MixerScheme::Param("UserVol ", index), level)) factor = std::pow(10.0f, level / 20.0f);
  } else if (!mixerMissingLogged_) {
    mixerMissingLogged_ = true;
    plat::logError("LevelMeter: no mixer for strip " + std::to_string(index));
  }
  if (plat::Image* m = mask.get()) m->fillAmount = factor * ratio;
}
