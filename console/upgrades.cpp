/*
 * Decides which effects a game offers and at what tier, then builds the matching panels and knobs
 * into each channel strip. The tiers are static and shared by all strips: a reader takes them from
 * the current game, the backend or a random choice, and SetTiers stores them and raises loaded.
 * UpgradesSpawner waits for that flag, sets up the fader, places the panels and then puts the
 * knobs into them, so a strip may be initialised before its tiers are known. Tier 0 means the
 * effect is absent, and its place shows a locked panel or hint. An equipped skin is applied to the
 * pieces as they are placed.
 */
#include "console/upgrades.h"

#include <algorithm>

#include "console/channel_data.h"
#include "console/channel_strip.h"
#include "console/console_ui.h"
#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "frame/account_state.h"
#include "frame/firebase_manager.h"
#include "frame/state.h"
#include "platform/bundle.h"
#include "platform/log.h"

namespace {

// Tier 1 is stored at index 0. Clamping keeps the index inside the four entries, so tier 0 would
// give the first template; callers test for 0 beforehand.
plat::GameObject* templateAt(const std::array<plat::Ref<plat::GameObject>, 4>& list, int t) {
  return list[static_cast<std::size_t>(std::clamp(t, 1, 4) - 1)].get();
}

// A copy of a knob template filling the space it is put in.
plat::GameObject* placeKnob(const plat::GameObject& tmpl, plat::GameObject* space) {
  plat::GameObject* k = plat::GameObject::instantiate(tmpl, space);
  cui::stretch(k);
  return k;
}

// The label of a knob's half of a panel comes up, its locked hint goes.
void revealHalf(plat::GameObject* half) {
  if (!half) return;
  if (plat::GameObject* labelObj = half->child(0)) labelObj->setActive(true);
  if (plat::GameObject* hint = half->findChild("Locked Hint")) hint->setActive(false);
}

// The equipped skin's sprites on a new panel or knob, by the names a skin pack provides.
bool skinned() { return AppUtility::SKIN_PACK_BUNDLE != nullptr; }

void skinPanel(plat::GameObject* panel) {
  if (skinned() && panel) MixingBoardHelper::SkinImage(panel, "pan-eq panel");
}

// The lights have one sprite per tier, so tier 3 takes "pan_grey_tier_3" and "pan_green_tier_3";
// the background and knob sprites are the same for all tiers.
void skinPanKnob(plat::GameObject* k, int t) {
  if (!skinned()) return;
  const std::string tier = std::to_string(t);
  MixingBoardHelper::SkinImage(k->findChild("Background"), "pan_bg");
  MixingBoardHelper::SkinImage(k->findChild("Knob"), "pan_knob");
  MixingBoardHelper::SkinImage(k->findChild("Lights Grey"), "pan_grey_tier_" + tier);
  MixingBoardHelper::SkinImage(k->findChild("Lights Mask/Lights Green"), "pan_green_tier_" + tier);
}

void skinNotchedKnob(plat::GameObject* k, int t) {
  if (!skinned()) return;
  MixingBoardHelper::SkinImage(k->findChild("Knob Background"), "delay_knob_bg");
  MixingBoardHelper::SkinImage(k->findChild("Knob Line"), "knob_line");
  MixingBoardHelper::SkinImage(k->findChild("Notches"), "tier_" + std::to_string(t));
}

void setText(plat::GameObject* obj, const std::string& s) {
  if (!obj) return;
  // The object's own text wins; a text further down is used only when it has none.
  plat::Text* t = obj->getComponent<plat::Text>();
  if (!t) t = obj->getComponentInChildren<plat::Text>(true);
  if (t) t->text = s;
}

}  // namespace

// ---- Upgrades

void Upgrades::awake() {
  instance = this;
  // A function-local static is initialised once, so the reset handler is registered a single time
  // however many scenes create this component.
  static const int registered = AccountState::onReset(forgetAccount);
  (void)registered;
}

void Upgrades::forgetAccount() {
  // The tiers kept from the last backend read go too; otherwise ReadUpgradesFromDB would apply
  // them at once for the next account.
  if (Upgrades* u = instance.get()) u->tier.clear();
  panTier = eqTier = reverbTier = delayTier = 0;
}

