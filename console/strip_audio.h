#pragma once
// The audio side of a channel strip: the fader's level in the player's mix with its
// mix and solo mutes, the exclusive solo buttons, and the level meter.
//
// The mixer's groups, parameter names and switching levels are in console/mixer_scheme.h.
#include <memory>
#include <string>
#include <vector>

#include "console/mixer_scheme.h"
#include "platform/object.h"

namespace plat {
class AudioMixer;
class AudioSource;
class Image;
class Slider;
struct Sprite;
}  // namespace plat

// The fader component of one strip.
class SetVolume : public plat::Cloneable<SetVolume> {
 public:
  plat::AudioMixer* mixer = nullptr;
  int channel = 1;  // 1-based
  float lastUsedVolume = 0.0f;
  float currentVolume = 0.0f;        // dB the strip asks of "UserVol n"
  float lastUsedSliderValue = 0.0f;  // dB of the fader itself
  bool muteChannel = false;          // silenced by another strip's solo
  bool muteMix = false;              // the reference mix is playing

  // Unmuted at the default fader level.
  void Init();
  // The fader's value-change handler (linear 0..1). A move while muted is kept and
  // applied when the last mute ends.
  void SetLevel(float value);
  void MuteMix();
  void UnmuteMix();
  void MuteChannelToggle(bool mute);
  // The larger of the fader's and the asked level, in dB.
  float GetLevel() const;
  float GetCurrentVolume() const { return currentVolume; }
  float GetLastUsedSliderValue() const { return lastUsedSliderValue; }

 private:
  void write(float db) const;
};

// Exclusive solo over the player's mix: pressing one mutes every other strip of the
// container; pressing it again unmutes them all.
class SoloButton : public plat::Cloneable<SoloButton> {
 public:
  plat::Ref<plat::Image> soloImage;
  std::shared_ptr<plat::Sprite> onSprite;
  std::shared_ptr<plat::Sprite> offSprite;
  plat::Ref<plat::GameObject> mixerHolder;  // the container whose children are the strips
  bool pressed = false;
  plat::Ref<plat::GameObject> channelStrip;  // its own strip

  void PressSoloButton();
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void start() override;
};

// The same for a layout in which the strip is the button's parent, the container the
// strip's parent, and the solo button child 1 of each strip.
class SoloButtonPortrait : public plat::Cloneable<SoloButtonPortrait> {
 public:
  std::shared_ptr<plat::Sprite> onSprite;
  std::shared_ptr<plat::Sprite> offSprite;
  plat::Ref<plat::GameObject> mixerHolder;
  bool pressed = false;

  void PressSoloButton();
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void start() override;
};

// Meters the strip's user source (before the mixer) and scales by the strip's
// current "UserVol n", so a muted strip reads near empty.
class LevelMeter : public plat::Cloneable<LevelMeter> {
 public:
  plat::AudioSource* src = nullptr;
  plat::AudioMixer* mixer = nullptr;
  plat::Ref<plat::Slider> slider;  // not used
  plat::Ref<plat::Image> mask;     // its fill amount is the meter
  int index = -1;

  float updatePeriod = 0.1f;
  int sampleCount = 1024;
  float minDb = -80.0f;
  float maxDb = 16.91f;
  // Fader range values kept on the template; nothing reads them.
  float faderMinDb = -80.0f;
  float faderMaxDb = 0.0f;
  float faderMin = 0.0f;
  float faderMax = 1.0f;

  float rmsValue = 0.0f;
  float dbValue = -80.0f;  // empty until the first measurement

  // Stores the source and the strip index; index -1 disables the meter.
  void Init(plat::AudioSource* source, int faderIndex);
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void update() override;

 private:
  std::vector<float> left_, right_, sum_;
  float timer_ = 0.0f;
  bool mixerMissingLogged_ = false;
};
