/*
 * Turns control positions into dial angles, drawn arcs and audio parameters. A knob request enters
 * through SetRoundedPos, which snaps it and hands the result to the virtual SetPos; each kind's
 * override stores it, turns the dial, redraws and, once attached, writes its parameter to the
 * audio source or the mixer. Attaching does not apply the current position: the parameter follows
 * at the next SetPos. The EQ slider has no notches and writes its gain directly, while
 * KnobStatusListener carries dragged positions to the store.
 */
#include "console/knobs.h"

#include <algorithm>
#include <cmath>

#include "console/channel_strip.h"
#include "console/console_host.h"
#include "console/knob_status.h"
#include "console/right_panel.h"
#include "console/strip_audio.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace {

// An unknown or empty game type counts as neither, so it gets the narrower filter ranges.
bool isProOrFreeMix(std::string_view gameType) { return gameType == "ProMixMode" || gameType == "FreeMixMode"; }

// The notch of a position on a knob of n notches over range.
int notchOf(float position, float range, int n) {
  // Snapped positions are k / (n - 1), while the bins here are range / n wide, so each falls
  // inside bin k: with n = 5, 0.25 / 0.2 = 1.25 gives 1 and 0.75 / 0.2 = 3.75 gives 3. Only the
  // full travel would reach bin n, hence this case.
  if (position == range) return n - 1;
  int k = static_cast<int>(std::floor(position / (range / static_cast<float>(n))));
  return std::clamp(k, 0, n - 1);
}

void turn(const plat::Ref<plat::RectTransform>& part, float degrees) {
  if (plat::RectTransform* rt = part.get()) rt->localRotation = degrees;
}

void show(const plat::Ref<plat::GameObject>& obj, bool on) {
  if (plat::GameObject* g = obj.get()) g->setActive(on);
}

}  // namespace

// ---- Mappings

namespace FilterMapping {

// Half travel gives 2500 Hz in the two wide modes and 100 Hz elsewhere.
float HighpassHz(float p, std::string_view gameType) { return isProOrFreeMix(gameType) ? 5000.0f * p : 200.0f * p; }

// Half travel gives 11100 Hz in the two wide modes and 12000 Hz elsewhere; both ranges end at
// 22000 Hz.
float LowpassHz(float p, std::string_view gameType) {
  return isProOrFreeMix(gameType) ? 200.0f + 21800.0f * p : 2000.0f + 20000.0f * p;
}

}  // namespace FilterMapping

// ---- Knob

void Knob::onCloned(const plat::CloneMap& map) { knob = map.remap(knob); }

void Knob::SetRoundedPos(float position) {
  // One notch would make the divisor numNotches - 1 zero. A refused request leaves the knob as it
  // was.
  if (numNotches < 2) {
    plat::logWarning("Tried to round knob to a notch when there were 1 or less notches");
    return;
  }
  // std::clamp lets NaN through, so it has to be stopped before it reaches the dial, the mix or
  // unroundedPos, where every later drag would add to it.
  if (std::isnan(position)) {
    plat::logError("Knob \"" + gameObject().name() + "\": a position that is not a number was refused");
    return;
  }
  unroundedPos = position;
  float p = std::clamp(position, 0.0f, 1.0f);
  // p / (range / (n - 1)), computed so that an exact half step stays exact.
  float steps = p * static_cast<float>(numNotches - 1) / range;
  // With 5 notches and range 1, 0.6 is 2.4 steps and snaps to notch 2, position 0.5; 0.375 and
  // 0.625 are 1.5 and 2.5 steps and both go to notch 2 as well.
  float k = std::nearbyint(steps);  // the default rounding mode sends halves to even
  // Multiplying before dividing makes the top notch exactly 1 when range is 1, which the equality
  // test in notchOf relies on.
  SetPos(k * range / static_cast<float>(numNotches - 1));
}

// Compares requests, not snapped positions. Repeating the last request after attaching therefore
// applies nothing; call SetRoundedPos for that.
void Knob::SyncTo(float position) {
  if (unroundedPos == position) return;
  SetRoundedPos(position);
}

float Knob::findRotation() const {
  return GameConstants::KNOB_RANGE_IN_DEGREES / 2.0f - GameConstants::KNOB_RANGE_IN_DEGREES * currPosition;
}

// Sets an absolute angle, so repeated calls do not add up.
void Knob::RotateKnob() {
  if (plat::GameObject* dial = knob.get()) plat::rectTransformOf(*dial).localRotation = findRotation();
}

