/*
 * Runs the equaliser window of a channel: filter knobs on one page, band sliders on the next, and
 * a graph of the resulting curve. Opening hides and shows pages by upgrade tier, fills them with
 * controls, loads the stored positions, draws the graph and then resets the page swiper, which
 * needs the pages already active to count them. KnobStatus is the shared state: the controls get
 * their positions from it, and the graph polls it each frame instead of being told of changes.
 * Closing undoes the filling, since the knobs are made per opening while the sliders stay and are
 * reused.
 */
#include "console/eq_window.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/channel_strip.h"
#include "console/console_host.h"
#include "console/console_ui.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/right_panel.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace {

// The reference is a function-local static, so it is built on first use and does not depend on the
// order in which other files' statics are initialised.
InterfaceRef<EqTutorialSteps>& tutorialsRef() {
  static InterfaceRef<EqTutorialSteps> ref;
  return ref;
}

std::string upper(std::string s) {
  // std::toupper is undefined for negative values other than EOF, and plain char may be signed,
  // hence the cast to unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void show(const plat::Ref<plat::GameObject>& obj, bool on) {
  if (plat::GameObject* g = obj.get()) g->setActive(on);
}

// The clamp keeps the tier comparisons meaningful for stored values outside 0..kMaxTier.
int eqTier() { return std::clamp(Upgrades::eqTier, 0, Upgrades::kMaxTier); }

// One band slider, described through member pointers so the same loops can attach, show and detach
// each band. minTier is the lowest tier that offers it, key its name in KnobStatus, and param the
// mixer parameter's prefix.
struct Band {
  plat::Ref<plat::GameObject> EQWindowManager::*slider;
  plat::Ref<plat::GameObject> EQWindowManager::*area;
  int minTier;
  const char* key;
  const char* param;
};
// The space ending each prefix is part of the parameter name: channel 0 drives "UserLowGain 1".
// The tiers add up, so tier 3 offers low and mid but not high.
constexpr Band kBands[] = {
    {&EQWindowManager::lowSlider, &EQWindowManager::lowSliderArea, 2, "low", "UserLowGain "},
    {&EQWindowManager::midSlider, &EQWindowManager::midSliderArea, 3, "mid", "UserMidGain "},
    {&EQWindowManager::highSlider, &EQWindowManager::highSliderArea, 4, "high", "UserHighGain "},
};

}  // namespace

// ---- Tutorial seam

EqTutorialSteps* EqTutorialSteps::current() { return tutorialsRef().get(); }
void EqTutorialSteps::setCurrent(plat::Component* tutorials) { tutorialsRef().set(tutorials); }

// ---- EQWindowManager

void EQWindowManager::onCloned(const plat::CloneMap& map) {
  // Each reference is passed through the clone map so that a copied window works on its own
  // children instead of the objects of the one it was copied from.
  eqWindow = map.remap(eqWindow);
  eqBackdrop = map.remap(eqBackdrop);
  panel1 = map.remap(panel1);
  panel2 = map.remap(panel2);
  lpContainer = map.remap(lpContainer);
  hpContainer = map.remap(hpContainer);
  lpHzLabel = map.remap(lpHzLabel);
  hpHzLabel = map.remap(hpHzLabel);
  channelNameLabel = map.remap(channelNameLabel);
  pageSwiper = map.remap(pageSwiper);
  lowSlider = map.remap(lowSlider);
  midSlider = map.remap(midSlider);
  highSlider = map.remap(highSlider);
  lowSliderArea = map.remap(lowSliderArea);
  midSliderArea = map.remap(midSliderArea);
  highSliderArea = map.remap(highSliderArea);
  swipeForFilters = map.remap(swipeForFilters);
  swipeForBands = map.remap(swipeForBands);
  graph = map.remap(graph);
}

void EQWindowManager::awake() { instance = this; }

void EQWindowManager::onDestroy() {
  // Clears the shared pointer only if it still names this window, so destroying an old one does
  // not drop a newer one that has taken over.
  if (instance.raw() == this) instance.reset();
}

void EQWindowManager::start() {
  instance = this;
  show(eqWindow, false);
  show(eqBackdrop, false);
}

bool EQWindowManager::isOpen() const {
  plat::GameObject* w = eqWindow.get();
  return w && w->activeSelf();
}

