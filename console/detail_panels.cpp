/*
 * Opens a panel that compares the player's setting of one effect on one channel with the reference
 * answer. A DetailsPopupButton passes both answers to DetailPanels::Open, which empties the area,
 * clones the effect's template, finds its manager and calls Init and then DisplayResults. Reverb
 * and delay need that order, because Init prepares the labels DisplayResults reveals. The managers
 * take knob positions from KnobStatus and reference values from refAnswer, and choose what to show
 * by the tiers in Upgrades. The remaining classes arrange label circles, fill the delay gauge,
 * align labels with slider handles and swipe between pages.
 */
#include "console/detail_panels.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/answer_overlay.h"
#include "console/console_ui.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/mixer_scheme.h"
#include "console/round_engine.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace {

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// %g drops trailing zeros and keeps six significant digits, so 0.5 prints as "0.5" and 20000 as
// "20000", while 1000000 turns into "1e+06".
std::string fmt(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// A reference that is empty or no longer resolves is skipped, so callers can pass optional parts
// of a panel unchecked.
void show(const plat::Ref<plat::GameObject>& obj, bool on) {
  if (plat::GameObject* g = obj.get()) g->setActive(on);
}

void setText(const plat::Ref<plat::Text>& t, const std::string& s) {
  if (plat::Text* x = t.get()) x->text = s;
}

// Keeps a stored tier within 0 to kMaxTier before it selects templates or label counts.
int tierOf(int t) { return std::clamp(t, 0, Upgrades::kMaxTier); }

// Eases in and out between 0 and 1: 0.25 gives 0.15625 and 0.5 gives 0.5. The clamp makes a t past
// 1 return exactly 1, which SmoothMove relies on to finish on its target.
float smoothstep01(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

}  // namespace

// ---------------------------------------------------------------------------------------

void PointToElement::start() {
  messageBoxSizeInPx = plat::rectTransformOf(gameObject()).rect().width;
  plat::logInfo("message box size: " + fmt(messageBoxSizeInPx));
}

// Copies just the chosen axes of the element's world position and keeps the others, so a label can
// follow a handle's height and stay in its own column. EQChannelDetailsManager::band sets the
// element to the reference handle it creates; until one is set, nothing moves.
void PointToElement::lateUpdate() {
  plat::RectTransform* e = element.get();
  if (!e) return;
  plat::RectTransform& own = plat::rectTransformOf(gameObject());
  plat::Vec3 target = e->worldPosition();
  plat::Vec3 p = own.worldPosition();
  if (followX) p.x = target.x;
  if (followY) p.y = target.y;
  own.setWorldPosition(p);
}

// ---------------------------------------------------------------------------------------

std::vector<int> LabelCircle::SlotsFor(int n) {
  switch (n) {
    case 2:
      return {0, 4};
    case 3:
      return {0, 2, 4};
    case 4:
      return {0, 1, 3, 4};
    case 5:
      return {0, 1, 2, 3, 4};
    default:
      return {};
  }
}

void LabelCircle::Init(const std::array<std::string, 5>& texts, int count) {
  labelText = texts;
  numLabels = count;
  filteredLabels.clear();
  filteredLabelText.clear();
  // Texts are taken in order but placed by slot: with a count of 3, texts[1] is written to
  // labels[2]. filteredLabels keeps the same order as the texts, so ShowLabel takes a preset index
  // and not a slot number.
  std::vector<int> slots = SlotsFor(count);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto slot = static_cast<std::size_t>(slots[i]);
    filteredLabels.push_back(labels[slot]);
    filteredLabelText.push_back(labelText[i]);
    if (plat::GameObject* l = labels[slot].get())
      if (auto* t = l->getComponentInChildren<plat::Text>(true)) t->text = labelText[i];
  }
}

// Uses the count stored by Init, so it has to run after it; the reference labels then follow the
// same slots as the ordinary ones.
void LabelCircle::InitReferenceText() {
  filteredRefLabels.clear();
  for (int slot : SlotsFor(numLabels)) filteredRefLabels.push_back(referenceLabels[static_cast<std::size_t>(slot)]);
}

// Goes through all the slots and not just the filtered ones, so labels the present count doesn't
// use are hidden too.
void LabelCircle::HideAllLabels() {
  for (auto& l : labels) show(l, false);
}

