#pragma once
// The console's rotary knobs: a position 0..1 snapped to notches, shown as the turn of a
// dial and turned by dragging up or down (DRAG_RESISTANCE units of drag for the whole
// travel). Each kind turns its position into one parameter of the player's mix:
//   PanKnob       the strip's user source's stereo pan, 2p - 1
//   ReverbKnob    the user source's reverb preset at the notch index
//   DelayKnob     "UserDelay n" (the notch's note length at the song's tempo, ms) and
//                 "UserDelayWet n"
//   HighpassKnob  "UserHP n" in Hz      LowpassKnob  "UserLP n" in Hz
// A knob that is not attached moves only its visuals. Also here: the drag handler, the
// EQ band slider, the listener that copies a dragged knob into KnobStatus, and the
// component that keeps an object on another.
#include <string>
#include <string_view>

#include "platform/object.h"
#include "platform/ui.h"

namespace plat {
class AudioMixer;
class AudioSource;
}  // namespace plat

// Cut-off of a filter position in Hz, by game type: "ProMixMode" and "FreeMixMode" span
// 5000 Hz (high-pass) and 200..22000 Hz (low-pass), every other type 200 Hz and
// 2000..22000 Hz, so the player's knob and the reference use one mapping.
namespace FilterMapping {
float HighpassHz(float position, std::string_view gameType);
float LowpassHz(float position, std::string_view gameType);
}  // namespace FilterMapping

class Knob : public plat::Cloneable<Knob> {
 public:
  plat::Ref<plat::GameObject> knob;  // the dial that turns
  float min = 0.0f;                  // not read
  float max = 1.0f;                  // not read
  float range = 1.0f;                // the full travel
  float currPosition = 0.0f;         // snapped, 0..range
  float unroundedPos = 0.0f;         // last request before clamping; drags add to it
  int numNotches = 100;

  // Clamps to 0..1 and snaps to the nearest notch (a tie goes to the even notch); the
  // request itself is kept in unroundedPos, so a drag past an end is remembered.
  void SetRoundedPos(float position);
  // SetRoundedPos unless the knob already stands exactly as that request leaves it.
  // Per-frame followers use it so a still knob is not re-applied (and re-logged) each frame.
  void SyncTo(float position);
  float GetCurrPos() const { return currPosition; }
  // 135 - 270 p degrees: +135 at 0, 0 at the centre, -135 at 1.
  float findRotation() const;
  void RotateKnob();
  void DragKnob(float dragAmount);

  void onCloned(const plat::CloneMap& map) override;

 protected:
  // Stores the snapped position and turns the dial; kinds then apply their parameter.
  virtual void SetPos(float position);
};

class PanKnob : public plat::Cloneable<PanKnob, Knob> {
 public:
  plat::Ref<plat::Image> lightsMask;  // radial fill: the lit arc
  plat::Ref<plat::GameObject> leftBlockMask, rightBlockMask;
  plat::Ref<plat::RectTransform> rightOutline, leftOutline;  // the reference marker's halves
  plat::AudioSource* src = nullptr;
  bool attached = false;
  float fillLim = 0.42f;
  float currOutlinePos = 0.5f;
  float outlineRange = 290.0f;

  void AttachSource(plat::AudioSource* source);
  void LightNotches();
  void setPan();
  // Marks the reference position s on the dial.
  void SetOutline(float outlineSetting);
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override;
  void SetPos(float position) override;
};

// The shared part of the reverb and delay knobs: a preset per notch, starting at the first.
class NotchKnob : public Knob {
 public:
  plat::Ref<plat::GameObject> notches;  // not read
  bool attached = false;

  // The notch of the position: 0 .. numNotches - 1.
  int findNotch() const;
  void LightNotch();
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override;
};

class ReverbKnob : public plat::Cloneable<ReverbKnob, NotchKnob> {
 public:
  plat::AudioSource* src = nullptr;

  void AttachSource(plat::AudioSource* source);
  void setReverb();

 protected:
  void SetPos(float position) override;
};