std::string EQWindowManager::HzText(float hz) {
  // nearbyint follows the current rounding mode, by default halves to even: 440.5 gives "440 Hz"
  // and 441.5 gives "442 Hz".
  double r = std::nearbyint(static_cast<double>(hz));
  return std::to_string(static_cast<long long>(r)) + " Hz";
}

// True only when a tutorial object exists as well, which is why the callers use
// EqTutorialSteps::current() without checking it again.
bool EQWindowManager::tutorialHooksApply() const {
  const std::string& type = CurrentGame::gameType;
  return type != "ProMixMode" && type != "FreeMixMode" && EqTutorialSteps::current() != nullptr;
}

void EQWindowManager::OpenEQWindow(int ch) {
  if (ch < 0 || ch >= GameConstants::MAX_CHANNEL_STRIPS) {
    plat::logError("EQ window: no channel " + std::to_string(ch));
    return;
  }
  // Opened again (from the strip and from the right panel): the controls of the first
  // opening go first, so no knob is left twice.
  if (isOpen()) CloseEQWindow();
  // Set before anything below runs: the spawning, the stored values and the per-frame hertz labels
  // all take the channel from here.
  channelInd = ch;
  show(eqWindow, true);
  show(eqBackdrop, true);

  const std::string& type = CurrentGame::gameType;
  std::string hostName;
  if (type == "ProMixMode" || type == "FreeMixMode")
    if (ConsoleHost* host = ConsoleHost::current()) hostName = host->channelDisplayName(ch);
  // A host name goes to the window as given and to the right panel in capitals. Without one, in
  // other game types or when the host has none, the window shows the song's name for the channel
  // and the right panel is left alone.
  if (!hostName.empty()) {
    if (auto* t = channelNameLabel.get()) t->text = hostName;
    if (auto* panel = RightPanelUIManager::Instance.get())
      if (auto* t = panel->channelName.get()) t->text = upper(hostName);
  } else if (auto* t = channelNameLabel.get()) {
    t->text = upper(currentSong.GetDispName(ch));
  }

  // The order matters: the knobs must exist before their stored positions can be set, and the
  // pages must be active before the swiper's Init counts them.
  activatePanels();
  spawnPanelContents();
  setControlsToCurrentVals();
  // The graph needs the channel first, as Graph() reads that channel's values. Drawing here avoids
  // waiting for its next update.
  if (auto* g = graph.get()) {
    g->channelInd = ch;
    g->Graph();
  }
  if (auto* s = pageSwiper.get()) s->Init();

  if (tutorialHooksApply()) {
    EqTutorialSteps* tut = EqTutorialSteps::current();
    // The first tutorial takes precedence when both are on; closing likewise reports to the second
    // only while the first is off.
    if (tut->eqTut1On())
      tut->eqTutorial1Step3Open();
    else if (tut->eqTut2On())
      tut->eqTutorial2Step3Open();
  }
}

void EQWindowManager::CloseEQWindow() {
  destroyPanelContents();
  deactivatePanels();
  if (tutorialHooksApply()) {
    EqTutorialSteps* tut = EqTutorialSteps::current();
    if (!tut->eqTut1On() && tut->eqTut2On()) tut->eqTutorial2Step3Close();
  }
}

// Tier 0 shows no page, tier 1 the filters alone, tier 2 and above both pages.
void EQWindowManager::activatePanels() {
  show(panel1, false);
  show(panel2, false);
  if (eqTier() >= 1) show(panel1, true);
  if (eqTier() >= 2) show(panel2, true);
}

void EQWindowManager::deactivatePanels() {
  show(panel1, false);
  show(panel2, false);
  show(eqWindow, false);
  show(eqBackdrop, false);
}

