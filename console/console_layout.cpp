/*
 * Builds the console's object tree at fixed pixel positions and hands back a ConsoleView of plain
 * pointers into it. Build is the entry: it makes the canvas, systems and templates, then runs one
 * helper per screen area, each adding children and filling its own fields of the view. The helpers
 * share state only through that view, so their order matters: the right panel and EQ layer read
 * the templates, and the expand layer needs the strip row made by board. Windows and pages are
 * built complete and then switched off, to be shown later by their managers.
 */
#include "console/console_layout.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "console/channel_strip.h"
#include "console/console_sprites.h"
#include "console/console_ui.h"
#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/right_panel.h"
#include "console/tokens.h"
#include "console/upgrades.h"
#include "platform/ui.h"

namespace ConsoleLayout {
namespace {

using cui::image;
using cui::label;
using cui::node;
using cui::stretched;
using plat::GameObject;
using plat::Image;
using plat::TextAnchor;

// The three columns leave gaps of 20: the left one ends at 24 + 240 = 264 and the board starts at
// 284, the board ends at 1556 and the right panel starts at 1576. Change one width and the next
// column's x must move with it.
constexpr float kLeftX = 24, kLeftW = 240;
constexpr float kBoardX = 284, kBoardW = 1272;
constexpr float kRightX = 1576, kRightW = 320;
constexpr float kTop = 24, kPanelH = 1032;

// Returns the object, not the Text, so a caller can still adjust the label; bandArea fetches the
// Text to centre it.
GameObject* caption(GameObject* parent, const std::string& text, float x, float y, float w) {
  GameObject* g = node("Caption " + text, parent, x, y, w, 26);
  label(g, text, 17, TextAnchor::MiddleLeft, cui::kMuted, true);
  return g;
}

// The group sets only the children's positions. With control and expansion off they keep the size
// given to node(), while the 0, 0 passed as their position is replaced by the layout.
GameObject* row(const std::string& name, GameObject* parent, float x, float y, float w, float h, float spacing) {
  GameObject* g = node(name, parent, x, y, w, h);
  g->addComponentWith<plat::HorizontalLayoutGroup>([&](plat::HorizontalLayoutGroup& l) {
    l.spacing = spacing;
    l.childAlignment = TextAnchor::MiddleLeft;
    l.childControlWidth = false;
    l.childControlHeight = false;
    l.childForceExpandWidth = false;
    l.childForceExpandHeight = false;
  });
  return g;
}

// The inner width is 240 - 2 * 22 = 196, which three 60 wide tokens with two gaps of 8 fill
// exactly (180 + 16). A fourth token or a wider gap would run past the padding.
void leftPanel(ConsoleView& v) {
  GameObject* p = node("Left Panel", v.mainCanvas, kLeftX, kTop, kLeftW, kPanelH);
  image(p, "left_panel", Image::Type::Sliced);
  v.leftPanel = p;
  const float pad = 22;
  caption(p, "ROUNDS", pad, 24, kLeftW - 2 * pad);
  GameObject* tokens = row("Rounds", p, pad, 58, kLeftW - 2 * pad, 60, 8);
  auto& rounds = tokens->addComponentWith<MixRoundsManager>(
      [](MixRoundsManager& m) { m.checkIcon = plat::SpriteRegistry::instance().get("check"); });
  for (int i = 0; i < 3; ++i) {
    GameObject* t = node("Token " + std::to_string(i), tokens, 0, 0, 60, 60);
    image(t, "token");
    GameObject* holder = stretched("Mark Holder", t);
    GameObject* mark = stretched("Check", holder, 4);
    Image& mi = image(mark, "");
    // The mark has no sprite yet and stays disabled, so a fresh token shows no result. The check
    // sprite is given to the manager above, not to this image.
    mi.setEnabled(false);
    mi.raycastTarget = false;
    rounds.tokens[static_cast<std::size_t>(i)] = t;
  }
  v.rounds = &rounds;
  caption(p, "LIVES", pad, 144, kLeftW - 2 * pad);
  GameObject* hearts = row("Lives", p, pad, 178, kLeftW - 2 * pad, 60, 8);
  auto& lives = hearts->addComponent<LivesManager>();
  for (int i = 0; i < 3; ++i) {
    GameObject* h = node("Heart " + std::to_string(i), hearts, 0, 0, 60, 60);
    image(h, "heart");
    lives.tokens[static_cast<std::size_t>(i)] = h;
  }
  v.lives = &lives;
  GameObject* rule = node("Rule", p, pad, 268, kLeftW - 2 * pad, 2);
  image(rule, "white", Image::Type::Simple, plat::Color(1, 1, 1, 0.08f)).raycastTarget = false;
  // Left empty here for the game mode to fill. It takes the rest of the panel: 1032 - 290 - 22 =
  // 720 high.
  v.mixControls = node("Mix Controls", p, pad, 290, kLeftW - 2 * pad, kPanelH - 290 - pad);
}

void board(ConsoleView& v, plat::AudioMixer*) {
  GameObject* b = node("Mixing Board Panel", v.mainCanvas, kBoardX, kTop, kBoardW, kPanelH);
  image(b, "mixing_board_panel", Image::Type::Sliced);
  v.mixingBoardPanel = b;
  GameObject* card = node("Instrument Label", b, 20, 20, kBoardW - 40, 150);
  image(card, "instrument_label_display", Image::Type::Sliced);
  v.instrumentLabel = card;
  GameObject* now = node("Now Mixing", card, 28, 18, 600, 24);
  label(now, "NOW MIXING", 17, TextAnchor::MiddleLeft, cui::kMuted, true);
  // Title and details stop short of the effect-tier summary on the right.
  GameObject* title = node("Song Title", card, 28, 44, 748, 54);
  v.songTitle = &label(title, "", 40, TextAnchor::MiddleLeft, cui::kInk, true);
  GameObject* details = node("Song Details", card, 28, 100, 748, 34);
  v.songDetails = &label(details, "", 23, TextAnchor::MiddleLeft, cui::kAccent);
  // Right aligned with a margin of 28: x is 1232 - 420 - 28 = 784, just past the title's right
  // edge at 28 + 748 = 776. Widening either side makes them overlap.
  GameObject* fxCaption = node("Effects Caption", card, kBoardW - 40 - 420 - 28, 18, 420, 24);
  label(fxCaption, "EFFECT TIERS", 17, TextAnchor::MiddleRight, cui::kMuted, true);
  GameObject* fx = node("Effects Summary", card, kBoardW - 40 - 420 - 28, 50, 420, 80);
  v.effectsSummary = &label(fx, "", 21, TextAnchor::UpperRight, cui::kInk);

  // The row starts empty, and strips cloned under it later are spaced by the group. Centre
  // alignment keeps a question with few channels in the middle of the board.
  GameObject* strips = node("Mixer", b, 20, 198, kBoardW - 40, ConsoleTemplateBuilder::kStripHeight);
  strips->addComponentWith<plat::HorizontalLayoutGroup>([](plat::HorizontalLayoutGroup& l) {
    l.spacing = 23;
    l.childAlignment = TextAnchor::MiddleCenter;
    l.childControlWidth = false;
    l.childControlHeight = false;
    l.childForceExpandWidth = false;
    l.childForceExpandHeight = false;
  });
  v.mixerRow = strips;
  b->addComponentWith<MixerMetaData>([&](MixerMetaData& m) { m.mixer = strips; });
}

// Builds the large view of one channel. ch counts from 0 and is the slot in zoom.zoomWindows,
// while the object's name counts from 1: channel 0 is "Zoom Window 1". The labels start empty; the
// ZoomWindow component keeps the references needed to fill them.
void zoomWindow(GameObject* area, int ch, ZoomWindowManager& zoom) {
  GameObject* w = stretched("Zoom Window " + std::to_string(ch + 1), area);
  image(w, "zoom_window", Image::Type::Sliced);
  auto& zw = w->addComponent<ZoomWindow>();
  // Equals the width of the "Zoom Windows" area, 320 - 40 = 280. The channel name ends at 20 + 200
  // = 220, short of the close button at 224.
  const float W = kRightW - 40;
  GameObject* name = node("Channel Name", w, 20, 18, W - 80, 34);
  zw.channelName = &label(name, "", 25, TextAnchor::MiddleLeft, cui::kAccent, true);
  GameObject* effect = node("Effect Name", w, 20, 54, W - 80, 28);
  zw.effectName = &label(effect, "", 19, TextAnchor::MiddleLeft, cui::kMuted, true);
  GameObject* close = node("Close Button", w, W - 56, 16, 40, 40);
  Image& ci = image(close, "close");
  close->addComponentWith<plat::Button>([&](plat::Button& b) {
    b.targetGraphic = &ci;
    b.onClick.addListener<ZoomWindow>(&zw, [](ZoomWindow& z) { z.DeselectWindow(); });
  });
  GameObject* dial = cui::centred("Dial", w, W / 2, 300, 260, 260);
  // Both knob spaces take the same spot in the middle of the dial, so a knob shown in either
  // appears in the same place. The label circle below shares that centre too.
  zw.panKnobSpace = cui::centred("Pan Knob Space", dial, 130, 130, 150, 150);
  zw.reverbDelaySpace = cui::centred("Reverb Delay Space", dial, 130, 130, 150, 150);
  GameObject* circleObj = cui::centred("Label Circle", dial, 130, 130, 0, 0);
  auto& circle = circleObj->addComponentWith<ZoomWindowLabelCircle>([](ZoomWindowLabelCircle& c) { c.radius = 104; });
  for (int k = 0; k < 5; ++k) {
    GameObject* l = cui::centred("Label " + std::to_string(k), circleObj, 0, 0, 120, 26);
    plat::RectTransform& rt = plat::rectTransformOf(*l);
    // Anchoring to the middle of the zero-sized circle object makes each label's position an
    // offset from the dial's centre, which is what a radius needs.
    rt.anchorMin = rt.anchorMax = {0.5f, 0.5f};
    plat::Text& lt = label(l, "", 16, TextAnchor::MiddleCenter, cui::kInk, true);
    // Lets a label longer than its 120 wide box run out on one line and not wrap into the dial.
    lt.horizontalOverflow = plat::Text::HorizontalWrap::Overflow;
    l->setActive(false);
    circle.labels[static_cast<std::size_t>(k)] = l;
  }
  zw.labelCircle = &circle;
  GameObject* hint = node("Hint", w, 16, 560, W - 32, 60);
  label(hint, "Drag up or down to turn", 17, TextAnchor::MiddleCenter, cui::kMuted);
  // Hidden only after its children are in place; the manager holds the pointer, so the window can
  // be found while inactive.
  w->setActive(false);
  zoom.zoomWindows[static_cast<std::size_t>(ch)] = &zw;
}

void rightPanel(ConsoleView& v) {
  GameObject* p = node("Right Panel", v.mainCanvas, kRightX, kTop, kRightW, kPanelH);
  image(p, "left_panel", Image::Type::Sliced);
  const float pad = 20, W = kRightW - 2 * pad;
  caption(p, "SELECTED CHANNEL", pad, 22, W);
  GameObject* display = node("Channel Name Display", p, pad, 54, W, 66);
  image(display, "instrument_label_display", Image::Type::Sliced);
  GameObject* name = stretched("Channel Name", display, 10);
  plat::Text& nameText = label(name, "", 28, TextAnchor::MiddleCenter, cui::kAccent, true);
  auto& panel = p->addComponentWith<RightPanelUIManager>([&](RightPanelUIManager& r) { r.channelName = &nameText; });
  v.rightPanel = &panel;

  caption(p, "EFFECTS", pad, 140, W);
  struct B {
    const char* name;
    const char* text;
    int index;
    float x, y;
  };
  // Two columns with a gap of 12: (280 - 12) / 2 = 134 wide, the second starting at 146. The
  // second row starts at 174 + 76 + 12 = 262 and ends at 338, which leaves 24 above the zoom area
  // at 362.
  const float bw = (W - 12) / 2, bh = 76;
  const B buttons[] = {{"Pan Button", "PAN", RightPanelUIManager::kPan, 0, 174},
                       {"Delay Button", "DELAY", RightPanelUIManager::kDelay, bw + 12, 174},
                       {"Reverb Button", "REVERB", RightPanelUIManager::kReverb, 0, 174 + bh + 12},
                       {"EQ Button", "EQ", RightPanelUIManager::kEQ, bw + 12, 174 + bh + 12}};
  plat::Button* made[4] = {};
  for (int i = 0; i < 4; ++i) {
    const B& d = buttons[i];
    GameObject* g = node(d.name, p, pad + d.x, d.y, bw, bh);
    plat::Button& btn = cui::button(g, d.text, 23);
    // Copied to a local int so the listener captures the value. The buttons array is gone when
    // this function returns, and a captured reference to d would dangle at the first click.
    int index = d.index;
    btn.onClick.addListener<RightPanelUIManager>(
        &panel, [index](RightPanelUIManager& r) { r.OpenRightPanelZoomWindow(index); });
    // made follows the order of buttons: 0 pan, 1 delay, 2 reverb, 3 EQ. The assignments to
    // v.upgrades at the end rely on it, so a reordered table needs them changed as well.
    made[i] = &btn;
  }
  // Under the windows, for while none is open.
  GameObject* zoomHint = node("Zoom Hint", p, pad, 362, W, kPanelH - 362 - pad);
  image(zoomHint, "panel_dark", Image::Type::Sliced, plat::Color(1, 1, 1, 0.45f)).raycastTarget = false;
  GameObject* zoomHintText = stretched("Text", zoomHint, 24);
  label(zoomHintText, "Press an effect, or turn a strip's knob, to see it large here.", 19, TextAnchor::MiddleCenter,
        cui::kMuted)
      .horizontalOverflow = plat::Text::HorizontalWrap::Wrap;
  // The same rectangle as the hint, and each window stretches over all of it, so an open window
  // covers the hint without the hint being switched off.
  GameObject* zoomArea = node("Zoom Windows", p, pad, 362, W, kPanelH - 362 - pad);
  auto& zoom = zoomArea->addComponentWith<ZoomWindowManager>(
      [&](ZoomWindowManager& z) { z.effectTiers = v.templates.effectTiers; });
  // Windows are made for channels 0 to 4 up front, whatever number of strips a question has.
  for (int ch = 0; ch < 5; ++ch) zoomWindow(zoomArea, ch, zoom);
  v.zoom = &zoom;
  if (v.upgrades) {
    v.upgrades->PanButton = made[0];
    v.upgrades->DelayButton = made[1];
    v.upgrades->ReverbButton = made[2];
    v.upgrades->EQButton = made[3];
  }
}

void expandLayer(ConsoleView& v) {
  GameObject* layer = stretched("Expand Layer", v.mainCanvas);
  GameObject* backdrop = stretched("Backdrop", layer);
  image(backdrop, "white", Image::Type::Simple, plat::Color(0.02f, 0.03f, 0.05f, 0.62f));
  backdrop->addComponent<ExpandLayer>();
  layer->setActive(false);
  v.expandLayer = layer;
  // The manager goes on the strip row and not on the layer, which has just been made inactive.
  // This needs v.mixerRow, so board() must have run before.
  v.expand = &v.mixerRow->addComponentWith<ExpandChannelStripManager>([&](ExpandChannelStripManager& m) {
    m.channelStripSpacePrefab = v.templates.stripSpace;
    m.expandLayer = layer;
  });
}

// One band of the EQ window's second page: caption, vertical slider and its gain in dB.
GameObject* bandArea(GameObject* page, const std::string& name, const std::string& title, float x,
                     plat::AudioMixer* mixer, plat::Ref<plat::GameObject>& sliderOut) {
  // The area is 200 wide and hidden at the end; the caller stores the returned area, while the
  // slider object goes out through sliderOut.
  GameObject* area = node(name, page, x, 0, 200, 370);
  caption(area, title, 0, 8, 200)->getComponent<plat::Text>()->alignment = TextAnchor::MiddleCenter;
  GameObject* s = cui::centred(title + " Slider", area, 100, 190, 64, 260);
  // Fully transparent, but its raycastTarget is left alone, unlike the flat mark's. The whole 64
  // by 260 box can then take the pointer, not just the 22 wide track.
  image(s, "white", Image::Type::Simple, plat::Color(0, 0, 0, 0));
  GameObject* track = GameObject::create("Background", s);
  plat::RectTransform& trt = plat::rectTransformOf(*track);
  // Anchored to the slider's bottom and top at its middle: the height follows the slider with
  // nothing added (sizeDelta.y is 0), and only the width of 22 is fixed.
  trt.anchorMin = {0.5f, 0};
  trt.anchorMax = {0.5f, 1};
  trt.sizeDelta = {22, 0};
  image(track, "fader_track", Image::Type::Sliced);
  // Shares the slider's centre at y 190, so it marks the handle's position at value 0.5, the
  // starting value below.
  GameObject* centre = cui::centred("Flat Mark", area, 100, 190, 44, 2);
  image(centre, "white", Image::Type::Simple, plat::Color(1, 1, 1, 0.25f)).raycastTarget = false;
  Image& hi = cui::bandSliderHandle(s);
  GameObject* handle = &hi.gameObject();
  plat::RectTransform& hrt = plat::rectTransformOf(*handle);
  GameObject* value = node("Gain", area, 0, 330, 200, 30);
  plat::Text& gain = label(value, "\u00B10.0 dB", 19, TextAnchor::MiddleCenter, cui::kInk, true);
  // Added before the Slider, whose listener binds to this component.
  auto& eq = s->addComponentWith<EQSlider>([&](EQSlider& e) {
    e.mixer = mixer;
    e.handleReference = handle;
  });
  // The listener lives on the slider and can outlast the text, so it holds a weak reference and
  // checks it at each change.
  plat::Ref<plat::Text> gainRef(&gain);
  s->addComponentWith<plat::Slider>([&](plat::Slider& sl) {
    sl.direction = plat::Slider::Direction::BottomToTop;
    sl.handleRect = &hrt;
    sl.targetGraphic = &hi;
    // Sets the starting position without calling listeners, so building the screen writes nothing
    // to the mixer. The gain text was created with the matching reading.
    sl.setValueWithoutNotify(0.5f);
    sl.onValueChanged.addListener<EQSlider>(&eq, [](EQSlider& e, float x) { e.SetParam(x); });
    sl.onValueChanged.addListener([gainRef](float x) {
      if (plat::Text* t = gainRef.get()) {
        // Converts an amplitude factor to decibels: a gain of 2 gives 20 * 0.301 = 6.02, shown as
        // "+6.0 dB", and 0.5 gives "-6.0 dB".
        float db = 20.0f * std::log10(EQSlider::GainOf(x));
        char buf[24];
        // Values that would round to zero get a fixed text; otherwise the forced sign would make
        // the label flicker between "+0.0" and "-0.0" around the centre.
        if (std::abs(db) < 0.05f)
          std::snprintf(buf, sizeof buf, "\u00B10.0 dB");
        else
          std::snprintf(buf, sizeof buf, "%+.1f dB", static_cast<double>(db));
        t->text = buf;
      }
    });
  });
  sliderOut = s;
  area->setActive(false);
  return area;
}

// The layer itself stays active because it carries the EQWindowManager. What is hidden at the end
// are its parts: both pages, the window and the backdrop.
void eqLayer(ConsoleView& v, plat::AudioMixer* mixer) {
  GameObject* layer = stretched("EQ Layer", v.mainCanvas);
  auto& eq = layer->addComponentWith<EQWindowManager>([&](EQWindowManager& m) {
    m.mixer = mixer;
    m.effectTiers = v.templates.effectTiers;
  });
  v.eq = &eq;
  // Over the strips and the left panel; the right panel's EQ button stays in reach.
  GameObject* backdrop = node("EQ Backdrop", layer, 0, 0, kRightX - 10, plat::kReferenceHeight);
  image(backdrop, "white", Image::Type::Simple, plat::Color(0.02f, 0.03f, 0.05f, 0.7f));
  eq.eqBackdrop = backdrop;

  // Centred on 960, 540, the window spans x 400 to 1520 and so stays within the backdrop, which
  // ends at 1566.
  const float W = 1120, H = 840;
  GameObject* w = cui::centred("EQ Window", layer, 960, 540, W, H);
  image(w, "eq_window", Image::Type::Sliced);
  eq.eqWindow = w;
  GameObject* title = node("Title", w, 40, 26, 300, 44);
  label(title, "EQUALISER", 32, TextAnchor::MiddleLeft, cui::kInk, true);
  GameObject* name = node("Channel Name", w, 320, 26, 600, 44);
  eq.channelNameLabel = &label(name, "", 32, TextAnchor::MiddleLeft, cui::kAccent, true);
  GameObject* close = node("Close Button", w, W - 84, 22, 52, 52);
  Image& ci = image(close, "close");
  auto& closer = close->addComponent<CloseEQ>();
  close->addComponentWith<plat::Button>([&](plat::Button& b) {
    b.targetGraphic = &ci;
    b.onClick.addListener<CloseEQ>(&closer, [](CloseEQ& c) { c.CloseEQWindow(); });
  });

  // The response graph: x from -75 (high-pass corner) to 925 (low-pass corner).
  GameObject* g = node("Graph", w, 40, 96, W - 80, 320);
  image(g, "panel_dark", Image::Type::Sliced);
  // The plot origin sits 95 in, so a curve from -75 to 925 runs from 20 to 1020 and keeps a margin
  // of 20 on both sides of the 1040 wide graph.
  const float gx = 95, gy = 24, gw = 850, gh = 250;
  auto& graph = g->addComponent<WindowGraph>();
  // Heights are on a scale of 0 to 30, counted from the bottom of the plot. For 15, y is 24 + 250
  // - 125 - 1 = 148, so the 2 high line is centred on 149. That middle line is drawn brighter; the
  // exact float comparison holds because the values are these same literals.
  for (float value : {1.0f, 8.0f, 15.0f, 22.0f, 29.0f}) {
    GameObject* line = node("Grid", g, 20, gy + gh - value / 30.0f * gh - 1, W - 80 - 40, 2);
    image(line, "white", Image::Type::Simple, plat::Color(1, 1, 1, value == 15.0f ? 0.16f : 0.05f)).raycastTarget =
        false;
  }
  struct Mark {
    const char* text;
    float x;
  };
  // x is measured from the plot's left edge, as in the container below. The -1 and -40 centre the
  // 2 wide line and the 80 wide text on the mark: for LOW, 95 + 316 = 411 gives a line at 410 and
  // a text at 371.
  for (const Mark& m : {Mark{"HP", 0}, Mark{"LOW", 316}, Mark{"MID", 486}, Mark{"HIGH", 656}, Mark{"LP", 850}}) {
    GameObject* grid = node(std::string("Grid ") + m.text, g, gx + m.x - 1, gy, 2, gh);
    image(grid, "white", Image::Type::Simple, plat::Color(1, 1, 1, 0.05f)).raycastTarget = false;
    GameObject* t = node(std::string("Axis ") + m.text, g, gx + m.x - 40, gy + gh + 8, 80, 26);
    label(t, m.text, 16, TextAnchor::MiddleCenter, cui::kMuted, true);
  }
  GameObject* container = node("Graph Container", g, gx, gy, gw, gh);
  plat::RectTransform& crt = plat::rectTransformOf(*container);
  // With the pivot at the lower left, the container's origin is the plot's bottom left corner.
  // Moving the pivot alone would shift the rectangle, so the position is set again to that corner,
  // (95, -274), with y negative going down. The overlay gets the same treatment and must stay
  // identical, or its drawing would not line up with the curve.
  crt.pivot = {0, 0};
  crt.anchoredPosition = {gx, -(gy + gh)};
  node("Label Template X", container, 0, 0, 10, 10)->setActive(false);
  node("Label Template Y", container, 0, 0, 10, 10)->setActive(false);
  GameObject* overlay = node("Overlay", g, gx, gy, gw, gh);
  plat::RectTransform& ort = plat::rectTransformOf(*overlay);
  ort.pivot = {0, 0};
  ort.anchoredPosition = {gx, -(gy + gh)};
  graph.graphContainer = &crt;
  graph.overlay = &ort;
  graph.lineWidth = 4;
  eq.graph = &graph;

  // The two pages, side by side in a clipped viewport.
  // Centred, so the swiper's resting local position is zero.
  GameObject* viewport = cui::centred("Pages Viewport", w, W / 2, 436 + 185, W - 80, 370);
  // Clips to the viewport, which hides the second page while it waits one width to the right.
  viewport->addComponent<plat::RectMask2D>();
  GameObject* swiperObj = stretched("Page Swiper", viewport);
  auto& swiper = swiperObj->addComponent<PageSwiperEQWindow>();
  eq.pageSwiper = &swiper;
  // The page width equals the viewport's, 1040. The bands page starts at exactly x = PW, so moving
  // the swiper left by one page width brings it fully into view.
  const float PW = W - 80;
  GameObject* filters = node("Filters Page", swiperObj, 0, 0, PW, 370);
  // Invisible, but it gives the page a surface over its whole area, so a drag can begin between
  // the controls. The bands page has the same.
  image(filters, "white", Image::Type::Simple, plat::Color(0, 0, 0, 0));
  GameObject* bands = node("Bands Page", swiperObj, PW, 0, PW, 370);
  image(bands, "white", Image::Type::Simple, plat::Color(0, 0, 0, 0));
  eq.panel1 = filters;
  eq.panel2 = bands;

  // container and hz are references to the manager's own members, so the assignments in the loop
  // fill eq directly. A plain copy here would leave the manager without them.
  struct Filter {
    const char* title;
    float x;
    plat::Ref<plat::GameObject>& container;
    plat::Ref<plat::Text>& hz;
  };
  // The columns are centred at 1040 * 0.3 = 312 and 1040 * 0.7 = 728, evenly placed about the
  // middle at 520.
  Filter fs[] = {{"HIGH-PASS", PW * 0.3f, eq.hpContainer, eq.hpHzLabel}, {"LOW-PASS", PW * 0.7f, eq.lpContainer, eq.lpHzLabel}};
  for (Filter& f : fs) {
    GameObject* cap = cui::centred(std::string(f.title) + " Caption", filters, f.x, 24, 300, 28);
    label(cap, f.title, 19, TextAnchor::MiddleCenter, cui::kMuted, true);
    f.container = cui::centred(std::string(f.title) + " Container", filters, f.x, 160, 200, 200);
    GameObject* hz = cui::centred(std::string(f.title) + " Hz", filters, f.x, 298, 300, 40);
    f.hz = &label(hz, "", 30, TextAnchor::MiddleCenter, cui::kInk, true);
  }
  GameObject* swipeBands = node("Swipe For Bands", filters, PW - 420, 334, 420, 30);
  label(swipeBands, "Swipe left for the bands  \u203A", 18, TextAnchor::MiddleRight, cui::kMuted);
  eq.swipeForBands = swipeBands;
  // The 200 wide areas start at 200, 420 and 640, with gaps of 20, so the group spans 200 to 840
  // and is centred on the page. Each call also stores its slider object in eq.
  eq.lowSliderArea = bandArea(bands, "Low Slider Area", "LOW", PW / 2 - 320, mixer, eq.lowSlider);
  eq.midSliderArea = bandArea(bands, "Mid Slider Area", "MID", PW / 2 - 100, mixer, eq.midSlider);
  eq.highSliderArea = bandArea(bands, "High Slider Area", "HIGH", PW / 2 + 120, mixer, eq.highSlider);
  GameObject* swipeFilters = node("Swipe For Filters", bands, 0, 334, 250, 30);
  label(swipeFilters, "\u2039  Swipe right for the filters", 18, TextAnchor::MiddleLeft, cui::kMuted);
  eq.swipeForFilters = swipeFilters;

  filters->setActive(false);
  bands->setActive(false);
  w->setActive(false);
  backdrop->setActive(false);
}

}  // namespace

void ApplySkin(const ConsoleView& v) {
  GameObject* strip = v.templates.strip;
  // Looks a part up by its path under the strip template and gives nullptr when there is no
  // template, which is then passed on as that argument.
  auto part = [strip](const char* path) { return strip ? strip->findChild(path) : nullptr; };
  // Arguments are matched by position and several share one type, so two swapped ones would still
  // compile and dress the wrong object.
  MixingBoardHelper::APPLY_SKINS(v.background, part(StripSkinPaths::kExpandButton), part(StripSkinPaths::kFaderHandle),
                                 part(StripSkinPaths::kFaderTrack), part(StripSkinPaths::kLevelMeterGlass),
                                 part(StripSkinPaths::kLevelNotches), part(StripSkinPaths::kVolumePanel),
                                 v.instrumentLabel, v.leftPanel, v.mixingBoardPanel, strip);
}

// Reads the static tiers at the time of the call, so the text has to be fetched again after a tier
// changes. A tier of 0 or less shows a dash: pan 4, EQ 2, reverb 0 and delay 3 give "PAN 4   EQ 2"
// over "REVERB –   DELAY 3". The fader adds a third line only while its tier is 0 or less.
std::string EffectsSummary() {
  auto part = [](const char* name, int t) {
    return std::string(name) + (t > 0 ? " " + std::to_string(t) : std::string(" \u2013"));
  };
  std::string s = part("PAN", Upgrades::panTier) + "   " + part("EQ", Upgrades::eqTier) + "\n" +
                  part("REVERB", Upgrades::reverbTier) + "   " + part("DELAY", Upgrades::delayTier);
  if (Upgrades::volumeTier <= 0) s += "\nFADER LOCKED";
  return s;
}

ConsoleView Build(plat::AudioMixer* mixer) {
  // Comes first because the helpers below ask for sprites by name as they build.
  ConsoleSprites::Install();
  ConsoleView v;
  GameObject* canvas = GameObject::create("Main Canvas");
  plat::RectTransform& rt = plat::rectTransformOf(*canvas);
  // Anchors and pivot at the lower left with a fixed size, so the pixel positions used throughout
  // refer to the reference resolution.
  rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
  rt.sizeDelta = {plat::kReferenceWidth, plat::kReferenceHeight};
  canvas->addComponent<plat::Canvas>();
  v.mainCanvas = canvas;

  GameObject* systems = GameObject::create("Console Systems");
  v.knobStatus = &systems->addComponent<KnobStatus>();
  v.upgrades = &systems->addComponent<Upgrades>();
  // Must precede rightPanel, expandLayer and eqLayer, which copy effectTiers or the strip space
  // out of the templates. Likewise v.upgrades has to be set before rightPanel, or the effect
  // buttons are not handed to it.
  v.templates = ConsoleTemplateBuilder::Build(mixer);

  // The background is created before the panels so that it lies behind them; the expand and EQ
  // layers come last, over the console.
  v.background = stretched("Background", canvas);
  image(v.background, "main_bg");
  leftPanel(v);
  board(v, mixer);
  rightPanel(v);
  expandLayer(v);
  eqLayer(v, mixer);
  // The view is returned by value but its pointers own nothing: they are good only as long as the
  // scene's objects live.
  return v;
}

}  // namespace ConsoleLayout