void Upgrades::onDestroy() {
  // A scene replaced by one with its own tiers must not lose them to the old component.
  if (instance.raw() != this) return;
  // The tiers are static and would outlive the component, so they are cleared by hand.
  panTier = eqTier = reverbTier = delayTier = 0;
  instance.reset();
}

void Upgrades::onCloned(const plat::CloneMap& map) {
  PanButton = map.remap(PanButton);
  ReverbButton = map.remap(ReverbButton);
  DelayButton = map.remap(DelayButton);
  EQButton = map.remap(EQButton);
}

// Returns the nearest tier in range and logs the change: -2 becomes 0, which leaves the effect
// out, and anything above kMaxTier becomes kMaxTier.
int Upgrades::ClampTier(int t, const char* effect) {
  if (t >= 0 && t <= kMaxTier) return t;
  int c = std::clamp(t, 0, kMaxTier);
  plat::logWarning(std::string("Effect tier ") + std::to_string(t) + " for " + effect + " is outside 0.." +
                   std::to_string(kMaxTier) + "; " + std::to_string(c) + " is used");
  return c;
}

// Mind the order of the arguments, volume, pan, eq, reverb, delay: all are plain ints, so a swap
// would compile.
void Upgrades::SetTiers(int volume, int pan, int eq, int reverb, int delay) {
  volumeTier = ClampTier(volume, "volume");
  panTier = ClampTier(pan, "pan");
  eqTier = ClampTier(eq, "eq");
  reverbTier = ClampTier(reverb, "reverb");
  delayTier = ClampTier(delay, "delay");
  // Raised last, because waiting strips take it as the sign that all five tiers are in place.
  loaded = true;
}

// A missing key counts as tier 0. For "volume" that means a fader the player cannot move.
void Upgrades::readMap(const std::map<std::string, int>& tiers) {
  auto get = [&](const char* key) {
    auto it = tiers.find(key);
    if (it == tiers.end()) {
      plat::logError(std::string("Effect tiers of the game have no \"") + key + "\"; the effect is left out");
      return 0;
    }
    return it->second;
  };
  SetTiers(get("volume"), get("pan"), get("eq"), get("reverb"), get("delay"));
}

// This only switches buttons off; a button whose tier is above 0 keeps the state it had.
void Upgrades::disableAbsentButtons() {
  Upgrades* self = instance.get();
  if (!self) return;
  auto off = [](const plat::Ref<plat::Selectable>& b, int t) {
    if (plat::Selectable* s = b.get(); s && t <= 0) s->interactable = false;
  };
  off(self->PanButton, panTier);
  off(self->EQButton, eqTier);
  off(self->ReverbButton, reverbTier);
  off(self->DelayButton, delayTier);
}

void Upgrades::ReadUpgradesFromCurrentGame() {
  const std::string& type = CurrentGame::gameType;
  // These two modes offer everything at the top tier and do not look at the game's tier map.
  if (type == "ProMixMode" || type == "FreeMixMode")
    SetTiers(kMaxTier, kMaxTier, kMaxTier, kMaxTier, kMaxTier);
  else
    readMap(CurrentGame::effectTiers);
  disableAbsentButtons();
}

void Upgrades::ReadUpgradesFromDB() {
  firebaseManager = FirebaseManager::instance;
  // Free mixing has fixed tiers, so it needs neither the backend nor a component in the scene.
  if (CurrentGame::gameType == "FreeMixMode") {
    SetTiers(1, kMaxTier, kMaxTier, kMaxTier, kMaxTier);
    return;
  }
  Upgrades* self = instance.get();
  if (!self) {
    plat::logError("Upgrades: no tier component in the scene to read the selected tiers with");
    return;
  }
  // The read runs as a routine on the component and applies its result when it finishes. Tiers
  // left from an earlier read are applied here without waiting for it.
  self->startRoutine(self->updateData());
  if (!self->tier.empty()) self->applyRefresh();
}