void LabelCircle::HideAllRefLabels() {
  for (auto& l : referenceLabels) show(l, false);
}

// The index counts within the filtered labels. One outside them, such as preset 3 when three
// labels are in use, shows nothing.
void LabelCircle::ShowLabel(int i) {
  if (i >= 0 && i < static_cast<int>(filteredLabels.size())) show(filteredLabels[static_cast<std::size_t>(i)], true);
}

void LabelCircle::ShowRefLabel(int i) {
  if (i >= 0 && i < static_cast<int>(filteredRefLabels.size()))
    show(filteredRefLabels[static_cast<std::size_t>(i)], true);
}

void LabelCircle::onCloned(const plat::CloneMap& map) {
  for (auto& l : labels) l = map.remap(l);
  for (auto& l : referenceLabels) l = map.remap(l);
  // The filtered lists hold references of their own to the labels, so they need remapping as well
  // as the full arrays.
  for (auto& l : filteredLabels) l = map.remap(l);
  for (auto& l : filteredRefLabels) l = map.remap(l);
}

// Each answer entry carries two markers: child 0 marks the reference and child 1 the player's
// choice. When both answers are the same preset, both markers of that entry are switched on.
void LabelList::ShowReferenceAnswer(int preset) {
  if (preset < 0 || preset >= static_cast<int>(potentialAnswers.size())) return;
  if (plat::GameObject* a = potentialAnswers[static_cast<std::size_t>(preset)].get())
    if (plat::GameObject* m = a->child(0)) m->setActive(true);
}

void LabelList::ShowUserAnswer(int preset) {
  if (preset < 0 || preset >= static_cast<int>(potentialAnswers.size())) return;
  if (plat::GameObject* a = potentialAnswers[static_cast<std::size_t>(preset)].get())
    if (plat::GameObject* m = a->child(1)) m->setActive(true);
}

void LabelList::onCloned(const plat::CloneMap& map) {
  for (auto& a : potentialAnswers) a = map.remap(a);
}

// ---------------------------------------------------------------------------------------

float DelayChannelDetailsMask::FillFor(int tier, int ref) {
  static const float kFill[4][5] = {
      {0.45f, 1.0f, 0.45f, 0.45f, 0.45f},
      {0.34f, 0.68f, 1.0f, 0.34f, 0.34f},
      {0.24f, 0.475f, 0.72f, 1.0f, 0.24f},
      {0.16f, 0.38f, 0.58f, 0.8f, 1.0f},
  };
  // A negative value lies outside the fills in the table, so SetMaskLevel can recognise a tier
  // without a gauge.
  if (tier < 1 || tier > 4) return -1.0f;
  // Indexes past the tier's notes fall under the last column, the "off" fill.
  int column = ref >= 1 && ref <= tier ? ref : 0;
  // The tier picks the row and the reference note the column: tier 3 with ref 2 reads kFill[2][2],
  // which is 0.72, while ref 0 or ref 4 reads column 0, which is 0.24.
  return kFill[tier - 1][column];
}

// Hides every gauge before showing the one for the tier, and remembers it in selectedTier.
// SetMaskLevel fills that gauge, so this call must come first. Tiers are counted from 1 and the
// array from 0, so tier 2 selects delayTiers[1].
void DelayChannelDetailsMask::SetMaskToCorrectTier(int currentTier) {
  for (auto& t : delayTiers) show(t, false);
  if (currentTier < 1 || currentTier > 4) return;
  selectedTier = delayTiers[static_cast<std::size_t>(currentTier - 1)];
  show(selectedTier, true);
}

void DelayChannelDetailsMask::SetMaskLevel(int currentTier, const std::string& refAnswerLabel, int referenceAnswer) {
  // The text is set before the tier is checked, so the label is updated even when there is no
  // gauge to fill.
  setText(userAnswerText, refAnswerLabel);
  float fill = FillFor(currentTier, referenceAnswer);
  if (fill < 0) return;
  plat::GameObject* gauge = selectedTier.get();
  plat::GameObject* levels = gauge ? gauge->findChild("Levels") : nullptr;
  if (plat::Image* img = levels ? levels->getComponent<plat::Image>() : nullptr) img->fillAmount = fill;
}

void DelayChannelDetailsMask::onCloned(const plat::CloneMap& map) {
  for (auto& t : delayTiers) t = map.remap(t);
  selectedTier = map.remap(selectedTier);
  userAnswerText = map.remap(userAnswerText);
}

