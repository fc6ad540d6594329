/*
 * Shows an enlarged pan, delay or reverb dial in a channel's zoom window and keeps it in step with
 * the small knob on the strip. A dial opens in two ways: through OpenRightPanelZoomWindow for the
 * selected strip, and through openFor when KnobStatus flags an effect of a channel. KnobStatus
 * also holds the values, by channel and effect name; the managers' updates bring the dial to them,
 * or the strip's knob while the dial is dragged. A dial stays tied to the channel it was opened
 * for. clearZoomWindow has to run before a window is filled again.
 */
#include "console/right_panel.h"

#include <algorithm>
#include <cmath>

#include "console/channel_strip.h"
#include "console/console_host.h"
#include "console/console_ui.h"
#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/log.h"

namespace {

// These strings are also the KnobStatus keys and the names StripKnob knows, so the spellings have
// to agree. Another index gives nullptr, at which the callers stop.
const char* effectKey(int index) {
  switch (index) {
    case RightPanelUIManager::kPan: return "pan";
    case RightPanelUIManager::kDelay: return "delay";
    case RightPanelUIManager::kReverb: return "reverb";
    default: return nullptr;
  }
}

plat::GameObject* fillSpace(plat::GameObject* k) {
  cui::stretch(k);
  return k;
}

// The window's label circle with the names of the presets a knob of tier t reaches.
void showPresetLabels(ZoomWindow& w, const std::array<std::string, 5>& names, int t) {
  // Tier 2 asks for 3 labels and then shows numbers 0, 1 and 2.
  if (auto* circle = w.labelCircle.get()) {
    circle->Init({names.begin(), names.end()}, t + 1);
    circle->HideAllLabels();
    for (int i = 0; i <= t; ++i) circle->ShowLabel(i);
  }
}

std::string stripName(plat::GameObject* strip) {
  auto* meta = strip ? strip->getComponent<ChannelStripMetaData>() : nullptr;
  return meta ? meta->channelName : std::string();
}

plat::AudioSource* stripSource(plat::GameObject* strip) {
  auto* meta = strip ? strip->getComponent<ChannelStripMetaData>() : nullptr;
  return meta ? meta->src : nullptr;
}

void setText(const plat::Ref<plat::Text>& t, const std::string& s) {
  if (plat::Text* text = t.get()) text->text = s;
}

bool isDragged(plat::GameObject* knob) {
  auto* d = knob ? knob->getComponent<DragKnob>() : nullptr;
  return d && d->beingDragged;
}

float stored(int ch, const std::string& key) {
  KnobStatus* store = KnobStatus::instance.get();
  return store ? store->GetKnobVal(ch, key) : 0.0f;
}

}  // namespace

// ---- Look-ups

namespace ConsoleLookup {

// The result is -1 for no strip or for an object that is not one. That matches no channel, so the
// callers' range checks and comparisons reject it.
int ChannelOf(const plat::GameObject* strip) {
  auto* meta = strip ? strip->getComponent<ChannelStripMetaData>() : nullptr;
  return meta ? meta->index : -1;
}

// Searches the strips that exist now and passes over one already marked destroyed, which the
// search may still return.
plat::GameObject* StripOfChannel(int channel) {
  for (auto* meta : plat::findObjectsOfType<ChannelStripMetaData>())
    if (meta->index == channel && !meta->gameObject().destroyed()) return &meta->gameObject();
  return nullptr;
}

Knob* StripKnob(plat::GameObject* strip, const std::string& effect) {
  if (!strip) return nullptr;
  if (effect == "pan") return strip->getComponentInChildren<PanKnob>();
  if (effect == "delay") return strip->getComponentInChildren<DelayKnob>();
  if (effect == "reverb") return strip->getComponentInChildren<ReverbKnob>();
  return nullptr;
}

}  // namespace ConsoleLookup

// ---- RightPanelUIManager

void RightPanelUIManager::onCloned(const plat::CloneMap& map) {
  // References copied with the object would go on naming the original's parts; these go through
  // the map so that the clone works on its own.
  channelName = map.remap(channelName);
  selectedChannel = map.remap(selectedChannel);
  for (auto& s : selectedChannels) s = map.remap(s);
  for (auto& b : channelButtons) b = map.remap(b);
  createdKnob = map.remap(createdKnob);
  createdKnobStrip = map.remap(createdKnobStrip);
}