plat::Routine Upgrades::updateData() {
  // Strips initialised from now on wait until SetTiers raises the flag again.
  loaded = false;
  if (FirebaseManager* fm = firebaseManager.get()) {
    plat::RoutineHandle read = startRoutine(fm->updateData());
    co_await read;
    // The gateway is fetched again because it may have gone away while the routine was suspended.
    if ((fm = firebaseManager.get())) {
      auto t = fm->getUpgradeTiers();
      tier.assign(t.begin(), t.end());
    }
  } else {
    // Without the gateway nothing is selected: the fader alone.
    plat::logWarning("Upgrades: no backend gateway; the game is played without effects");
    // Four zeros rather than an empty list: applyRefresh ignores a shorter list and would leave
    // the strips waiting.
    tier.assign(4, 0);
  }
  applyRefresh();
}

void Upgrades::applyRefresh() {
  if (tier.size() < 4) return;
  // The backend's order is pan, eq, reverb, delay. The fader is not part of it and gets tier 1.
  SetTiers(1, tier[0], tier[1], tier[2], tier[3]);
}

void Upgrades::RandomizeUpgradesSimple() {
  const auto& loadouts = CurrentGame::loadouts;
  if (loadouts.empty()) {
    plat::logError("The tier test has no loadouts; it is played with the fader alone");
    SetTiers(1, 0, 0, 0, 0);
    return;
  }
  // The upper bound is the last index, so three loadouts ask for a number in 0..2.
  int pick = ChannelData::RandomInt(0, static_cast<int>(loadouts.size()) - 1);
  readMap(loadouts[static_cast<std::size_t>(pick)]);
}

// Draws 0 or 1 for each effect and keeps the game's tier on 1. An effect not kept stays at 0, so a
// game can even come out with the fader locked.
void Upgrades::RandomizeUpgradesComplex() {
  const auto& tiers = CurrentGame::effectTiers;
  int values[5] = {};
  const char* keys[5] = {"volume", "pan", "reverb", "delay", "eq"};
  for (int i = 0; i < 5; ++i) {
    int keep = ChannelData::RandomInt(0, 1);
    auto it = tiers.find(keys[i]);
    // The map is consulted only for a kept effect, so a missing key is logged only when it
    // matters.
    if (keep == 1) {
      if (it == tiers.end())
        plat::logError(std::string("Effect tiers of the game have no \"") + keys[i] + "\"; the effect is left out");
      else
        values[i] = it->second;
    }
  }
  // The keys are listed with eq last, while SetTiers wants it third, hence index 4 before 2 and 3.
  SetTiers(values[0], values[1], values[4], values[2], values[3]);
}

// The fader is not counted: pan 2, eq 0, reverb 1 and delay 0 give 2.
int Upgrades::CountFeatures() {
  int n = 0;
  for (int t : {panTier, eqTier, reverbTier, delayTier})
    if (t > 0) ++n;
  return n;
}

// The names are matched exactly and differ in case from the lower-case keys of the tier maps. An
// unknown name gives -1, which keeps it apart from 0, an absent effect.
int Upgrades::getTier(const std::string& effect) {
  if (effect == "Pan") return panTier;
  if (effect == "Volume") return volumeTier;
  if (effect == "Reverb") return reverbTier;
  if (effect == "Delay") return delayTier;
  if (effect == "EQ") return eqTier;
  return -1;
}

// ---- EffectTierPrefabAccessor

plat::GameObject* EffectTierPrefabAccessor::panTemplate(int t) const { return templateAt(panTiers, t); }
plat::GameObject* EffectTierPrefabAccessor::reverbTemplate(int t) const { return templateAt(reverbTiers, t); }
plat::GameObject* EffectTierPrefabAccessor::delayTemplate(int t) const { return templateAt(delayTiers, t); }

// ---- UpgradesSpawner

void UpgradesSpawner::onCloned(const plat::CloneMap& map) {
  lockedPanel = map.remap(lockedPanel);
  panEQPanel = map.remap(panEQPanel);
  reverbDelayPanel = map.remap(reverbDelayPanel);
  effectTiers = map.remap(effectTiers);
  panel1 = map.remap(panel1);
  panel2 = map.remap(panel2);
  myPanEQPanel = map.remap(myPanEQPanel);
  myReverbDelayPanel = map.remap(myReverbDelayPanel);
  pan = map.remap(pan);
  reverb = map.remap(reverb);
  delay = map.remap(delay);
}