// ---------------------------------------------------------------------------------------

void ChannelDetailsManagerBase::Init(int channel, const ChannelData& user, const ChannelData& ref) {
  channelInd = channel;
  userAnswer = user;
  refAnswer = ref;
}

// Chooses the source of the name by game type: the overlay host in ProMixMode, upper-cased, and
// otherwise the game manager, with the song's own name as the fallback for an empty one. Without a
// host or manager the result is empty.
std::string ChannelDetailsManagerBase::ChannelName() const {
  if (CurrentGame::gameType == "ProMixMode") {
    if (ProMixOverlayHost* host = ProMixOverlayHost::current()) return upper(host->stemDisplayName(channelInd));
    return {};
  }
  VelmoraGameManager* m = gameManager.get();
  if (!m) return {};
  std::string n = m->channelDisplayName(channelInd);
  return n.empty() ? m->currentSong.GetDispName(channelInd) : n;
}

void ChannelDetailsManagerBase::showName() {
  // The manager is looked up here because ChannelName reads it, and the EQ panel later uses it as
  // a fallback source for the mixer.
  gameManager = VelmoraGameManager::instance;
  if (plat::GameObject* g = channelNameText.get())
    if (auto* t = g->getComponentInChildren<plat::Text>(true)) t->text = ChannelName();
}

// Reads the knob position stored for this channel and key, not a value from userAnswer. Without a
// store the position is 0.
float ChannelDetailsManagerBase::playerPosition(const char* key) const {
  KnobStatus* store = KnobStatus::instance.get();
  return store ? store->GetKnobVal(channelInd, key) : 0.0f;
}

plat::GameObject* ChannelDetailsManagerBase::placeKnob(plat::GameObject* tmpl, plat::GameObject* area) {
  if (!tmpl || !area) return nullptr;
  plat::GameObject* k = plat::GameObject::instantiate(*tmpl, area);
  k->setActive(true);
  // The reference marker, hidden on a playing console, is what a detail panel is for.
  if (plat::GameObject* outline = k->findChild("Outline")) outline->setActive(true);
  // Replaces the template's own anchors and size, so the knob fills whatever area the panel gives
  // it.
  cui::stretch(k);
  return k;
}

void PanChannelDetailsManager::DisplayResults() {
  showName();
  int tier = tierOf(Upgrades::panTier);
  EffectTierPrefabAccessor* tiers = effectTiers.get();
  // At tier 0 there is no pan knob to compare, and the panel keeps only the channel name.
  if (tier <= 0 || !tiers) return;
  knob = placeKnob(tiers->panTemplate(tier), knobArea.get());
  if (auto* k = knob ? knob->getComponent<PanKnob>() : nullptr) {
    k->SetRoundedPos(playerPosition("pan"));
    // Pan runs from -1 to 1 and the outline takes a position from 0 to 1: hard left gives 0,
    // centre 0.5 and hard right 1.
    k->SetOutline((refAnswer.pan + 1.0f) * 0.5f);
  }
}

void PanChannelDetailsManager::onCloned(const plat::CloneMap& map) {
  channelNameText = map.remap(channelNameText);
  knobArea = map.remap(knobArea);
  knob = map.remap(knob);
}

void ReverbChannelDetailsManager::Init(int channel, const ChannelData& user, const ChannelData& ref) {
  // The base call stores the answers; the labels are prepared afterwards, so they start hidden
  // before DisplayResults reveals the ones that matter.
  ChannelDetailsManagerBase::Init(channel, user, ref);
  setupLabels();
}

void ReverbChannelDetailsManager::setupLabels() {
  LabelCircle* c = labelCircle.get();
  if (!c) return;
  // A tier has one preset more than its number, so tier 2 asks for three labels, which land in
  // slots 0, 2 and 4. Init comes before InitReferenceText because it stores that count.
  c->Init(GameConstants::REVERB_PRESET_NAMES, tierOf(Upgrades::reverbTier) + 1);
  c->InitReferenceText();
  c->HideAllLabels();
  c->HideAllRefLabels();
}