void RightPanelUIManager::awake() {
  if (!Instance) Instance = this;
}

void RightPanelUIManager::onDestroy() {
  if (Instance.raw() == this) Instance.reset();
}

void RightPanelUIManager::start() {
  // Shows the song's name for channel 0 at once, as defaultStrip writes the strip's own name only
  // after a second.
  if (CurrentGame::gameType == "ProMixMode")
    if (ConsoleHost* host = ConsoleHost::current()) {
      std::string first = host->channelDisplayName(0);
      if (!first.empty()) setText(channelName, first);
    }
  startRoutine(defaultStrip());
}

plat::Routine RightPanelUIManager::defaultStrip() {
  co_await plat::waitSeconds(1.0);
  if (selectedChannel) co_return;
  plat::GameObject* row = plat::GameObject::find("Mixer");
  plat::GameObject* first = row ? row->child(0) : nullptr;
  // An empty row or a first child that is no strip leaves nothing selected, and the effect buttons
  // then only log a warning.
  if (!first || !first->getComponent<ChannelStripMetaData>()) co_return;
  selectedChannel = first;
  // The panel shows which strip its buttons act on.
  setText(channelName, stripName(first));
}

int RightPanelUIManager::selectedChannelIndex() const { return ConsoleLookup::ChannelOf(selectedChannel.get()); }

void RightPanelUIManager::AddToSelectedChannels(plat::GameObject* strip) {
  if (!strip) return;
  auto highlight = [](plat::GameObject* s, bool on) {
    if (auto* meta = s ? s->getComponent<ChannelStripMetaData>() : nullptr) meta->SetFaderHighlightActive(on);
  };
  selectedChannels.emplace_back(strip);
  highlight(strip, true);
  selectedChannel = strip;
  setText(channelName, stripName(strip));
  if (selectedChannels.size() > 1) {
    highlight(selectedChannels.front().get(), false);
    selectedChannels.erase(selectedChannels.begin());
    selectedChannels.front() = strip;
    // When the same strip is added again, the front entry was that strip and has just lost its
    // highlight, so it is switched on once more.
    highlight(strip, true);
  }
  // Only the newest stays selected.
  selectedChannels.resize(1);
  selectedChannels.front() = strip;
}

// Only the list is emptied; selectedChannel stays, so the effect buttons go on acting on the last
// strip.
void RightPanelUIManager::ClearSelectedChannels() { selectedChannels.clear(); }

void RightPanelUIManager::UpdateRightPanelActiveStem(const std::string& name) { setText(channelName, name); }

plat::Routine RightPanelUIManager::Wait() { co_await plat::waitSeconds(0.5); }