// Makes the two filter knobs from the tier's templates, then connects the sliders that the tier
// offers. A missing template or container skips just that knob, and the sliders are handled even
// when there are no templates at all.
void EQWindowManager::spawnPanelContents() {
  show(swipeForBands, false);
  const int ch = channelInd;
  EffectTierPrefabAccessor* tiers = effectTiers.get();
  if (eqTier() >= 1 && tiers) {
    auto make = [&](plat::GameObject* tmpl, plat::GameObject* container, const char* key) -> plat::GameObject* {
      if (!tmpl || !container) return nullptr;
      plat::GameObject* k = plat::GameObject::instantiate(*tmpl, container);
      cui::stretch(k);
      // The window's mixer is only a fallback for a knob that has none, and it is filled in before
      // the knob is attached to its mixer group.
      if (auto* fk = k->getComponent<FilterKnob>()) {
        if (!fk->mixer) fk->mixer = mixer;
      }
      // Mixer groups count channels from 1, while the listeners and KnobStatus count from 0.
      if (auto* lpk = k->getComponent<LowpassKnob>()) lpk->AttachUserMixerGroup(ch + 1);
      if (auto* hpk = k->getComponent<HighpassKnob>()) hpk->AttachUserMixerGroup(ch + 1);
      k->addComponent<DragKnob>();
      k->addComponentWith<KnobStatusListener>([&](KnobStatusListener& l) { l.Init(ch, key); });
      return k;
    };
    myLPKnob = make(tiers->lp.get(), lpContainer.get(), "lp");
    myHPKnob = make(tiers->hp.get(), hpContainer.get(), "hp");
    // The hint points at the bands page, which the first tier does not have.
    if (eqTier() >= 2) show(swipeForBands, true);
  }
  // All areas are hidden first so that bands above the current tier stay out of sight; the loop
  // below shows the others again.
  for (const Band& b : kBands) show(this->*b.area, false);
  KnobStatus* store = KnobStatus::instance.get();
  for (const Band& b : kBands) {
    if (eqTier() < b.minTier) continue;
    show(this->*b.area, true);
    plat::GameObject* sliderObj = (this->*b.slider).get();
    if (!sliderObj) continue;
    if (auto* eq = sliderObj->getComponent<EQSlider>()) {
      eq->AttachMixerParam(b.param + std::to_string(ch + 1));
      if (!eq->mixer) eq->mixer = mixer;
    }
    sliderObj->addComponentWith<SliderStatusListener>([&](SliderStatusListener& l) { l.Init(ch, b.key); });
    // The stored position is applied last, once the slider has its parameter, mixer and listener.
    if (auto* slider = sliderObj->getComponent<plat::Slider>(); slider && store)
      slider->setValue(store->GetKnobVal(ch, b.key));
  }
}

void EQWindowManager::destroyPanelContents() {
  if (eqTier() >= 1) {
    if (plat::GameObject* k = myLPKnob.get()) plat::GameObject::destroy(k);
    if (plat::GameObject* k = myHPKnob.get()) plat::GameObject::destroy(k);
  }
  myLPKnob.reset();
  myHPKnob.reset();
  // The sliders outlive the window's closing, so their parameter and listeners must come off here;
  // otherwise each opening would add another listener. The loop ignores the tier and cleans every
  // band.
  for (const Band& b : kBands) {
    plat::GameObject* sliderObj = (this->*b.slider).get();
    if (!sliderObj) continue;
    if (auto* eq = sliderObj->getComponent<EQSlider>()) eq->DetatchMixerParam();
    for (auto* l : sliderObj->getComponents<SliderStatusListener>()) plat::GameObject::destroy(l);
  }
  for (const Band& b : kBands) show(this->*b.area, false);
}

// Places only the filter knobs, since the sliders got their values while being connected. Without
// a KnobStatus the knobs keep their template position.
void EQWindowManager::setControlsToCurrentVals() {
  KnobStatus* store = KnobStatus::instance.get();
  if (!store) return;
  if (plat::GameObject* k = myLPKnob.get())
    if (auto* knob = k->getComponent<Knob>()) knob->SetRoundedPos(store->GetKnobVal(channelInd, "lp"));
  if (plat::GameObject* k = myHPKnob.get())
    if (auto* knob = k->getComponent<Knob>()) knob->SetRoundedPos(store->GetKnobVal(channelInd, "hp"));
}

// Shows the cut-offs as the mixer currently holds them, not as computed from the knobs. A
// parameter that cannot be read leaves the old text standing, and unchanged text is not written
// again.
void EQWindowManager::update() {
  if (!mixer) return;
  auto label = [&](const plat::Ref<plat::Text>& t, const char* word) {
    plat::Text* text = t.get();
    if (!text) return;
    float hz = 0;
    if (!mixer->getFloat(word + std::to_string(channelInd + 1), hz)) return;
    std::string s = HzText(hz);
    if (text->text != s) text->text = s;
  };
  label(lpHzLabel, "UserLP ");
  label(hpHzLabel, "UserHP ");
}

// ---- Buttons

