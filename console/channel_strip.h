#pragma once
// A channel strip of the console and the small components around it: the strip's own
// metadata, the slide-in of a new strip, enlarging one strip over the console, the
// fader's value bubble and dB read-out, and the console's skin step.
//
// A strip is a copy of the strip template. Below its root it holds "Vertical Layout Group"
// with, from the top, "Title Area" (name and expand button), the reverb-delay section, the
// pan-EQ section and "Volume Panel"/"Panel Contents" with "Fader Area" and "Level Meter and
// Solo Area"; the skin step finds its images by those names.
#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace plat {
class AudioSource;
}
class ExpandChannelStripButton;
class ShrinkChannelStripButton;
class LevelMeter;

class ChannelStripMetaData : public plat::Cloneable<ChannelStripMetaData> {
 public:
  int index = 0;
  plat::AudioSource* src = nullptr;  // the player's source of this channel
  std::string channelName;
  plat::Ref<ExpandChannelStripButton> expandButton;
  plat::Ref<ShrinkChannelStripButton> shrinkButton;
  plat::Ref<LevelMeter> levelMeter;
  plat::Ref<plat::GameObject> shrinkPanel;
  plat::Ref<plat::GameObject> reverbDelayOutline, panEQOutline, volumeOutline;
  plat::Ref<plat::Image> volumeSliderHandle;
  plat::Ref<plat::Slider> volumeSlider;
  plat::Ref<plat::GameObject> titleArea;
  plat::Ref<plat::Text> titleBox;
  plat::Ref<plat::Text> shrinkPanelText;
  plat::Ref<plat::GameObject> soloButton;
  plat::Ref<plat::GameObject> faderHighlight;  // may be absent

  void Init(int stripIndex, plat::AudioSource* source, std::string name);
  void InitLevelMeter(int stripIndex);
  void SetOutlineActive(bool on);
  void SetFaderHighlightActive(bool on);
  void SetTitleAreaActive(bool on);
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void onDestroy() override;
};

// On the strip row ("Mixer"): one strip at a time is enlarged over the console on the
// expand layer, with an empty placeholder keeping its place in the row.
class ExpandChannelStripManager : public plat::Cloneable<ExpandChannelStripManager> {
 public:
  static inline plat::Ref<ExpandChannelStripManager> instance;

  float scaleFactor = 1.25f;
  plat::Ref<plat::GameObject> channelStripSpacePrefab;
  plat::Ref<plat::GameObject> expandLayer;
  plat::Ref<plat::GameObject> expandedChannelStrip;
  plat::Ref<plat::GameObject> emptySpace;
  plat::Ref<plat::Text> channelTitle;  // not read

  // How far an enlarged strip is raised, in reference units.
  static constexpr float kRaise = 55.0f;

  void ExpandChannelStrip(int channelStripInd);
  void ShrinkChannelStrip(int channelStripInd);
  // Shrinks whichever strip is enlarged; the round engine calls it before it destroys the
  // strips of a question.
  void ShrinkExpandedChannelStrip();
  // A strip that is going away while enlarged: remove its placeholder and the layer.
  void ForgetExpanded(plat::GameObject* strip);
  bool isExpanded() const { return expandedChannelStrip.get() != nullptr; }

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  int expandedIndex_ = -1;
};

class ExpandChannelStripButton : public plat::Cloneable<ExpandChannelStripButton> {
 public:
  int channelStripInd = 0;
  void Init(int ind) { channelStripInd = ind; }
  void ExpandButtonPressed();
};

class ShrinkChannelStripButton : public plat::Cloneable<ShrinkChannelStripButton> {
 public:
  int channelStripInd = 0;
  void Init(int ind) { channelStripInd = ind; }
  void ShrinkButtonPressed();
};

// The background of the expand layer: a tap outside the enlarged strip shrinks it.
class ExpandLayer : public plat::Cloneable<ExpandLayer>, public plat::PointerClickHandler {
 public:
  void EmptySpaceClicked();
  void onPointerClick(plat::PointerEventData& e) override;
};

// Slides a new strip's four sections in from the right, title first, then restores the
// strip's own layout.
class FaderEntry : public plat::Cloneable<FaderEntry> {
 public:
  plat::Ref<plat::GameObject> VerticalLayoutGroup;
  plat::Ref<plat::GameObject> Title, DelayAndVerb, PanAndEq, Fader;
  plat::Ref<plat::GameObject> ElementStart;  // not read
  float xAmount = 0.0f;                      // not read

  static constexpr float kStartX = 3000.0f;
  static constexpr float kMoveSeconds = 0.3f;
  static constexpr float kStagger = 0.05f;

  // Scales an element to full size over 1 s (ease-out cubic), then waits 0.5 s.
  plat::Routine PopIn(plat::GameObject* element);
  bool slidingIn() const { return sliding_; }
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override;

 private:
  plat::Routine slideIn();
  bool sliding_ = false;
};

class FaderPrefabData : public plat::Cloneable<FaderPrefabData> {
 public:
  // The mark of the fader handle; the round engine copies it to keep the player's level.
  plat::Ref<plat::GameObject> handleReference;
  void onCloned(const plat::CloneMap& map) override { handleReference = map.remap(handleReference); }
};