void RightPanelUIManager::OpenRightPanelZoomWindow(int e) {
  plat::GameObject* strip = selectedChannel.get();
  int ch = ConsoleLookup::ChannelOf(strip);
  // Before a strip is selected (the first second, an empty row) there is nothing to act on.
  if (!strip || ch < 0 || ch >= GameConstants::MAX_CHANNEL_STRIPS) {
    plat::logWarning("RIGHT PANEL UI MANAGER: no channel strip is selected; the effect button is ignored");
    return;
  }
  selectedEffectButtonIndex = e;
  plat::logInfo("RIGHT PANEL UI MANAGER " + gameObject().name());
  plat::logInfo("channel ID = " + std::to_string(ch));
  ZoomWindowManager* zoom = ZoomWindowManager::instance.get();
  ZoomWindow* w = zoom ? zoom->zoomWindows[static_cast<std::size_t>(ch)].get() : nullptr;
  EQWindowManager* eq = EQWindowManager::instance.get();

  // A press on any effect button closes an open window, even when the button is for another
  // effect; a second press then opens that one.
  if (w && w->isSelected) {
    selectedEffectButtonIndex = kNone;
    w->isSelected = false;
    plat::logInfo("Closing Window!");
    w->gameObject().setActive(false);
    zoom->clearZoomWindow(w);
    // While this record names the effect, CheckIfZoomWindowIsNeeded takes the dial for open and
    // would not open it again.
    zoom->knobOnEachWindow[static_cast<std::size_t>(ch)].clear();
    zoom->currKnobs[static_cast<std::size_t>(ch)].reset();
    isRightPanelZoomOpen = false;
    if (e == kEQ && eq) {
      eq->CloseEQWindow();
      eqOpen = false;
    }
    return;
  }

  plat::logInfo("zoomWindow = " + (w ? w->gameObject().name() : std::string("none")));
  plat::logInfo("ZoomWindowActivated");
  if (e == kEQ) {
    if (!eq) return;
    // From the window's real state: it may have been closed with its own button.
    if (eq->isOpen()) {
      eq->CloseEQWindow();
      eqOpen = false;
    } else if (Upgrades::eqTier > 0) {
      // Like the other effects: no window without the effect (it would hold no knobs).
      eq->OpenEQWindow(ch);
      eqOpen = true;
    }
    return;
  }

  const char* key = effectKey(e);
  if (!key || !w || !zoom) return;
  int t = e == kPan ? Upgrades::panTier : e == kDelay ? Upgrades::delayTier : Upgrades::reverbTier;
  t = std::clamp(t, 0, Upgrades::kMaxTier);
  if (t <= 0) return;
  EffectTierPrefabAccessor* tiers = zoom->effectTiers.get();
  if (!tiers) return;

  w->gameObject().setActive(true);
  w->isSelected = true;
  isRightPanelZoomOpen = true;
  // Removes a dial left from before and resets the label circle, which showPresetLabels below
  // relies on.
  zoom->clearZoomWindow(w);
  plat::GameObject* k = nullptr;
  if (e == kPan) {
    // With no template or no space k stays null: the window opens with its title but without a
    // dial.
    if (plat::GameObject* tmpl = tiers->panTemplate(t); tmpl && w->panKnobSpace)
      k = fillSpace(plat::GameObject::instantiate(*tmpl, w->panKnobSpace.get()));
    setText(w->effectName, "PAN");
    if (auto* knob = k ? k->getComponent<PanKnob>() : nullptr) {
      knob->src = stripSource(strip);
      knob->attached = knob->src != nullptr;
      knob->SetRoundedPos(0.5f);
    }
  } else if (e == kDelay) {
    if (plat::GameObject* tmpl = tiers->delayTemplate(t); tmpl && w->reverbDelaySpace)
      k = fillSpace(plat::GameObject::instantiate(*tmpl, w->reverbDelaySpace.get()));
    setText(w->effectName, "DELAY");
    showPresetLabels(*w, GameConstants::DELAY_PRESET_NAMES, t);
    // Mixer groups count from 1, so channel 2 takes group 3.
    if (auto* knob = k ? k->getComponent<DelayKnob>() : nullptr) knob->AttachUserMixerGroup(ch + 1);
  } else {
    if (plat::GameObject* tmpl = tiers->reverbTemplate(t); tmpl && w->reverbDelaySpace)
      k = fillSpace(plat::GameObject::instantiate(*tmpl, w->reverbDelaySpace.get()));
    setText(w->effectName, "REVERB");
    showPresetLabels(*w, GameConstants::REVERB_PRESET_NAMES, t);
    if (auto* knob = k ? k->getComponent<ReverbKnob>() : nullptr) knob->AttachSource(stripSource(strip));
  }
  createdKnob = k;
  createdKnobChannel = ch;
  createdKnobStrip = strip;
  setText(w->channelName, stripName(strip));
  // Tells CheckIfZoomWindowIsNeeded that this effect's dial is open, so it does not build a second
  // one.
  zoom->knobOnEachWindow[static_cast<std::size_t>(ch)] = key;
  if (!k) return;
  // isDragged reads this component; without it the dial would be set back to the stored value
  // while it is being turned.
  k->addComponent<DragKnob>();
  k->addComponentWith<KnobStatusListener>([&](KnobStatusListener& l) { l.Init(ch, key); });
  if (auto* knob = k->getComponent<Knob>()) knob->SetRoundedPos(stored(ch, key));
}

void RightPanelUIManager::update() { UpdateZoomKnobs(); }

// The stored value leads. While the dial is dragged the strip's knob takes it; otherwise the dial
// does, so a turn on the strip shows up in the window.
void RightPanelUIManager::UpdateZoomKnobs() {
  plat::GameObject* k = createdKnob.get();
  if (!selectedChannel || !k || k->destroyed()) return;
  const char* key = effectKey(selectedEffectButtonIndex);
  if (!key) return;
  // The knob belongs to the channel it was opened for, not to whichever strip is selected.
  int ch = createdKnobChannel;
  if (ch < 0) return;
  float value = stored(ch, key);
  if (isDragged(k)) {
    if (Knob* own = ConsoleLookup::StripKnob(createdKnobStrip.get(), key)) own->SyncTo(value);
    return;
  }
  Knob* knob = k->getComponent<Knob>();
  if (!knob || knob->unroundedPos == value) return;
  if (selectedEffectButtonIndex == kReverb) plat::logInfo("resetting reverb");
  knob->SyncTo(value);
}