void EQButton::OpenEQWindow() {
  plat::logInfo("opening EQ window for channel " + std::to_string(channelInd));
  if (auto* w = EQWindowManager::instance.get()) w->OpenEQWindow(channelInd);
  plat::logInfo("CHANNEL ID " + std::to_string(channelInd));
  // Selection needs a channel strip among the button's parents; a button placed elsewhere still
  // opens the window but selects nothing.
  if (auto* strip = gameObject().getComponentInParent<ChannelStripMetaData>())
    if (auto* panel = RightPanelUIManager::Instance.get()) panel->AddToSelectedChannels(&strip->gameObject());
}

void CloseEQ::CloseEQWindow() {
  if (auto* w = EQWindowManager::instance.get()) w->CloseEQWindow();
}

// ---- PageSwiperEQWindow

void PageSwiperEQWindow::Init() {
  if (plat::GameObject* main = plat::GameObject::find("Main Canvas")) {
    canvas = main->getComponent<plat::Canvas>();
    plat::logInfo("CANVAS = " + main->name());
  }
  // A snap still running would go on moving the pages after the reset, so it is stopped first.
  if (move_.valid()) stopRoutine(move_);
  moving_ = false;
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  rt.setLocalPosition({0, 0, 0});
  startPosition = rt.localPosition();
  currPageInd = 0;
  numPages = 0;
  // Only active children count as pages, yet currPageInd indexes all children, so the active pages
  // must come first among them.
  for (std::size_t i = 0; i < gameObject().childCount(); ++i)
    if (gameObject().child(i)->activeSelf()) ++numPages;
  plat::logInfo("num pages = " + std::to_string(numPages));
  currPage = gameObject().child(0);
}

void PageSwiperEQWindow::onDrag(plat::PointerEventData& e) {
  plat::logInfo("Dragging");
  // Touching the pages interrupts a snap. The stopped routine never reaches its last line, so
  // moving_ is cleared here.
  if (move_.valid() && move_.running()) {
    stopRoutine(move_);
    moving_ = false;
  }
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  plat::Vec3 p = rt.localPosition();
  // Pointer deltas are reference units already.
  rt.setLocalPosition({p.x + e.delta.x, 0, 0});
}

// Decides by the distance dragged, as a share of the page width, whether to turn one page or
// return. With w = 800 and rest at 0, release at x = -200 gives f = -0.25; if that meets
// percentThreshold and a next page exists, the target is -800. At the first or last page an
// outward drag snaps back.
void PageSwiperEQWindow::onEndDrag(plat::PointerEventData&) {
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  plat::RectTransform* parent = rt.parentRectTransform();
  auto corners = parent ? parent->worldCorners() : rt.worldCorners();
  // Width from the parent's bottom corners, in its own units.
  plat::Vec2 a, b;
  float w = 0;
  if (parent && parent->worldToLocal(corners[0], a) && parent->worldToLocal(corners[3], b)) w = (b - a).length();
  plat::Vec3 now = rt.localPosition();
  // Without a parent or a measurable width there is no share to compute, and dividing by w would
  // be meaningless, so the page just returns to rest.
  if (w <= 0) {
    move_ = startRoutine(SmoothMove(now, startPosition, easing));
    return;
  }
  float f = (now.x - startPosition.x) / w;
  plat::Vec3 target = startPosition;
  if (std::abs(f) >= percentThreshold) {
    if (f > 0 && currPageInd > 0) {
      --currPageInd;
      target.x = startPosition.x + w;
    } else if (f < 0 && currPageInd < numPages - 1) {
      ++currPageInd;
      target.x = startPosition.x - w;
    }
    currPage = gameObject().child(static_cast<std::size_t>(currPageInd));
  }
  // The rest position moves on before the animation ends, so a drag that interrupts the snap is
  // measured from the new page.
  startPosition = target;
  move_ = startRoutine(SmoothMove(now, target, easing));
}

plat::Routine PageSwiperEQWindow::SmoothMove(plat::Vec3 from, plat::Vec3 to, float seconds) {
  moving_ = true;
  float t = 0.0f;
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  while (t <= 1.0f) {
    // t advances before the position is set, so the last step is clamped to 1 and lands exactly on
    // the target, whatever the frame rate. The smoothstep below starts and ends at zero speed.
    t += plat::Engine::instance().deltaTime() / seconds;
    float c = std::clamp(t, 0.0f, 1.0f);
    float s = c * c * (3.0f - 2.0f * c);
    rt.setLocalPosition({from.x + (to.x - from.x) * s, from.y + (to.y - from.y) * s, from.z});
    co_await plat::nextFrame();
  }
  moving_ = false;
}

