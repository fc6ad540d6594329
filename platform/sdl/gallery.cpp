// A screen with every kind of widget in the default look, to check the renderer by eye
// (rendered headless to PNG, or offered by the app).
#include <cmath>

#include "platform/display.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace plat {
namespace {

// kInk is the default text colour, kMuted marks captions, placeholders and disabled or locked
// things, and kAccent picks out highlights.
constexpr Color kInk{0.90f, 0.91f, 0.94f, 1};
constexpr Color kMuted{0.55f, 0.58f, 0.64f, 1};
constexpr Color kAccent{0.18f, 0.77f, 0.71f, 1};

// Places obj with its top-left corner at (x, y) from the parent's top-left, y down.
RectTransform& box(GameObject* obj, float x, float y, float w, float h) {
  // Anchors and pivot all sit on a top-left corner, so sizeDelta is the plain size. The rect's y
  // axis points up, hence the minus: a box at y 110 gets anchoredPosition.y = -110.
  RectTransform& rt = rectTransformOf(*obj);
  rt.anchorMin = rt.anchorMax = {0, 1};
  rt.pivot = {0, 1};
  rt.anchoredPosition = {x, -y};
  rt.sizeDelta = {w, h};
  return rt;
}

// Pins the corners to the parent's corners, so sizeDelta is the difference from the parent's size,
// not a size. Inset 8 in a 170 by 64 button gives (-16, -16) and leaves 154 by 48; a negative
// inset makes the child larger than its parent.
RectTransform& stretch(GameObject* obj, float inset = 0) {
  RectTransform& rt = rectTransformOf(*obj);
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  rt.pivot = {0.5f, 0.5f};
  rt.anchoredPosition = {0, 0};
  rt.sizeDelta = {-2 * inset, -2 * inset};
  return rt;
}

GameObject* node(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
  GameObject* g = GameObject::create(name, parent);
  box(g, x, y, w, h);
  return g;
}

Image& image(GameObject* g, std::string_view sprite, Image::Type type = Image::Type::Simple,
             Color color = Color::white()) {
  return g->addComponentWith<Image>([&](Image& im) {
    im.setSprite(sprite);
    im.type = type;
    im.color = color;
  });
}

Text& label(GameObject* g, const std::string& text, float size, TextAnchor align = TextAnchor::MiddleLeft,
            Color color = kInk) {
  return g->addComponentWith<Text>([&](Text& t) {
    t.text = text;
    t.fontSize = size;
    t.alignment = align;
    t.color = color;
    // Labels opt out of raycasts, so text lying over a button or field is not itself a pointer
    // target.
    t.raycastTarget = false;
  });
}

GameObject* caption(GameObject* parent, const std::string& text, float x, float y, float w = 560) {
  GameObject* g = node("Caption " + text, parent, x, y, w, 30);
  label(g, text, 20, TextAnchor::MiddleLeft, kMuted).fontStyle = FontStyle::Bold;
  return g;
}

Button& button(GameObject* parent, const std::string& name, const std::string& text, float x, float y, float w,
               float h, bool enabled = true) {
  GameObject* g = node(name, parent, x, y, w, h);
  image(g, "button", Image::Type::Sliced);
  Button& b = g->addComponentWith<Button>([&](Button& b) {
    b.transition = Selectable::Transition::SpriteSwap;
    b.spriteState.pressedSprite = SpriteRegistry::instance().get("button_pressed");
    b.spriteState.disabledSprite = SpriteRegistry::instance().get("button_disabled");
    b.interactable = enabled;
  });
  GameObject* t = GameObject::create("Text", g);
  stretch(t, 8);
  // The sprite swap concerns the button's graphic, so the text is muted here by hand. The choice
  // is made once, from enabled; code that changes interactable later has to recolour the text too.
  label(t, text, 26, TextAnchor::MiddleCenter, enabled ? kInk : kMuted);
  return b;
}

GameObject* panel(GameObject* parent, const std::string& name, float x, float y, float w, float h) {
  GameObject* g = node(name, parent, x, y, w, h);
  image(g, "panel", Image::Type::Sliced);
  return g;
}

// Lays out the left column. The three panels are 600 wide and 20 apart (40 + 600 + 20 = 660, 660 +
// 600 + 20 = 1280), and everything inside one is placed from that panel's top-left corner.
void controlsColumn(GameObject* root) {
  GameObject* p = panel(root, "Controls", 40, 110, 600, 930);
  caption(p, "BUTTONS", 24, 20);
  button(p, "Play Button", "Play", 24, 60, 170, 64);
  button(p, "Options Button", "Options", 212, 60, 170, 64);
  button(p, "Locked Button", "Locked", 400, 60, 170, 64, false);

  caption(p, "TOGGLES", 24, 150);
  for (int i = 0; i < 2; ++i) {
    GameObject* tg = node(i == 0 ? "Sound Toggle" : "Hints Toggle", p, 24 + i * 280.0f, 190, 260, 44);
    GameObject* bg = node("Background", tg, 0, 4, 36, 36);
    Image& bgi = image(bg, "toggle_box", Image::Type::Sliced);
    GameObject* mark = GameObject::create("Checkmark", bg);
    stretch(mark, 2);
    Image& mi = image(mark, "toggle_check");
    GameObject* lt = node("Label", tg, 50, 0, 210, 44);
    label(lt, i == 0 ? "Sound" : "Show hints", 24);
    // The lambda captures locals by reference, so it may only run during this call. The box and
    // check mark are created first because the toggle points at their images.
    tg->addComponentWith<Toggle>([&](Toggle& t) {
      t.targetGraphic = &bgi;
      t.graphic = &mi;
      t.setIsOnWithoutNotify(i == 0);
    });
  }

  caption(p, "SLIDER", 24, 260);
  GameObject* s = node("Volume Slider", p, 24, 310, 440, 28);
  GameObject* sbg = GameObject::create("Background", s);
  stretch(sbg);
  image(sbg, "slider_background", Image::Type::Sliced);
  GameObject* fillArea = GameObject::create("Fill Area", s);
  stretch(fillArea);
  GameObject* fill = GameObject::create("Fill", fillArea);
  stretch(fill);
  image(fill, "slider_fill", Image::Type::Sliced);
  GameObject* handleArea = GameObject::create("Handle Slide Area", s);
  stretch(handleArea);
  GameObject* handle = GameObject::create("Handle", handleArea);
  RectTransform& hrt = stretch(handle);
  // Replaces the zero sizeDelta from stretch. With stretched anchors this is added to the parent's
  // size: 28 + 16 = 44 high, so the handle stands out 8 above and below the bar.
  hrt.sizeDelta = {40, 16};
  Image& hi = image(handle, "slider_handle");
  GameObject* sval = node("Value", p, 484, 300, 100, 48);
  // Typed to match the 0.7 given to the slider below. That value is set before the listener is
  // added, so the listener does not write this first text.
  Text& svt = label(sval, "70%", 24, TextAnchor::MiddleLeft);
  s->addComponentWith<Slider>([&](Slider& sl) {
    sl.fillRect = &rectTransformOf(*fill);
    sl.handleRect = &hrt;
    sl.targetGraphic = &hi;
    sl.setValueWithoutNotify(0.7f);
  });
  // The listener outlives this function, so it holds a Ref by value and checks get() in case the
  // text is gone by the time the slider moves.
  Ref<Text> valueText(&svt);
  s->getComponent<Slider>()->onValueChanged.addListener([valueText](float v) {
    // Rounds to the nearest percent: 0.756 gives 75.6 and shows 76%, where the cast alone would
    // cut it to 75.
    if (Text* t = valueText.get()) t->text = std::to_string(static_cast<int>(std::lround(v * 100))) + "%";
  });

  caption(p, "DROP-DOWN", 24, 370);
  GameObject* dd = node("Difficulty Dropdown", p, 24, 410, 440, 56);
  image(dd, "input_field", Image::Type::Sliced);
  GameObject* cap = node("Label", dd, 16, 0, 360, 56);
  Text& capText = label(cap, "", 24);
  GameObject* arrow = node("Arrow", dd, 392, 12, 32, 32);
  image(arrow, "dropdown_arrow");
  // The label is created empty and handed over as the caption. Options count from zero, so value 1
  // preselects Normal.
  dd->addComponentWith<Dropdown>([&](Dropdown& d) {
    d.captionText = &capText;
    d.options = {{"Easy", nullptr}, {"Normal", nullptr}, {"Hard", nullptr}};
    d.setValueWithoutNotify(1);
  });

  caption(p, "INPUT FIELDS", 24, 490);
  const char* names[] = {"Name Field", "Password Field"};
  for (int i = 0; i < 2; ++i) {
    GameObject* f = node(names[i], p, 24, 530 + i * 76.0f, 440, 60);
    image(f, "input_field", Image::Type::Sliced);
    GameObject* ph = node("Placeholder", f, 16, 0, 408, 60);
    Text& pht = label(ph, i == 0 ? "Community name" : "Password", 24, TextAnchor::MiddleLeft, kMuted);
    pht.fontStyle = FontStyle::Italic;
    GameObject* tx = node("Text", f, 16, 0, 408, 60);
    Text& txt = label(tx, "", 24);
    f->addComponentWith<InputField>([&](InputField& in) {
      in.textComponent = &txt;
      in.placeholder = &pht;
      if (i == 1) in.contentType = InputField::ContentType::Password;
    });
    // Set only after the component is wired up, so the field already has its text component and
    // content type when the text arrives.
    f->getComponent<InputField>()->setTextWithoutNotify(i == 0 ? "Mixmaster" : "secret");
  }

  caption(p, "LIVES AND ROUNDS", 24, 700);
  GameObject* row = node("Hearts", p, 24, 740, 300, 56);
  // The hearts are all created at (0, 0) because the group places them. At their own width they
  // need 3 * 56 + 2 * 12 = 192 of the row's 300.
  row->addComponentWith<HorizontalLayoutGroup>([](HorizontalLayoutGroup& h) {
    h.spacing = 12;
    h.childForceExpandWidth = false;
    h.childForceExpandHeight = false;
  });
  for (int i = 0; i < 3; ++i) {
    GameObject* h = node("Heart " + std::to_string(i), row, 0, 0, 56, 56);
    image(h, "heart", Image::Type::Simple, i == 2 ? Color(0.5f, 0.5f, 0.5f, 1) : Color::white());
  }
  GameObject* tokens = node("Tokens", p, 300, 740, 280, 56);
  tokens->addComponentWith<HorizontalLayoutGroup>([](HorizontalLayoutGroup& h) {
    h.spacing = 12;
    h.childForceExpandWidth = false;
    h.childForceExpandHeight = false;
  });
  for (int i = 0; i < 3; ++i) {
    GameObject* t = node("Token " + std::to_string(i), tokens, 0, 0, 56, 56);
    image(t, "token");
    if (i == 0) {
      GameObject* c = GameObject::create("Check", t);
      stretch(c, 6);
      image(c, "check");
    }
  }
  GameObject* coins = node("Coins", p, 24, 830, 560, 60);
  GameObject* coin = node("Coin", coins, 0, 4, 52, 52);
  image(coin, "coin");
  GameObject* amount = node("Amount", coins, 64, 0, 300, 60);
  label(amount, "<b>1,250</b> <color=#8C94A2>quavels</color>", 28);
}

void textColumn(GameObject* root) {
  GameObject* p = panel(root, "Texts", 660, 110, 600, 930);
  caption(p, "TEXT", 24, 20);
  GameObject* rich = node("Rich Text", p, 24, 60, 552, 40);
  label(rich, "Rich text: <b>bold</b>, <i>italic</i>, <color=#2EC4B6>accent</color> and <size=30>size</size>", 24);
  GameObject* wrap = node("Wrapped Text", p, 24, 110, 552, 130);
  label(wrap,
        "Long text wraps at the edge of its box. Listen to the mix, find the channel that is out of place and "
        "set it right before the time runs out.",
        22, TextAnchor::UpperLeft);
  const TextAnchor aligns[] = {TextAnchor::MiddleLeft, TextAnchor::MiddleCenter, TextAnchor::MiddleRight};
  const char* alignNames[] = {"Left", "Centre", "Right"};
  for (int i = 0; i < 3; ++i) {
    GameObject* a = node(std::string("Align ") + alignNames[i], p, 24, 250 + i * 52.0f, 552, 44);
    image(a, "panel_dark", Image::Type::Sliced);
    GameObject* t = GameObject::create("Text", a);
    stretch(t, 10);
    label(t, alignNames[i], 22, aligns[i]);
  }

  caption(p, "SCROLL VIEW", 24, 420);
  GameObject* sv = node("Song List", p, 24, 460, 552, 300);
  image(sv, "panel_dark", Image::Type::Sliced);
  GameObject* vp = GameObject::create("Viewport", sv);
  stretch(vp, 6);
  // Clips the list to the viewport, 300 - 2 * 6 = 288 high. The ten rows below take 520 even
  // without gaps, so there is something to scroll.
  vp->addComponent<RectMask2D>();
  GameObject* content = verticalListContent(vp, 6, 8);
  RectTransform& crt = rectTransformOf(*content);
  const char* genres[] = {"Funk", "Rock", "Jazz", "Pop", "Hip-hop", "Reggae", "Blues", "Disco", "Soul", "Metal"};
  for (int i = 0; i < 10; ++i) {
    GameObject* item = GameObject::create(std::string("Song ") + genres[i], content);
    RectTransform& irt = rectTransformOf(*item);
    // Sets only the height and leaves the width to the list content. The lock icon ends at 490 +
    // 28 = 518, so rows must stay at least that wide; the viewport is 540.
    irt.sizeDelta = {0, 52};
    image(item, "button", Image::Type::Sliced);
    GameObject* t = GameObject::create("Text", item);
    stretch(t, 12);
    label(t, std::to_string(i + 1) + ".  " + genres[i] + " loop", 22);
    GameObject* lock = node("Lock", item, 490, 12, 28, 28);
    image(lock, i < 6 ? "play" : "lock", Image::Type::Simple, i < 6 ? kAccent : kMuted);
  }
  sv->addComponentWith<ScrollRect>([&](ScrollRect& s) {
    s.content = &crt;
    s.viewport = &rectTransformOf(*vp);
    s.horizontal = false;
  });

  caption(p, "FADED GROUP (50%)", 24, 780);
  GameObject* g = node("Faded Group", p, 24, 820, 552, 80);
  // Alpha is set on the group, not on the image or the text, so one value fades the graphic and
  // its child label together.
  g->addComponentWith<CanvasGroup>([](CanvasGroup& c) { c.alpha = 0.5f; });
  image(g, "button_accent", Image::Type::Sliced);
  GameObject* gt = GameObject::create("Text", g);
  stretch(gt, 10);
  label(gt, "Half transparent", 26, TextAnchor::MiddleCenter);
}

void consoleColumn(GameObject* root) {
  GameObject* p = panel(root, "Console", 1280, 110, 600, 930);
  caption(p, "KNOBS", 24, 20);
  const float angles[] = {135, 0, -135};
  const char* knobNames[] = {"Pan Knob", "Delay Knob", "Reverb Knob"};
  for (int i = 0; i < 3; ++i) {
    GameObject* k = node(knobNames[i], p, 24 + i * 130.0f, 60, 110, 110);
    GameObject* ring = GameObject::create("Ring", k);
    // The negative inset makes the ring 122 across around a 110 knob, so a rim of 6 shows. The
    // ring is the body's sibling, not its parent, so the rotation below turns the knob without
    // moving the ring's fill, which is 0.2, 0.5 and 0.8 in turn.
    stretch(ring, -6);
    Image& ri = image(ring, "circle", Image::Type::Filled, kAccent);
    ri.fillMethod = Image::FillMethod::Radial360;
    ri.fillOrigin = 0;
    ri.fillAmount = 0.2f + 0.3f * i;
    GameObject* body = GameObject::create("Body", k);
    stretch(body);
    image(body, "knob");
    rectTransformOf(*body).localRotation = angles[i];
  }
  // A star filled part way round: progress towards the next unlock.
  GameObject* star = node("Progress Star", p, 430, 60, 110, 110);
  image(star, "star", Image::Type::Simple, Color(0.35f, 0.37f, 0.42f, 1));
  GameObject* starFill = GameObject::create("Fill", star);
  stretch(starFill);
  // Uses the same sprite at the same size as the dim star under it, so the lit part and the rest
  // line up as one outline.
  Image& sf = image(starFill, "star", Image::Type::Filled);
  sf.fillMethod = Image::FillMethod::Radial360;
  sf.fillOrigin = 2;
  sf.fillAmount = 0.6f;

  caption(p, "FADER AND METER", 24, 200, 220);
  GameObject* fader = node("Fader", p, 40, 240, 60, 360);
  GameObject* track = GameObject::create("Background", fader);
  stretch(track);
  image(track, "fader_track", Image::Type::Sliced);
  GameObject* capArea = GameObject::create("Handle Slide Area", fader);
  RectTransform& car = stretch(capArea);
  // The slide area is 60 shorter than the fader, 360 - 60 = 300, and the cap is given those 60
  // back as its height. A cap centred on either end of the area therefore ends level with the
  // track and does not stick out.
  car.sizeDelta = {0, -60};
  GameObject* capObj = GameObject::create("Handle Image", capArea);
  RectTransform& cap = stretch(capObj);
  cap.sizeDelta = {0, 60};
  Image& capImg = image(capObj, "fader_cap");
  fader->addComponentWith<Slider>([&](Slider& s) {
    s.direction = Slider::Direction::BottomToTop;
    s.handleRect = &cap;
    s.targetGraphic = &capImg;
    s.setValueWithoutNotify(0.75f);
  });
  // Each meter stacks three layers: the glass, a bar filled to its level, and notches in 35%
  // black. Bar and notches share the inset of 3, so the notches stay in line with the bar.
  for (int m = 0; m < 2; ++m) {
    GameObject* meter = node(m == 0 ? "Level Meter L" : "Level Meter R", p, 130 + m * 40.0f, 240, 28, 360);
    image(meter, "level_meter_glass", Image::Type::Sliced);
    GameObject* lit = GameObject::create("Level", meter);
    stretch(lit, 3);
    Image& li = image(lit, "meter_bar", Image::Type::Filled);
    li.fillMethod = Image::FillMethod::Vertical;
    li.fillAmount = m == 0 ? 0.72f : 0.58f;
    GameObject* notches = GameObject::create("Notches", meter);
    stretch(notches, 3);
    image(notches, "level_meter_notches", Image::Type::Simple, Color(0, 0, 0, 0.35f));
  }
  GameObject* db = node("dB", p, 24, 610, 200, 36);
  label(db, "-2.50 dB", 22, TextAnchor::MiddleLeft, kInk);

  caption(p, "EQ CURVE", 250, 200, 320);
  GameObject* graph = node("Graph", p, 250, 240, 326, 200);
  image(graph, "panel_dark", Image::Type::Sliced);
  GameObject* line = GameObject::create("Line", graph);
  stretch(line, 10);
  line->addComponentWith<LineRenderer>([](LineRenderer& l) {
    l.width = 4;
    l.color = kAccent;
    // Runs to 48 inclusive, giving 49 points, so t reaches exactly 1 and the line ends at the
    // right edge.
    for (int i = 0; i <= 48; ++i) {
      float t = i / 48.0f;
      // Points are measured from the centre of the rect: -153 to 153 is the graph's 326 less the
      // inset of 10 on each side.
      float x = -153 + t * 306;
      // Two bell curves: a boost of 60 centred on t = 0.35 and a narrower cut of 40 centred on t =
      // 0.75. They barely overlap, so y is about 60 at the first and about -40 at the second,
      // within the 90 available each way.
      float y = std::exp(-std::pow((t - 0.35f) * 6, 2.0f)) * 60 - std::exp(-std::pow((t - 0.75f) * 8, 2.0f)) * 40;
      l.points.push_back({x, y});
    }
  });

  caption(p, "ICONS", 250, 460, 320);
  GameObject* grid = node("Icons", p, 250, 500, 326, 200);
  // Six columns need 6 * 48 + 5 * 6 = 318 of the 326 width; a seventh would not fit. The 18 icons
  // fill three rows, 156 of the 200 height, so a fifth row would overflow.
  grid->addComponentWith<GridLayoutGroup>([](GridLayoutGroup& g) {
    g.cellSize = {48, 48};
    g.spacing = {6, 6};
    g.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g.constraintCount = 6;
  });
  const char* icons[] = {"play",  "pause", "stop",  "check", "cross",  "close",  "lock",    "star", "gear",
                         "speaker", "arrow", "chevron", "heart", "coin", "token", "circle", "dropdown_arrow", "knob"};
  for (const char* n : icons) {
    GameObject* c = GameObject::create(std::string("Icon ") + n, grid);
    image(c, n, Image::Type::Simple, std::string(n) == "circle" ? kAccent : Color::white());
  }

  caption(p, "CHANNEL", 24, 720);
  GameObject* lab = node("Instrument Label", p, 24, 760, 552, 60);
  image(lab, "instrument_label_display", Image::Type::Sliced);
  GameObject* lt = GameObject::create("Text", lab);
  stretch(lt, 10);
  label(lt, "BASS", 28, TextAnchor::MiddleCenter, kAccent).fontStyle = FontStyle::Bold;
  button(p, "Expand Button", "Expand", 24, 840, 260, 64);
  // Mute and Settings are images only, with no Button component, so they show the resting look and
  // have no pressed state.
  GameObject* mute = node("Mute", p, 300, 840, 64, 64);
  image(mute, "button", Image::Type::Sliced);
  GameObject* sp = GameObject::create("Icon", mute);
  stretch(sp, 12);
  image(sp, "speaker");
  GameObject* gear = node("Settings", p, 380, 840, 64, 64);
  image(gear, "button", Image::Type::Sliced);
  GameObject* gi = GameObject::create("Icon", gear);
  stretch(gi, 12);
  image(gi, "gear");
}

void build(Scene& scene) {
  GameObject* canvas = scene.create("Canvas");
  canvas->addComponent<Canvas>();
  GameObject* bg = GameObject::create("Background", canvas);
  stretch(bg);
  image(bg, "main_bg");
  GameObject* title = node("Title", canvas, 40, 24, 1200, 70);
  label(title, "Widget gallery", 44).fontStyle = FontStyle::Bold;
  GameObject* sub = node("Subtitle", canvas, 1280, 24, 600, 70);
  label(sub, "Default console look", 24, TextAnchor::MiddleRight, kMuted);
  controlsColumn(canvas);
  textColumn(canvas);
  consoleColumn(canvas);
}

}  // namespace

void buildWidgetGalleryScene() {
  // Sprites go in before the scene is registered, because build and its helpers ask for them by
  // name. build is only handed over here, not called.
  installDefaultSprites();
  SceneManager::registerScene("WidgetGallery", build);
}

}  // namespace plat