// ---- Zoom windows

void ZoomWindowLabelCircle::onCloned(const plat::CloneMap& map) {
  for (auto& l : labels) l = map.remap(l);
  for (auto& l : filteredLabels) l = map.remap(l);
}

// The filtered lists are added to, not replaced, so UnInit must have run since the last Init;
// clearZoomWindow sees to that before a window is filled.
void ZoomWindowLabelCircle::Init(const std::vector<std::string>& texts, int count) {
  labelText = texts;
  numLabels = count;
  filterLabelsAndText();
  fillInLabelText();
}

void ZoomWindowLabelCircle::UnInit() {
  numLabels = 0;
  labelText.assign(5, std::string());
  filteredLabels.clear();
  filteredLabelText.clear();
  HideAllLabels();
}

void ZoomWindowLabelCircle::HideAllLabels() {
  for (auto& l : labels)
    if (plat::GameObject* g = l.get()) g->setActive(false);
}

// k counts the labels in use, not the five places: with 3 labels, k = 1 is labels[2].
void ZoomWindowLabelCircle::ShowLabel(int k) {
  if (k < 0 || k >= static_cast<int>(filteredLabels.size())) return;
  if (plat::GameObject* g = filteredLabels[static_cast<std::size_t>(k)].get()) g->setActive(true);
}

void ZoomWindowLabelCircle::filterLabelsAndText() {
  // The places on the circle by label count. Both ends are in each filled row, so the first and
  // last presets sit at the ends of the dial. A count outside 2..5 gives no labels.
  static const std::vector<int> slots[6] = {{}, {}, {0, 4}, {0, 2, 4}, {0, 1, 3, 4}, {0, 1, 2, 3, 4}};
  const std::vector<int>& use = (numLabels >= 2 && numLabels <= 5) ? slots[numLabels] : slots[0];
  for (std::size_t i = 0; i < use.size(); ++i) {
    filteredLabels.push_back(labels[static_cast<std::size_t>(use[i])]);
    filteredLabelText.push_back(i < labelText.size() ? labelText[i] : std::string());
  }
}

void ZoomWindowLabelCircle::fillInLabelText() {
  const std::size_t n = filteredLabels.size();
  for (std::size_t i = 0; i < n; ++i) {
    plat::GameObject* g = filteredLabels[i].get();
    if (!g) continue;
    if (auto* t = g->getComponentInChildren<plat::Text>(true)) t->text = filteredLabelText[i];
    // Each label stands at its notch on the dial's travel.
    if (n > 1) {
      float p = static_cast<float>(i) / static_cast<float>(n - 1);
      // Runs from half the range left of the top to half the range right of it; the 90 added below
      // makes 0 degrees point up. With 3 labels the middle one has p = 0.5 and deg = 0 and stands
      // at (0, radius).
      float deg = GameConstants::KNOB_RANGE_IN_DEGREES / 2.0f - GameConstants::KNOB_RANGE_IN_DEGREES * p;
      float rad = (deg + 90.0f) * 3.14159265f / 180.0f;
      // A little narrower than tall, so the labels at the sides stay in the window.
      plat::rectTransformOf(*g).anchoredPosition = {radius * 0.88f * std::cos(rad), radius * std::sin(rad)};
    }
  }
}

void ZoomWindow::onCloned(const plat::CloneMap& map) {
  panKnobSpace = map.remap(panKnobSpace);
  reverbDelaySpace = map.remap(reverbDelaySpace);
  labelCircle = map.remap(labelCircle);
  channelName = map.remap(channelName);
  effectName = map.remap(effectName);
}

void ZoomWindow::DeselectWindow() {
  // The window is not closed here: UpdateZoomWindows finds it active but not selected, and then
  // empties and hides it. The list call below also blanks the dial records of all channels and
  // hides another window that was listed.
  isSelected = false;
  if (ZoomWindowManager* zoom = ZoomWindowManager::instance.get()) {
    zoom->UpdateActiveWindowsList(this);
    zoom->activeWindows.clear();
  }
}