// ---- WindowGraph

void WindowGraph::onCloned(const plat::CloneMap& map) {
  graphContainer = map.remap(graphContainer);
  overlay = map.remap(overlay);
  labelTemplateX = map.remap(labelTemplateX);
  labelTemplateY = map.remap(labelTemplateY);
  // The circles and the line are remapped too, so a copy made after drawing moves its own instead
  // of the source's.
  for (auto& c : gameObjectList) c = map.remap(c);
  line = map.remap(line);
}

void WindowGraph::start() {
  if (!graphContainer)
    if (plat::GameObject* c = gameObject().findChild("Graph Container")) graphContainer = &plat::rectTransformOf(*c);
  if (plat::RectTransform* c = graphContainer.get()) {
    labelTemplateX = c->gameObject().findChild("Label Template X");
    labelTemplateY = c->gameObject().findChild("Label Template Y");
    graphHeight = c->rect().height;
  }
  yMax = 30.0f;
  xSize = 100.0f;
  started_ = true;
}

void WindowGraph::update() { Graph(); }

// Heights of the nine curve points on a scale where 15 is neutral: a slider at 0, 0.5 or 1 gives
// 1, 15 or 29. Bands sit at indices 2, 4 and 6; the odd points between them take a tenth of each
// neighbour's deviation. With low = 1 and the others 0.5, index 2 is 29, and indices 1 and 3 are
// 16.4.
std::array<float, 9> WindowGraph::Values(float low, float mid, float high) {
  float Lb = 28.0f * low + 1.0f, Mb = 28.0f * mid + 1.0f, Hb = 28.0f * high + 1.0f;
  return {1.0f,
          15.0f + (Lb - 15.0f) / 10.0f,
          Lb,
          15.0f + (Lb - 15.0f) / 10.0f + (Mb - 15.0f) / 10.0f,
          Mb,
          15.0f + (Mb - 15.0f) / 10.0f + (Hb - 15.0f) / 10.0f,
          Hb,
          15.0f + (Hb - 15.0f) / 10.0f,
          1.0f};
}

// Maps the knob to the x of the curve's left end: -75 at 0 and 200 at 1, with the power making it
// move slowly at first.
float WindowGraph::HighPassX(float hp) { return 275.0f * std::pow(hp, 1.874f) - 75.0f; }
// The right end's counterpart: 800 at 0 and 925 at 1.
float WindowGraph::LowPassX(float lp) { return 800.0f + 125.0f * std::pow(lp, 1.321f); }

void WindowGraph::Graph() {
  KnobStatus* store = KnobStatus::instance.get();
  if (!store) return;
  float low = store->GetKnobVal(channelInd, "low"), mid = store->GetKnobVal(channelInd, "mid");
  float high = store->GetKnobVal(channelInd, "high"), hp = store->GetKnobVal(channelInd, "hp");
  float lp = store->GetKnobVal(channelInd, "lp");
  std::array<float, 5> now{low, mid, high, hp, lp};
  // Graph() can be called by the window as well as by update, so the height is fetched here if it
  // is not known yet.
  if (graphHeight <= 0)
    if (plat::RectTransform* c = graphContainer.get()) graphHeight = c->rect().height;
  // Called every frame, so it redraws only when one of the five values changed or no line exists
  // yet.
  if (now == drawn_ && line) return;
  drawn_ = now;
  // ShowGraph reads these two members for the end heights, so they must be set before the call.
  hpKnobPos = hp;
  lpKnobPos = lp;
  ShowGraph(Values(low, mid, high), HighPassX(hp), LowPassX(lp));
}