// Adds to the unsnapped request, so slow drags smaller than a notch still accumulate. After a drag
// to 1.3 the dial stays at its end until more than 0.3 has been taken back.
void Knob::DragKnob(float dragAmount) { SetRoundedPos(unroundedPos + dragAmount); }

void Knob::SetPos(float position) {
  currPosition = position;
  RotateKnob();
}

// ---- PanKnob

void PanKnob::onCloned(const plat::CloneMap& map) {
  Knob::onCloned(map);
  lightsMask = map.remap(lightsMask);
  leftBlockMask = map.remap(leftBlockMask);
  rightBlockMask = map.remap(rightBlockMask);
  rightOutline = map.remap(rightOutline);
  leftOutline = map.remap(leftOutline);
}

void PanKnob::awake() {
  // Half travel is a notch only when the count is odd; with 100 notches, 0.5 is 49.5 steps and
  // snaps to 50 / 99, about 0.505.
  SetRoundedPos(0.5f);
  SetOutline(0.5f);
}

// Null detaches. The knob does not own the source, which must stay alive while attached.
void PanKnob::AttachSource(plat::AudioSource* source) {
  src = source;
  attached = source != nullptr;
}

void PanKnob::SetPos(float position) {
  // Comes first because the lights and the pan both read currPosition.
  Knob::SetPos(position);
  LightNotches();
  if (attached) setPan();
}

void PanKnob::setPan() {
  if (src) src->setPanStereo(2.0f * currPosition - 1.0f);
}

void PanKnob::LightNotches() {
  plat::Image* lights = lightsMask.get();
  if (!lights) return;
  // Signed distance from the centre, -1..1 for range 1. Position 0.75 gives 0.5, so 0.5 * 0.42 =
  // 0.21 of the circle is lit clockwise; 0.25 lights the same arc the other way.
  float x = (currPosition - range / 2.0f) * 2.0f;
  lights->type = plat::Image::Type::Filled;
  lights->fillMethod = plat::Image::FillMethod::Radial360;
  lights->fillOrigin = 2;  // the top, where the centre position points
  lights->fillClockwise = x >= 0;
  lights->fillAmount = std::abs(x) * fillLim;
}

// Only one half of the marker is used at a time, and exact centre belongs to the left. With
// outlineRange 290, s = 0.75 turns the right outline to 72.5 degrees and s = 0.25 the left one to
// -72.5.
void PanKnob::SetOutline(float s) {
  currOutlinePos = s;
  if (s > range / 2.0f) {
    show(leftBlockMask, false);
    show(rightBlockMask, true);
    turn(rightOutline, outlineRange - outlineRange * s);
  } else {
    show(leftBlockMask, true);
    show(rightBlockMask, false);
    turn(leftOutline, -outlineRange * s);
  }
}

// ---- NotchKnob

void NotchKnob::onCloned(const plat::CloneMap& map) {
  Knob::onCloned(map);
  notches = map.remap(notches);
}

// Runs the kind's own SetPos, which writes no audio parameter until the knob is attached.
void NotchKnob::awake() { SetRoundedPos(0.0f); }

int NotchKnob::findNotch() const { return notchOf(currPosition, range, numNotches); }

void NotchKnob::LightNotch() { (void)findRotation(); }

// ---- ReverbKnob

void ReverbKnob::AttachSource(plat::AudioSource* source) {
  src = source;
  attached = source != nullptr;
}

void ReverbKnob::SetPos(float position) {
  Knob::SetPos(position);
  LightNotch();
  if (attached) setReverb();
}

void ReverbKnob::setReverb() {
  if (!src) return;
  // Notches beyond the preset table share its last preset.
  int notch = std::clamp(findNotch(), 0, static_cast<int>(GameConstants::REVERB_PRESETS.size()) - 1);
  src->setReverbPreset(GameConstants::REVERB_PRESETS[static_cast<std::size_t>(notch)]);
}

// ---- DelayKnob

void DelayKnob::AttachUserMixerGroup(int groupIndex) {
  mixerDelay = "UserDelay " + std::to_string(groupIndex);
  mixerWet = "UserDelayWet " + std::to_string(groupIndex);
  attached = true;
  // The strip can turn a delay on at any moment, and its first echoes repeat what
  // played just before: the group keeps that history from now on.
  ConsoleHost* host = ConsoleHost::current();
  if (plat::AudioMixer* mixer = host ? host->consoleMixer() : nullptr) mixer->prepareDelay(mixerDelay);
}

void DelayKnob::SetPos(float position) {
  Knob::SetPos(position);
  LightNotch();
  if (attached) setDelay();
}