void ReverbChannelDetailsManager::DisplayResults() {
  showName();
  int tier = tierOf(Upgrades::reverbTier);
  EffectTierPrefabAccessor* tiers = effectTiers.get();
  if (tier > 0 && tiers) {
    knob = placeKnob(tiers->reverbTemplate(tier), knobArea.get());
    if (auto* k = knob ? knob->getComponent<Knob>() : nullptr) k->SetRoundedPos(playerPosition("reverb"));
  }
  plat::logInfo("refanswer vrb = " + std::to_string(refAnswer.vrb));
  if (LabelCircle* c = labelCircle.get()) {
    // Both answers are revealed in the same circle, so a correct answer lights a single label and
    // a wrong one lights two. The separate reference label is shown for the reference alone.
    c->ShowLabel(refAnswer.vrb);
    c->ShowLabel(userAnswer.vrb);
    c->ShowRefLabel(refAnswer.vrb);
  }
  if (LabelList* l = labelList.get()) {
    l->ShowReferenceAnswer(refAnswer.vrb);
    l->ShowUserAnswer(userAnswer.vrb);
  }
}

void ReverbChannelDetailsManager::onCloned(const plat::CloneMap& map) {
  channelNameText = map.remap(channelNameText);
  knobArea = map.remap(knobArea);
  knob = map.remap(knob);
  labelCircle = map.remap(labelCircle);
  labelList = map.remap(labelList);
}

void DelayChannelDetailsManager::Init(int channel, const ChannelData& user, const ChannelData& ref) {
  ChannelDetailsManagerBase::Init(channel, user, ref);
  setupLabels();
}

// Works as the reverb version does, with the delay names and tier: tier 4 asks for five labels and
// uses every slot.
void DelayChannelDetailsManager::setupLabels() {
  LabelCircle* c = labelCircle.get();
  if (!c) return;
  c->Init(GameConstants::DELAY_PRESET_NAMES, tierOf(Upgrades::delayTier) + 1);
  c->InitReferenceText();
  c->HideAllLabels();
  c->HideAllRefLabels();
}

void DelayChannelDetailsManager::DisplayResults() {
  showName();
  int tier = tierOf(Upgrades::delayTier);
  EffectTierPrefabAccessor* tiers = effectTiers.get();
  // The knob depends on a tier above 0 and on the templates being available; the labels and the
  // gauge below are handled even without it.
  if (tier > 0 && tiers) {
    knob = placeKnob(tiers->delayTemplate(tier), knobArea.get());
    float setting = playerPosition("delay");
    plat::logInfo("userKnobSetting = " + fmt(setting));
    if (auto* k = knob ? knob->getComponent<Knob>() : nullptr) k->SetRoundedPos(setting);
  }
  if (LabelCircle* c = labelCircle.get()) {
    c->ShowLabel(refAnswer.delay);
    c->ShowLabel(userAnswer.delay);
    c->ShowRefLabel(refAnswer.delay);
  }
  plat::logInfo("user answer delay = " + std::to_string(userAnswer.delay));
  plat::logInfo("reference answer delay = " + std::to_string(refAnswer.delay));
  if (DelayChannelDetailsMask* m = delayMask.get()) {
    // The gauge has to be selected before its level is set, because SetMaskLevel writes to the one
    // held in selectedTier.
    m->SetMaskToCorrectTier(tier);
    // The clamp keeps the index into the name table between 0 and 4. SetMaskLevel still gets the
    // unclamped answer, since FillFor deals with values outside the tier's notes itself.
    int ref = std::clamp(refAnswer.delay, 0, 4);
    m->SetMaskLevel(tier, GameConstants::DELAY_PRESET_NUMBER_NAMES[static_cast<std::size_t>(ref)], refAnswer.delay);
  }
}

void DelayChannelDetailsManager::onCloned(const plat::CloneMap& map) {
  channelNameText = map.remap(channelNameText);
  knobArea = map.remap(knobArea);
  knob = map.remap(knob);
  labelCircle = map.remap(labelCircle);
  delayMask = map.remap(delayMask);
}

// Converts a reference gain into a slider position. Outside ProMixMode the value is returned
// unchanged. In ProMixMode it is placed on a scale of octaves, where a gain of 0.5 gives 0, 1
// gives 0.5 and 2 gives 1, with anything beyond held at the ends.
float EQChannelDetailsManager::ReferencePosition(float refGain) {
  if (CurrentGame::gameType != "ProMixMode") return refGain;
  // Zero and negative gains have no usable logarithm, so they go to the bottom of the slider;
  // writing the test this way round catches NaN as well.
  if (!(refGain > 0.0f)) return 0.0f;
  return std::clamp((std::log2(refGain) + 1.0f) / 2.0f, 0.0f, 1.0f);
}