void ZoomWindowManager::onCloned(const plat::CloneMap& map) {
  for (auto& w : zoomWindows) w = map.remap(w);
  effectTiers = map.remap(effectTiers);
  for (auto& k : currKnobs) k = map.remap(k);
  createdKnob = map.remap(createdKnob);
  for (auto& w : activeWindows) w = map.remap(w);
  createdKnobStrip = map.remap(createdKnobStrip);
}

void ZoomWindowManager::update() {
  // Opening comes first, so a window opened in this frame is already selected when
  // UpdateZoomWindows decides what to hide.
  CheckIfZoomWindowIsNeeded();
  UpdateZoomWindows();
}

void ZoomWindowManager::clearZoomWindow(ZoomWindow* w) {
  if (!w) return;
  auto clearChildren = [](plat::GameObject* space) {
    if (!space) return;
    // Destruction waits for the end of the frame, so the child list keeps its length while the
    // loop runs.
    for (std::size_t i = 0; i < space->childCount(); ++i) {
      plat::GameObject* c = space->child(i);
      // Gone from view at once; destroyed at the end of the frame.
      c->setActive(false);
      plat::GameObject::destroy(c);
    }
  };
  clearChildren(w->reverbDelaySpace.get());
  clearChildren(w->panKnobSpace.get());
  if (auto* circle = w->labelCircle.get()) circle->UnInit();
}

// At most one window is listed afterwards. w may be the listed one already; it is then hidden,
// loses isSelected and is shown again.
void ZoomWindowManager::UpdateActiveWindowsList(ZoomWindow* w) {
  for (auto& k : knobOnEachWindow) k.clear();
  for (auto& k : currKnobs) k.reset();
  if (activeWindows.empty()) {
    activeWindows.emplace_back(w);
    return;
  }
  if (ZoomWindow* old = activeWindows.front().get()) {
    old->gameObject().setActive(false);
    old->isSelected = false;
  }
  activeWindows.clear();
  activeWindows.emplace_back(w);
  if (w) w->gameObject().setActive(true);
}

void ZoomWindowManager::CheckIfZoomWindowIsNeeded() {
  KnobStatus* store = KnobStatus::instance.get();
  if (!store) return;
  // The order is the priority: when several effects of a channel are flagged, only the first of
  // them is handled.
  static const char* kEffects[] = {"reverb", "delay", "pan"};
  for (int ch = 0; ch < GameConstants::MAX_CHANNEL_STRIPS; ++ch) {
    for (const char* effect : kEffects) {
      if (!store->GetKnobBool(ch, effect)) continue;
      // Its dial is already open; opening it again in each frame would destroy the dial in use.
      if (knobOnEachWindow[static_cast<std::size_t>(ch)] == effect) break;
      openFor(ch, effect);
      break;
    }
  }
}