void DelayKnob::setDelay() {
  ConsoleHost* host = ConsoleHost::current();
  plat::AudioMixer* mixer = host ? host->consoleMixer() : nullptr;
  constexpr std::size_t kPresets = GameConstants::DELAY_PRESETS.size();
  // Starts at zero, so without a host each notch has length 0.
  float lengths[kPresets] = {};
  if (host)
    for (std::size_t k = 0; k < kPresets; ++k) {
      float ms = host->noteLengthMs(GameConstants::DELAY_PRESETS[k]);
      // A song without a usable tempo asks for no delay rather than for an endless one.
      lengths[k] = std::isfinite(ms) && ms > 0.0f ? ms : 0.0f;
    }
  int notch = std::clamp(findNotch(), 0, static_cast<int>(kPresets) - 1);
  plat::logInfo("--------------------------- NOTCH + " + std::to_string(notch));
  // The mixer comes from the host, so passing this check also guarantees the host that
  // delayWetLevel() needs below.
  if (!mixer) return;
  float length = lengths[notch];
  mixer->setFloat(mixerDelay, length);
  plat::logInfo("Setting Delay::" + mixerDelay);
  plat::logInfo("Present No::" + std::to_string(notch));
  plat::logInfo("Setting Delay Value::" + std::to_string(length));
  // The first notch means delay off: its wet level is 0 whatever its length.
  float wet = notch == 0 ? 0.0f : host->delayWetLevel();
  mixer->setFloat(mixerWet, wet);
}

// ---- Filter knobs

void FilterKnob::onCloned(const plat::CloneMap& map) {
  Knob::onCloned(map);
  coloredOutline = map.remap(coloredOutline);
  leftBlockMask = map.remap(leftBlockMask);
  rightBlockMask = map.remap(rightBlockMask);
  rightOutline = map.remap(rightOutline);
  leftOutline = map.remap(leftOutline);
}

// Repeats the two steps of Knob::SetPos instead of calling it, so a change there must be made here
// too. The fill and the cut-off read currPosition and so come after it.
void FilterKnob::SetPos(float position) {
  currPosition = position;
  RotateKnob();
  fillColoredOutline();
  if (attached) setCutoffFreq();
}

// Needs mixer to be set as well as attached; otherwise each move only logs an error.
void FilterKnob::setCutoffFreq() {
  float hz = calculateFreq();
  if (!mixer) {
    plat::logError("Filter knob \"" + gameObject().name() + "\": no mixer to set " + mixerLP + " on");
    return;
  }
  mixer->setFloat(mixerLP, hz);
}

// Moves the marker only; the knob's position and the mixer are left alone.
void FilterKnob::SetOutline(float s) {
  currOutlinePos = s;
  if (s > range / 2.0f) {
    show(leftBlockMask, false);
    show(rightBlockMask, true);
    turn(rightOutline, outlineRange - outlineRange * s);
  } else {
    show(leftBlockMask, true);
    show(rightBlockMask, false);
    turn(leftOutline, -outlineRange * s);
  }
}

// Position 0 is a cut-off of 0 Hz in every game type, so the knob starts with nothing filtered.
void HighpassKnob::awake() { SetRoundedPos(0.0f); }

void HighpassKnob::AttachUserMixerGroup(int groupIndex) {
  mixerLP = "UserHP " + std::to_string(groupIndex);
  attached = true;
}

// Reads the game type on each call, so a change of mode takes effect at the next SetPos.
float HighpassKnob::calculateFreq() const {
  float hz = FilterMapping::HighpassHz(currPosition, CurrentGame::gameType);
  plat::logInfo("currFreq = " + std::to_string(hz));
  return hz;
}

void HighpassKnob::fillColoredOutline() {
  plat::Image* outline = coloredOutline.get();
  if (!outline) return;
  outline->type = plat::Image::Type::Filled;
  outline->fillMethod = plat::Image::FillMethod::Radial360;
  outline->fillOrigin = 0;  // from the bottom, sweeping up the left side like the dial
  outline->fillClockwise = true;
  // The arc grows with the cut-off: 0.1 of the circle at position 0, 0.5 halfway, 0.9 at 1.
  outline->fillAmount = coloredOutlineFillMin + coloredOutlineFillRange * currPosition;
}

// Position 1 is 22000 Hz in every game type, the open end of this filter.
void LowpassKnob::awake() { SetRoundedPos(1.0f); }

void LowpassKnob::AttachUserMixerGroup(int groupIndex) {
  mixerLP = "UserLP " + std::to_string(groupIndex);
  attached = true;
}