// Shows two handles on one slider. The slider is first moved to the reference, its handle is
// copied there as the marker, and then the slider goes on to the player's position and takes only
// the original handle with it.
void EQChannelDetailsManager::band(plat::GameObject* area, plat::GameObject* sliderObj, plat::GameObject* refLabel,
                                   float refGain, const char* key, plat::Ref<plat::GameObject>& outline) {
  if (area) area->setActive(true);
  auto* slider = sliderObj ? sliderObj->getComponent<plat::Slider>() : nullptr;
  auto* eq = sliderObj ? sliderObj->getComponent<EQSlider>() : nullptr;
  if (!slider) return;
  float ref = ReferencePosition(refGain);
  slider->setValue(ref);
  // The handle must already stand at the reference position when it is copied below, so the
  // visuals are brought up to date here.
  slider->updateVisuals();
  if (eq && eq->handleReference) {
    plat::GameObject* handle = eq->handleReference.get();
    plat::GameObject* copy = plat::GameObject::instantiate(*handle, handle->parent());
    copy->setName(std::string("Reference ") + key);
    copy->setActive(true);
    if (auto* img = copy->getComponent<plat::Image>()) {
      if (sliderHandleOutlineSprite) img->sprite = sliderHandleOutlineSprite;
      // The marker must not catch pointer events meant for the slider beneath it.
      img->raycastTarget = false;
    }
    outline = copy;
    if (refLabel)
      if (auto* p = refLabel->getComponent<PointToElement>()) p->element = &plat::rectTransformOf(*copy);
  }
  float user = playerPosition(key);
  slider->setValue(user);
  slider->updateVisuals();
}

void EQChannelDetailsManager::DisplayResults() {
  showName();
  int tier = tierOf(Upgrades::eqTier);
  // Both panels are hidden first, so the tier alone decides what shows: panel1 from tier 1 and
  // panel2 from tier 2.
  show(panel1, false);
  show(panel2, false);
  if (tier > 0) show(panel1, true);
  if (tier > 1) show(panel2, true);

  show(leftArrow, false);
  EffectTierPrefabAccessor* tiers = effectTiers.get();
  // The two filter knobs belong to tier 1 and up, and the arrow is shown along with them.
  if (tier > 0 && tiers) {
    myLPKnob = placeKnob(tiers->lp.get(), lpContainer.get());
    myHPKnob = placeKnob(tiers->hp.get(), hpContainer.get());
    if (auto* k = myLPKnob ? myLPKnob->getComponent<LowpassKnob>() : nullptr) {
      k->SetRoundedPos(playerPosition("lp"));
      k->SetOutline(refAnswer.eq.LPFreq);
    }
    if (auto* k = myHPKnob ? myHPKnob->getComponent<HighpassKnob>() : nullptr) {
      k->SetRoundedPos(playerPosition("hp"));
      k->SetOutline(refAnswer.eq.HPFreq);
    }
    show(leftArrow, true);
  }

  // The bands open one tier at a time: low at tier 2, mid at tier 3 and high at tier 4. Each area
  // stays hidden until band switches it on.
  show(lowSliderArea, false);
  show(midSliderArea, false);
  show(highSliderArea, false);
  if (tier > 1) {
    plat::logInfo("///////////////////////// RefAnswer LowGain = " + fmt(refAnswer.eq.lowGain));
    plat::logInfo("////////////////////// userLowSetting = " + fmt(playerPosition("low")));
    band(lowSliderArea.get(), lowSlider.get(), refLabelLow.get(), refAnswer.eq.lowGain, "low", faderOutlineLow);
  }
  if (tier > 2)
    band(midSliderArea.get(), midSlider.get(), refLabelMid.get(), refAnswer.eq.midGain, "mid", faderOutlineMid);
  if (tier >= 4)
    band(highSliderArea.get(), highSlider.get(), refLabelHigh.get(), refAnswer.eq.highGain, "high", faderOutlineHigh);

  // Reads a frequency for this channel from the mixer and prints it as a whole number, so 999.6
  // becomes "1000Hz". The panel's own mixer is preferred to the game manager's, and with neither
  // the text is "0Hz".
  auto hz = [&](const char* word, const plat::Ref<plat::Text>& out) {
    float v = 0;
    VelmoraGameManager* m = gameManager.get();
    plat::AudioMixer* mx = mixer ? mixer : (m ? m->mixer : nullptr);
    if (mx) mx->getFloat(MixerScheme::Param(word, channelInd), v);
    setText(out, fmt(std::nearbyint(v)) + "Hz");
  };
  hz("ReferenceLP ", refLPHz);
  hz("UserLP ", userLPHz);
  hz("ReferenceHP ", refHPHz);
  hz("UserHP ", userHPHz);
  // The swiper comes last because its Init can be set to count only active children, so the panels
  // need their final state first.
  if (PageSwiperEQChannelDetails* s = pageSwiper.get()) s->Init();
}