void ZoomWindowManager::openFor(int ch, const std::string& effect) {
  ZoomWindow* w = zoomWindows[static_cast<std::size_t>(ch)].get();
  EffectTierPrefabAccessor* tiers = effectTiers.get();
  if (!w || !tiers) return;
  currChannel = ch;
  someKnobDragged = true;
  clearZoomWindow(w);
  w->gameObject().setActive(true);
  UpdateActiveWindowsList(w);
  // Set after UpdateActiveWindowsList, which clears the flag when w was the listed window. Without
  // it UpdateZoomWindows would hide the window again.
  w->isSelected = true;

  // The strip being touched: the panel's selection, which the press has just made.
  RightPanelUIManager* panel = RightPanelUIManager::Instance.get();
  plat::GameObject* strip = panel ? panel->selectedChannel.get() : nullptr;
  // Without a panel or a selection ChannelOf gives -1, so the strip is then looked up by its
  // channel.
  if (ConsoleLookup::ChannelOf(strip) != ch) strip = ConsoleLookup::StripOfChannel(ch);

  plat::GameObject* k = nullptr;
  if (effect == "reverb") {
    // The lowest tier is 1 here: a flagged effect gets a dial even at tier 0, where the panel's
    // button opens nothing.
    int t = std::clamp(Upgrades::reverbTier, 1, Upgrades::kMaxTier);
    if (plat::GameObject* tmpl = tiers->reverbTemplate(t); tmpl && w->reverbDelaySpace)
      k = fillSpace(plat::GameObject::instantiate(*tmpl, w->reverbDelaySpace.get()));
    setText(w->effectName, "REVERB");
    showPresetLabels(*w, GameConstants::REVERB_PRESET_NAMES, t);
    plat::logInfo("Created reverb knob on zoom window");
    if (auto* knob = k ? k->getComponent<ReverbKnob>() : nullptr) knob->AttachSource(stripSource(strip));
  } else if (effect == "delay") {
    int t = std::clamp(Upgrades::delayTier, 1, Upgrades::kMaxTier);
    if (plat::GameObject* tmpl = tiers->delayTemplate(t); tmpl && w->reverbDelaySpace)
      k = fillSpace(plat::GameObject::instantiate(*tmpl, w->reverbDelaySpace.get()));
    currKnobs[static_cast<std::size_t>(ch)] = k;
    setText(w->effectName, "DELAY");
    showPresetLabels(*w, GameConstants::DELAY_PRESET_NAMES, t);
  } else {
    int t = std::clamp(Upgrades::panTier, 1, Upgrades::kMaxTier);
    if (plat::GameObject* tmpl = tiers->panTemplate(t); tmpl && w->panKnobSpace)
      k = fillSpace(plat::GameObject::instantiate(*tmpl, w->panKnobSpace.get()));
    currKnobs[static_cast<std::size_t>(ch)] = k;
    setText(w->effectName, "PAN");
  }
  createdKnob = k;
  createdKnobEffectName = effect;
  createdKnobChannel = ch;
  createdKnobStrip = strip;
  setText(w->channelName, stripName(strip));
  // Written after UpdateActiveWindowsList has blanked the records, and even when no dial could be
  // made, so that the next frame does not open the same window again.
  knobOnEachWindow[static_cast<std::size_t>(ch)] = effect;
  if (!k) return;
  k->addComponent<DragKnob>();
  k->addComponentWith<KnobStatusListener>([&](KnobStatusListener& l) { l.Init(ch, effect); });
  if (auto* knob = k->getComponent<Knob>()) knob->SetRoundedPos(stored(ch, effect));
}

void ZoomWindowManager::UpdateZoomWindows() {
  RightPanelUIManager* panel = RightPanelUIManager::Instance.get();
  if (!panel || !panel->selectedChannel) return;
  for (int i = 0; i < GameConstants::MAX_CHANNEL_STRIPS; ++i) {
    ZoomWindow* w = zoomWindows[static_cast<std::size_t>(i)].get();
    if (!w) continue;
    // isSelected decides and the window object follows. A window that has lost it is emptied
    // together with its record, so a later flag can open it again.
    if (w->isSelected) {
      if (!w->gameObject().activeSelf()) w->gameObject().setActive(true);
    } else if (w->gameObject().activeSelf()) {
      clearZoomWindow(w);
      knobOnEachWindow[static_cast<std::size_t>(i)].clear();
      currKnobs[static_cast<std::size_t>(i)].reset();
      w->gameObject().setActive(false);
    }
  }
  plat::GameObject* k = createdKnob.get();
  if (!k || k->destroyed() || createdKnobChannel < 0) return;
  const std::string& effect = createdKnobEffectName;
  if (effect != "pan" && effect != "delay" && effect != "reverb") return;
  // The knob's own channel, whichever strip the panel has selected since.
  int ch = createdKnobChannel;
  float value = stored(ch, effect);
  if (isDragged(k)) {
    Knob* own = ConsoleLookup::StripKnob(createdKnobStrip.get(), effect);
    // Unlike in UpdateZoomKnobs, the strip's knob is touched only when it differs, which also
    // keeps the log lines to real changes.
    if (own && own->unroundedPos != value) {
      plat::logInfo("selected channel is: " + stripName(createdKnobStrip.get()));
      if (effect == "reverb") plat::logInfo("udpdating reverb knob on channel strip");
      own->SyncTo(value);
    }
    return;
  }
  Knob* knob = k->getComponent<Knob>();
  if (!knob || knob->unroundedPos == value) return;
  if (effect == "reverb") plat::logInfo("setting reverb");
  knob->SyncTo(value);
}

// Looks upwards for the strip, so this can sit on a control inside it; without a panel or a strip
// nothing is selected.
void AddToRightPanelSelectedChannels::AddToRightPanelList() {
  RightPanelUIManager* panel = RightPanelUIManager::Instance.get();
  if (!panel) return;
  if (auto* meta = gameObject().getComponentInParent<ChannelStripMetaData>())
    panel->AddToSelectedChannels(&meta->gameObject());
}