void WindowGraph::ShowGraph(const std::array<float, 9>& input, float highPass, float lowPass) {
  std::array<float, 9> values = input;
  points.clear();
  for (int i = 0; i < 9; ++i) {
    float x = kLogScaleX[i];
    if (i == 1) {
      // The neighbour of each end point follows it by a tenth of its travel: from -7.5 to 20 here,
      // and from 0 to 12.5 at index 7.
      x = highPass / 10.0f + kLogScaleX[1];
    } else if (i == 0) {
      x = highPass;
      // Raises the left end as the high-pass opens: 15 at 0, 8 at 0.25, and 1 at 0.5, where it
      // meets the default without a jump. The low-pass end mirrors this above 0.5, reaching 15 at
      // 1.
      if (hpKnobPos < 0.5f) values[0] = (1.0f - hpKnobPos) * 28.0f - 13.0f;
    } else if (i == 7) {
      x = (lowPass - 800.0f) / 10.0f + kLogScaleX[7];
    } else if (i == 8) {
      x = lowPass;
      if (lpKnobPos > 0.5f) values[8] = lpKnobPos * 28.0f - 13.0f;
    }
    // Scales to the container: with yMax at 30, a neutral 15 lies at half its height.
    float y = values[static_cast<std::size_t>(i)] / yMax * graphHeight;
    points.push_back({x, y, -15.0f});
    // Even points, the two ends and three bands, get circles 0 to 4; odd points only shape the
    // curve.
    if (i % 2 == 0) CreateCircle(i / 2, {x, y});
  }
  createPointConnection();
}

void WindowGraph::CreateCircle(int i, plat::Vec2 at) {
  static const plat::Color colours[5] = {
      {0.92f, 0.33f, 0.31f, 1}, {0.96f, 0.80f, 0.30f, 1}, {0.38f, 0.82f, 0.45f, 1}, {0.30f, 0.82f, 0.86f, 1},
      {0.36f, 0.55f, 0.95f, 1}};
  plat::RectTransform* parent = overlay.get();
  if (!parent) return;
  // Each circle is created once and kept in its slot; later draws only move it.
  if (gameObjectList.size() < 5) gameObjectList.resize(5);
  plat::GameObject* c = gameObjectList[static_cast<std::size_t>(i)].get();
  if (!c) {
    c = plat::GameObject::create("circle", &parent->gameObject());
    c->addComponentWith<plat::Image>([&](plat::Image& im) {
      im.setSprite(circleSprite);
      im.color = colours[i % 5];
      im.raycastTarget = false;
    });
    gameObjectList[static_cast<std::size_t>(i)] = c;
  }
  plat::RectTransform& rt = plat::rectTransformOf(*c);
  rt.anchorMin = rt.anchorMax = {0, 0};
  rt.pivot = {0.5f, 0.5f};
  rt.sizeDelta = {20, 20};
  rt.anchoredPosition = at;
}

// Joins neighbouring points by two quadratic Béziers that meet at the midpoint. Each control point
// has its end point's height, so the curve is level at the points. From (0,0) to (100,40) the
// controls are (25,0) and (75,40) around (50,20): both halves have direction (25,20) there, so the
// join is smooth. Fewer than two points give an empty curve.
std::vector<plat::Vec2> WindowGraph::Curve(const std::vector<plat::Vec3>& pts) {
  std::vector<plat::Vec2> out;
  auto quad = [&](plat::Vec2 p0, plat::Vec2 p1, plat::Vec2 p2) {
    const float step = 1.0f / 7.0f;
    for (float t = 0.0f; t <= 1.0f; t += step) {
      float u = 1.0f - t;
      out.push_back(p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t));
    }
  };
  for (std::size_t i = 1; i < pts.size(); ++i) {
    plat::Vec2 a = pts[i - 1].xy(), b = pts[i].xy();
    plat::Vec2 m = (a + b) * 0.5f;
    plat::Vec2 c1{a.x + (b.x - a.x) / 4.0f, a.y};
    plat::Vec2 c2{b.x - (b.x - a.x) / 4.0f, b.y};
    quad(a, c1, m);
    quad(m, c2, b);
  }
  return out;
}

void WindowGraph::createPointConnection() {
  plat::RectTransform* container = graphContainer.get();
  if (!container) return;
  plat::LineRenderer* l = line.get();
  if (!l) {
    plat::GameObject* obj = plat::GameObject::create("dotConnection", &container->gameObject());
    plat::RectTransform& rt = plat::rectTransformOf(*obj);
    // Anchors and pivot at the bottom left make the line's local coordinates the same as the
    // container's, measured from that corner as the circles are in the overlay.
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.anchoredPosition = {0, 0};
    rt.sizeDelta = container->rect().size();
    l = &obj->addComponentWith<plat::LineRenderer>([&](plat::LineRenderer& lr) {
      lr.width = lineWidth;
      lr.color = {0.18f, 0.77f, 0.71f, 1};
    });
    line = l;
  }
  // The line object is reused; only its points are replaced on a redraw.
  l->points = Curve(points);
}