void EQChannelDetailsManager::onCloned(const plat::CloneMap& map) {
  channelNameText = map.remap(channelNameText);
  panel1 = map.remap(panel1);
  panel2 = map.remap(panel2);
  leftArrow = map.remap(leftArrow);
  lpContainer = map.remap(lpContainer);
  hpContainer = map.remap(hpContainer);
  lowSliderArea = map.remap(lowSliderArea);
  midSliderArea = map.remap(midSliderArea);
  highSliderArea = map.remap(highSliderArea);
  lowSlider = map.remap(lowSlider);
  midSlider = map.remap(midSlider);
  highSlider = map.remap(highSlider);
  refLabelLow = map.remap(refLabelLow);
  refLabelMid = map.remap(refLabelMid);
  refLabelHigh = map.remap(refLabelHigh);
  refLPHz = map.remap(refLPHz);
  userLPHz = map.remap(userLPHz);
  refHPHz = map.remap(refHPHz);
  userHPHz = map.remap(userHPHz);
  pageSwiper = map.remap(pageSwiper);
}

// ---------------------------------------------------------------------------------------

void DetailPageSwiper::Init() {
  if (plat::GameObject* layer = plat::GameObject::find("Answers Layer")) canvas = layer->getComponent<plat::Canvas>();
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  rt.setLocalPosition({0, 0, 0});
  startPosition = {0, 0, 0};
  currPageInd = 0;
  numPages = 0;
  for (std::size_t i = 0; i < gameObject().childCount(); ++i)
    if (!countActiveOnly() || gameObject().child(i)->activeSelf()) ++numPages;
  if (countActiveOnly()) {
    plat::logInfo(std::string("CANVAS = ") + (canvas ? canvas->gameObject().name() : std::string("none")));
    plat::logInfo("num pages = " + std::to_string(numPages));
  }
  currPage = gameObject().child(0);
}

void DetailPageSwiper::onDrag(plat::PointerEventData& e) {
  // Drags are ignored while a page is sliding, since SmoothMove sets the position itself on every
  // frame.
  if (moving_) return;
  logDrag();
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  plat::Vec3 p = rt.localPosition();
  // Pointer deltas are already in the canvas's units.
  rt.setLocalPosition({p.x + e.delta.x, 0, 0});
}

// Settles the strip on a page by how far it was dragged, as a fraction of the parent's width. With
// a width of 400 and a start of -400, letting go at -280 gives 0.3: if that reaches
// percentThreshold, the previous page is chosen and the target is 0.
void DetailPageSwiper::onEndDrag(plat::PointerEventData&) {
  if (moving_) return;
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  plat::RectTransform* parent = rt.parentRectTransform();
  float w = parent ? parent->rect().width : 0.0f;
  if (w <= 0) return;
  plat::Vec3 now = rt.localPosition();
  float f = (now.x - startPosition.x) / w;
  // The target starts as the present page, so a short drag, or one past the first or last page,
  // slides back to where it began.
  plat::Vec3 target = startPosition;
  if (std::fabs(f) >= percentThreshold) {
    if (f > 0 && currPageInd > 0) {
      --currPageInd;
      target = {startPosition.x + w, 0, 0};
    } else if (f < 0 && currPageInd < numPages - 1) {
      ++currPageInd;
      target = {startPosition.x - w, 0, 0};
    }
  }
  move_ = startRoutine(SmoothMove(now, target, easing));
  currPage = gameObject().child(static_cast<std::size_t>(currPageInd));
  // From here the resting position is the target, even though the slide is still running; the next
  // drag is measured from it.
  startPosition = target;
  logPage();
}