float LowpassKnob::calculateFreq() const {
  if (isProOrFreeMix(CurrentGame::gameType)) plat::logInfo("Current Position::" + std::to_string(currPosition));
  float hz = FilterMapping::LowpassHz(currPosition, CurrentGame::gameType);
  plat::logInfo("currFreq = " + std::to_string(hz));
  return hz;
}

void LowpassKnob::fillColoredOutline() {
  plat::Image* outline = coloredOutline.get();
  if (!outline) return;
  outline->type = plat::Image::Type::Filled;
  outline->fillMethod = plat::Image::FillMethod::Radial360;
  outline->fillOrigin = 0;  // from the bottom, sweeping up the right side
  outline->fillClockwise = false;
  // Runs opposite to the high-pass arc, as this knob filters more towards 0: 0.1 of the circle at
  // position 1, 0.9 at 0.
  outline->fillAmount = coloredOutlineFillMax - coloredOutlineFillRange * currPosition;
}

// ---- DragKnob

void DragKnob::onPointerDown(plat::PointerEventData& e) {
  // Set at the press rather than the first movement, so KnobStatusListener already treats the knob
  // as held.
  beingDragged = true;
  lastY_ = e.position.y;
  // A knob without a strip above it still turns but selects nothing.
  if (auto* strip = gameObject().getComponentInParent<ChannelStripMetaData>())
    if (RightPanelUIManager* panel = RightPanelUIManager::Instance.get())
      panel->AddToSelectedChannels(&strip->gameObject());
}

void DragKnob::onDrag(plat::PointerEventData& e) {
  beingDragged = true;
  // Measured from the press, so the movement before the drag threshold counts too.
  float dy = e.position.y - lastY_;
  lastY_ = e.position.y;
  // Upward movement raises the position; only the distance since the last event is added.
  if (Knob* k = getComponent<Knob>()) k->DragKnob(dy / static_cast<float>(GameConstants::DRAG_RESISTANCE));
}

void DragKnob::onEndDrag(plat::PointerEventData&) { beingDragged = false; }

void DragKnob::onPointerUp(plat::PointerEventData&) { beingDragged = false; }

// Without this, a knob disabled while held could still count as dragged when enabled again.
void DragKnob::onDisable() { beingDragged = false; }

// ---- EQSlider

float EQSlider::GainOf(float v) { return std::pow(2.0f, 2.0f * v - 1.0f); }

void EQSlider::onCloned(const plat::CloneMap& map) { handleReference = map.remap(handleReference); }

void EQSlider::AttachMixerParam(std::string paramName) {
  mixerParam = std::move(paramName);
  attached = true;
}

// Leaves the mixer at the last gain written; only the link from the slider is dropped.
void EQSlider::DetatchMixerParam() {
  mixerParam.clear();
  attached = false;
}

void EQSlider::SetParam(float v) {
  float gain = GainOf(v);
  plat::logInfo("Slider value = " + std::to_string(v));
  plat::logInfo("SetParam EQ called; slider value on scale = " + std::to_string(2.0f * v - 1.0f));
  plat::logInfo("gain is: " + std::to_string(gain));
  // A detached slider can be moved without changing the mix.
  if (!attached) return;
  if (!mixer) {
    plat::logError("EQ slider: no mixer to set " + mixerParam + " on");
    return;
  }
  mixer->setFloat(mixerParam, gain);
}

// ---- FollowHandle

void FollowHandle::onCloned(const plat::CloneMap& map) { handle = map.remap(handle); }

void FollowHandle::lateUpdate() {
  plat::RectTransform* target = handle.get();
  if (!target) return;
  plat::RectTransform& own = plat::rectTransformOf(gameObject());
  plat::Vec3 p = target->worldPosition();
  plat::Vec3 now = own.worldPosition();
  // Keeps the object's own z and skips the write when x and y already match.
  if (p.x != now.x || p.y != now.y) own.setWorldPosition({p.x, p.y, now.z});
}

// ---- KnobStatusListener

void KnobStatusListener::Init(int channel, std::string effect) {
  channelInd = channel;
  effectName = std::move(effect);
}

void KnobStatusListener::update() {
  KnobStatus* store = KnobStatus::instance.get();
  if (!store) return;
  auto* drag = getComponent<::DragKnob>();
  bool dragging = drag && drag->beingDragged;
  // An idle knob leaves the stored position alone, so values set by other code survive, unlike
  // with SliderStatusListener. The flag below is written either way, so a release clears it at the
  // next update.
  if (dragging)
    if (auto* k = getComponent<Knob>()) store->SetKnobVal(channelInd, effectName, k->currPosition);
  store->SetKnobBool(channelInd, effectName, dragging);
}