// Starts the routine and does not wait for it, so the panels and knobs may not exist yet when this
// returns.
void UpgradesSpawner::Init() { startRoutine(spawn()); }

plat::Routine UpgradesSpawner::spawn() {
  co_await plat::waitUntil([] { return Upgrades::loaded; });
  // The order matters: buildControls looks up the knob spaces in the panels that buildPanels has
  // just placed.
  toggleVolumeFader();
  buildPanels();
  buildControls();
  built_ = true;
}

void UpgradesSpawner::toggleVolumeFader() {
  auto* meta = getComponent<ChannelStripMetaData>();
  if (!meta) return;
  plat::Slider* slider = meta->volumeSlider.get();
  plat::Image* handle = meta->volumeSliderHandle.get();
  if (Upgrades::volumeTier <= 0) {
    // A locked fader stays visible with a half-transparent handle but takes no input.
    if (handle) handle->color.a = 0.5f;
    if (slider) slider->interactable = false;
    return;
  }
  if (slider) {
    slider->interactable = true;
    // The check keeps a second call from adding another listener to the same slider.
    if (!slider->getComponent<SliderStatusListener>())
      slider->gameObject().addComponentWith<SliderStatusListener>(
          [&](SliderStatusListener& l) { l.Init(meta->index, "volume"); });
  }
  if (handle) handle->color.a = 1.0f;
}

plat::GameObject* UpgradesSpawner::placePanel(plat::GameObject& tmpl, plat::GameObject* slot,
                                              const std::string& name) {
  plat::GameObject* p = plat::GameObject::instantiate(tmpl, slot);
  cui::stretch(p);  // centred in the slot, filling it
  if (!name.empty()) p->setName(name);
  // The panel becomes the slot's first child, ahead of whatever the slot already holds.
  p->setSiblingIndex(0);
  return p;
}

void UpgradesSpawner::buildPanels() {
  plat::GameObject* locked = lockedPanel.get();
  // Fills a slot whose two effects are both absent. The copy is addressed by position: child 0 is
  // the title, child 1 the line below it.
  auto lockedCopy = [&](plat::GameObject* slot, const char* title) {
    if (!locked || !slot) return;
    plat::GameObject* p = placePanel(*locked, slot, "");
    setText(p->child(0), title);
    setText(p->child(1), "Upgrade required");
    skinPanel(p);
  };
  // One unlocked effect is enough for the shared panel. With reverb 2 and delay 0 the real panel
  // is placed, and only the reverb half is revealed in buildControls.
  if (Upgrades::reverbTier != 0 || Upgrades::delayTier != 0) {
    if (plat::GameObject* t = reverbDelayPanel.get(); t && panel1) {
      myReverbDelayPanel = placePanel(*t, panel1.get(), "Reverb Delay Panel");
      skinPanel(myReverbDelayPanel.get());
    }
  } else {
    lockedCopy(panel1.get(), "REVERB - DELAY");
  }
  if (Upgrades::panTier != 0 || Upgrades::eqTier != 0) {
    if (plat::GameObject* t = panEQPanel.get(); t && panel2) {
      myPanEQPanel = placePanel(*t, panel2.get(), "Pan EQ Panel");
      skinPanel(myPanEQPanel.get());
      auto* meta = myPanEQPanel->getComponent<PanEQPanelMetaData>();
      plat::AssetBundle* skin = AppUtility::SKIN_PACK_BUNDLE.get();
      // The pack is asked first because a skin need not bring this sprite; without it the button
      // keeps the template's image.
      if (meta && meta->eqButtonImage && skin && skin->contains("eq_ON"))
        MixingBoardHelper::SkinImage(&meta->eqButtonImage->gameObject(), "eq_ON");
    }
  } else {
    lockedCopy(panel2.get(), "PANNING - EQ");
  }
}