class MixerMetaData : public plat::Cloneable<MixerMetaData> {
 public:
  static inline plat::Ref<MixerMetaData> instance;
  int numChannels = 0;
  plat::Ref<plat::GameObject> mixer;  // the object whose children are the strips
  void onCloned(const plat::CloneMap& map) override { mixer = map.remap(mixer); }

 protected:
  void awake() override { instance = this; }
  void start() override;
};

class PanEQPanelMetaData : public plat::Cloneable<PanEQPanelMetaData> {
 public:
  plat::Ref<plat::GameObject> panKnobSpace;
  plat::Ref<plat::GameObject> eqButtonArea;
  plat::Ref<plat::Image> eqButtonImage;
  void onCloned(const plat::CloneMap& map) override;
};

class ReverbDelayPanelMetaData : public plat::Cloneable<ReverbDelayPanelMetaData> {
 public:
  plat::Ref<plat::GameObject> reverbKnobSpace;
  plat::Ref<plat::GameObject> delayKnobSpace;
  void onCloned(const plat::CloneMap& map) override;
};

// The value bubble over the fader handle.
class visibility : public plat::Cloneable<visibility> {
 public:
  plat::Ref<plat::Image> container;
  plat::Ref<plat::RectTransform> handle;
  plat::Vec3 comp;  // not read
  float compx = 0.125f;
  float compy = 1.3f;
  // Where the bubble sits from the handle, in reference units.
  plat::Vec2 offset{0.0f, 74.0f};

  void objectVisible();
  void objectInvisible();
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void start() override;
  void lateUpdate() override;
};

// On the fader: tells the value bubble and the read-out while the fader is held.
class FaderTouch : public plat::Cloneable<FaderTouch>, public plat::PointerDownHandler, public plat::PointerUpHandler {
 public:
  plat::Event<> onPress;
  plat::Event<> onRelease;
  void onPointerDown(plat::PointerEventData&) override { onPress.invoke(); }
  void onPointerUp(plat::PointerEventData&) override { onRelease.invoke(); }
  void onCloned(const plat::CloneMap& map) override {
    onPress.remap(map);
    onRelease.remap(map);
  }
};

// The fader's level in dB, e.g. "-6.02 dB", "±0.00 dB" at unity and "-∞ dB" at silence.
class changeValue : public plat::Cloneable<changeValue> {
 public:
  plat::Ref<plat::Text> dBValue;
  plat::Ref<plat::GameObject> slider;  // the fader object that carries SetVolume

  static std::string Format(float db);
  void textVisible();
  void textInvisible();
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void start() override;
  void update() override;
};

class EnableCompressionLayer : public plat::Cloneable<EnableCompressionLayer> {
 public:
  plat::Ref<plat::GameObject> compressionLayer;
  bool isEnabled = false;
  void EnableCOmpressionLayer();
  void onCloned(const plat::CloneMap& map) override { compressionLayer = map.remap(compressionLayer); }
};

// Child paths below a strip template of the images a skin replaces.
namespace StripSkinPaths {
inline constexpr const char* kExpandButton = "Vertical Layout Group/Title Area/Expand Channel Strip Button";
inline constexpr const char* kFaderHandle = "Vertical Layout Group/Volume Panel/Panel Contents/Fader Area/Handle Image";
inline constexpr const char* kFaderTrack =
    "Vertical Layout Group/Volume Panel/Panel Contents/Fader Area/Fader/Slider/Background";
inline constexpr const char* kLevelMeterGlass =
    "Vertical Layout Group/Volume Panel/Panel Contents/Level Meter and Solo Area/Level Meter/Glass";
inline constexpr const char* kLevelNotches =
    "Vertical Layout Group/Volume Panel/Panel Contents/Level Meter and Solo Area/Level Meter/Green Light Mask/On Level "
    "Meter Notches (1)";
inline constexpr const char* kVolumePanel = "Vertical Layout Group/Volume Panel";
}  // namespace StripSkinPaths

struct MixingBoardHelper {
  // Dresses the console in the equipped skin pack (AppUtility::SKIN_PACK_BUNDLE): the
  // background, instrument label, left panel and mixing-board panel given, and the strip
  // template's expand button, fader handle and track, meter glass and notches and volume
  // panel, found by their paths below faderPrefab (the other six parameters are not
  // read). Every strip cloned afterwards wears the skin. Nothing without a skin; an image
  // whose sprite the skin lacks keeps its own.
  static void APPLY_SKINS(plat::GameObject* background, plat::GameObject* expandButton, plat::GameObject* faderHandle,
                          plat::GameObject* faderTrack, plat::GameObject* levelMeter, plat::GameObject* levelNotches,
                          plat::GameObject* volumePanel, plat::GameObject* instrumentLabel, plat::GameObject* leftPanel,
                          plat::GameObject* mixingBoardPanel, plat::GameObject* faderPrefab);
  // The skin's sprite of that name on the object's image. False, with the image left as it
  // was, when no skin is equipped, the object has no image or the skin has no such sprite.
  static bool SkinImage(plat::GameObject* obj, const std::string& spriteName);
};