plat::Routine DetailPageSwiper::SmoothMove(plat::Vec3 from, plat::Vec3 to, float seconds) {
  moving_ = true;
  float t = 0;
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  // The last pass takes t beyond 1, where smoothstep01 returns 1, so the strip ends exactly on the
  // target whatever the frame time. The lower limit on seconds prevents a division by zero.
  while (t <= 1.0f) {
    t += plat::Engine::instance().deltaTime() / std::max(seconds, 1e-4f);
    float s = smoothstep01(t);
    rt.setLocalPosition({from.x + (to.x - from.x) * s, from.y + (to.y - from.y) * s, 0});
    co_await plat::nextFrame();
  }
  moving_ = false;
}

void ChannelFeedbackPopupSwiper::logPage() { plat::logInfo("CurrPageInd = " + std::to_string(currPageInd)); }
void PageSwiperEQChannelDetails::logDrag() { plat::logInfo("Dragging"); }

// ---------------------------------------------------------------------------------------

void DetailsPopupButton::Init(int channel, int page, std::string effect, const ChannelData& user,
                              const ChannelData& ref, plat::GameObject* area) {
  channelInd = channel;
  pageInd = page;
  effectName = std::move(effect);
  userAnswer = user;
  refAnswer = ref;
  detailsArea = area;
}

// Each call builds the panel again: Open empties the area first, and its result replaces the popup
// held here. That result is null when there is no area or no template for the effect.
void DetailsPopupButton::ToggleDetailsPopup() {
  detailsPopup = DetailPanels::Open(detailsArea.get(), effectName, channelInd, userAnswer, refAnswer,
                                    panDetailsPopupPrefab.get(), reverbDetailsPopupPrefab.get(),
                                    delayDetailsPopupPrefab.get(), eqDetailsPopupPrefab.get());
}

void DetailsPopupButton::onCloned(const plat::CloneMap& map) {
  detailsArea = map.remap(detailsArea);
  detailsPopup = map.remap(detailsPopup);
}

namespace DetailPanels {

void Clear(plat::GameObject* area) {
  if (!area) return;
  // Children are switched off before being destroyed, so they are hidden straight away. Counting
  // upwards relies on destroy leaving the child list unchanged during the loop.
  for (std::size_t i = 0; i < area->childCount(); ++i) {
    plat::GameObject* c = area->child(i);
    c->setActive(false);
    plat::GameObject::destroy(c);
  }
}

// The effect must match one of the four lower-case names exactly. The area is emptied before that
// check, so an unknown effect or a null template returns null and leaves the area without a panel.
plat::GameObject* Open(plat::GameObject* area, const std::string& effect, int channel, const ChannelData& user,
                       const ChannelData& ref, plat::GameObject* panTmpl, plat::GameObject* reverbTmpl,
                       plat::GameObject* delayTmpl, plat::GameObject* eqTmpl) {
  if (!area) return nullptr;
  Clear(area);
  plat::GameObject* tmpl = nullptr;
  const char* managerName = nullptr;
  if (effect == "reverb")
    tmpl = reverbTmpl, managerName = "ReverbChannelDetailsManager";
  else if (effect == "delay")
    tmpl = delayTmpl, managerName = "DelayChannelDetailsManager";
  else if (effect == "pan")
    tmpl = panTmpl, managerName = "PanChannelDetailsManager";
  else if (effect == "eq")
    tmpl = eqTmpl, managerName = "EQChannelDetailsManager";
  if (!tmpl) return nullptr;
  plat::GameObject* popup = plat::GameObject::instantiate(*tmpl, area);
  popup->setActive(true);
  // The manager is looked for on a child of the panel with the name chosen above, and it is used
  // through the base class, so the rest is the same for every effect.
  plat::GameObject* holder = popup->findChild(managerName);
  auto* manager = holder ? holder->getComponent<ChannelDetailsManagerBase>() : nullptr;
  if (!manager) {
    plat::logError(std::string("The detail panel has no ") + managerName);
    // The panel stays open without its results when the manager is missing, and the caller still
    // gets it.
    return popup;
  }
  // Init has to come first: it stores the channel and answers DisplayResults reads, and for reverb
  // and delay it also hides the labels.
  manager->Init(channel, user, ref);
  manager->DisplayResults();
  return popup;
}

}  // namespace DetailPanels