void UpgradesSpawner::buildControls() {
  auto* meta = getComponent<ChannelStripMetaData>();
  EffectTierPrefabAccessor* tiers = effectTiers.get();
  if (!meta || !tiers) {
    plat::logError("UpgradesSpawner: the strip has no metadata or knob templates");
    return;
  }
  const int ch = meta->index;
  // The last step for each knob: makes it draggable and ties its listener to this strip and
  // effect.
  auto finish = [&](plat::GameObject* k, const char* key) {
    k->addComponent<DragKnob>();
    k->addComponentWith<KnobStatusListener>([&](KnobStatusListener& l) { l.Init(ch, key); });
  };
  int panT = std::clamp(Upgrades::panTier, 0, Upgrades::kMaxTier);
  int reverbT = std::clamp(Upgrades::reverbTier, 0, Upgrades::kMaxTier);
  int delayT = std::clamp(Upgrades::delayTier, 0, Upgrades::kMaxTier);
  int eqT = std::clamp(Upgrades::eqTier, 0, Upgrades::kMaxTier);

  // These stay null when a slot got the locked panel, and the tests below then skip its controls.
  auto* pe = myPanEQPanel ? myPanEQPanel->getComponent<PanEQPanelMetaData>() : nullptr;
  auto* rd = myReverbDelayPanel ? myReverbDelayPanel->getComponent<ReverbDelayPanelMetaData>() : nullptr;

  if (panT != 0 && pe && pe->panKnobSpace)
    if (plat::GameObject* t = tiers->panTemplate(panT)) {
      plat::GameObject* k = placeKnob(*t, pe->panKnobSpace.get());
      skinPanKnob(k, panT);
      // The pan half is reached as the parent of its knob space, while the reverb and delay halves
      // are children 0 and 1 of their panel.
      revealHalf(pe->panKnobSpace->parent());
      if (auto* knob = k->getComponent<PanKnob>()) {
        knob->AttachSource(meta->src);
        // Pan starts at the midpoint 0.5, whereas reverb and delay start at 0.
        knob->SetRoundedPos(0.5f);
      }
      finish(k, "pan");
      pan = k;
    }
  if (reverbT != 0 && rd && rd->reverbKnobSpace)
    if (plat::GameObject* t = tiers->reverbTemplate(reverbT)) {
      revealHalf(myReverbDelayPanel->child(0));
      plat::GameObject* k = placeKnob(*t, rd->reverbKnobSpace.get());
      skinNotchedKnob(k, reverbT);
      if (auto* knob = k->getComponent<ReverbKnob>()) {
        knob->AttachSource(meta->src);
        knob->SetRoundedPos(0.0f);
      }
      finish(k, "reverb");
      reverb = k;
    }
  if (delayT != 0 && rd && rd->delayKnobSpace)
    if (plat::GameObject* t = tiers->delayTemplate(delayT)) {
      plat::logInfo("It spawned the delay");
      revealHalf(myReverbDelayPanel->child(1));
      plat::GameObject* k = placeKnob(*t, rd->delayKnobSpace.get());
      skinNotchedKnob(k, delayT);
      if (auto* knob = k->getComponent<DelayKnob>()) {
        // Unlike pan and reverb, which attach to the strip's source, delay works on a mixer group.
        // Groups are numbered from 1 here, so strip 0 uses group 1.
        knob->AttachUserMixerGroup(ch + 1);
        knob->SetRoundedPos(0.0f);
      }
      finish(k, "delay");
      delay = k;
    }
  // EQ has a button instead of a knob. Its panel may be present for the sake of pan alone, in
  // which case the button area is hidden.
  if (pe) {
    plat::GameObject* area = pe->eqButtonArea.get();
    if (eqT == 0) {
      if (area) area->setActive(false);
    } else if (area) {
      area->setActive(true);
      plat::logInfo("At this point the channel index is supposed to be " + std::to_string(ch));
      // The button gets the strip's index as it stands, without the 1 added for the delay group.
      if (auto* b = area->getComponentInChildren<EQButton>(true)) b->channelInd = ch;
    }
  }
}

// ---- UnlockedEffectPopup

void UnlockedEffectPopup::SetEffectDesctipionText(const std::string& text) {
  if (auto* t = effectDescriptionText.get()) t->text = text;
}

// Destroys the whole pop-up object, and this component with it, so it must not be used after this
// call.
void UnlockedEffectPopup::ContinuePressed() { plat::GameObject::destroy(&gameObject()); }