class DelayKnob : public plat::Cloneable<DelayKnob, NotchKnob> {
 public:
  std::string mixerDelay;
  std::string mixerWet;

  // "UserDelay n" and "UserDelayWet n" for n = groupIndex (channel index + 1).
  void AttachUserMixerGroup(int groupIndex);
  void attachMixerDelay(std::string name) { mixerDelay = std::move(name); }
  void attachMixerWet(std::string name) { mixerWet = std::move(name); }
  void setDelay();

 protected:
  void SetPos(float position) override;
};

// The shared part of the two filter knobs.
class FilterKnob : public plat::Cloneable<FilterKnob, Knob> {
 public:
  static constexpr float coloredOutlineFillMin = 0.1f;
  static constexpr float coloredOutlineFillMax = 0.9f;
  static constexpr float coloredOutlineFillRange = 0.8f;
  plat::AudioMixer* mixer = nullptr;
  plat::Ref<plat::Image> coloredOutline;  // radial fill: how much is filtered
  plat::Ref<plat::GameObject> leftBlockMask, rightBlockMask;
  plat::Ref<plat::RectTransform> rightOutline, leftOutline;
  float currOutlinePos = 0.5f;
  float outlineRange = 290.0f;
  std::string mixerLP;  // the parameter written (the high-pass knob uses the same field)
  bool attached = false;

  void attachMixerLP(std::string name) { mixerLP = std::move(name); }
  virtual float calculateFreq() const { return 0.0f; }
  void setCutoffFreq();
  virtual void fillColoredOutline() {}
  void SetOutline(float outlineSetting);
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void SetPos(float position) override;
};

class HighpassKnob : public plat::Cloneable<HighpassKnob, FilterKnob> {
 public:
  // "UserHP n".
  void AttachUserMixerGroup(int groupIndex);
  float calculateFreq() const override;
  void fillColoredOutline() override;

 protected:
  void awake() override;
};

class LowpassKnob : public plat::Cloneable<LowpassKnob, FilterKnob> {
 public:
  // "UserLP n".
  void AttachUserMixerGroup(int groupIndex);
  float calculateFreq() const override;
  void fillColoredOutline() override;

 protected:
  void awake() override;
};

// Turns the knob on the same object by vertical drags, and selects the knob's strip on the
// right panel when pressed. Positions are reference units, so the same drag turns the knob
// as far at every window size.
class DragKnob : public plat::Cloneable<DragKnob>,
                 public plat::DragHandler,
                 public plat::EndDragHandler,
                 public plat::PointerDownHandler,
                 public plat::PointerUpHandler {
 public:
  bool beingDragged = false;

  void onDrag(plat::PointerEventData& e) override;
  void onEndDrag(plat::PointerEventData& e) override;
  void onPointerDown(plat::PointerEventData& e) override;
  void onPointerUp(plat::PointerEventData& e) override;

 protected:
  void onDisable() override;

 private:
  float lastY_ = 0.0f;
};

// The band-gain slider of the EQ window: gain 2^(2v - 1), 0.5 .. 2.
class EQSlider : public plat::Cloneable<EQSlider> {
 public:
  plat::AudioMixer* mixer = nullptr;
  plat::Ref<plat::GameObject> handleReference;
  std::string mixerParam;
  bool attached = false;

  static float GainOf(float sliderValue);
  void AttachMixerParam(std::string paramName);
  void DetatchMixerParam();
  // The slider's value-changed handler.
  void SetParam(float sliderValue);
  void onCloned(const plat::CloneMap& map) override;
};

// Keeps its own object on the handle each frame.
class FollowHandle : public plat::Cloneable<FollowHandle> {
 public:
  plat::Ref<plat::RectTransform> handle;
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void lateUpdate() override;
};

// On a knob: copies its position into KnobStatus while it is dragged, and its drag state
// every frame.
class KnobStatusListener : public plat::Cloneable<KnobStatusListener> {
 public:
  int channelInd = 0;
  std::string effectName;

  void Init(int channel, std::string effect);

 protected:
  void update() override;
};
