// Headless rendering of small widget trees, checked pixel by pixel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/sdl/bitmap.h"
#include "platform/sdl/display_system.h"
#include "platform/sdl/sprite_gen.h"
#include "platform/ui.h"

using namespace plat;
using plat::sdl::Rgba;

namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

// Holds one engine and one offscreen display per test. A test builds its widgets under canvasObj,
// calls frame() to draw them, copies the result with pixels() and samples that copy. A copy
// doesn't change when a later frame is drawn, so take a new one after each frame that matters.
class RenderTest : public ::testing::Test {
 protected:
  // Half the 1920 by 1080 reference size, so one pixel covers two reference units and nothing is
  // letterboxed. Tests that need another size call open() again.
  void SetUp() override { open(960, 540); }
  void TearDown() override {
    shutdownDisplay();
    Engine::reset();
  }
  // Tears down what an earlier open() left before building anew, since SetUp has already run by
  // the time a test calls this. Pointers and references to objects made before the call must not
  // be used after it; canvasObj and canvas are set again here.
  void open(int w, int h) {
    shutdownDisplay();
    Engine::reset();
    ASSERT_TRUE(installDisplay({true, w, h, "test"}));
    canvasObj = GameObject::create("Canvas");
    canvas = &canvasObj->addComponent<Canvas>();
  }
  // An image whose rectangle is centred on (x, y) in reference units.
  Image& image(const std::string& name, GameObject* parent, float x, float y, float w, float h, Color c) {
    GameObject* g = GameObject::create(name, parent ? parent : canvasObj);
    RectTransform& rt = rectTransformOf(*g);
    rt.anchorMin = rt.anchorMax = {0, 0};
    // Positions are screen reference units, so a child is placed relative to its parent's corner.
    Vec2 origin = parent ? rectTransformOf(*parent).worldRect().min() : Vec2{0, 0};
    // A child of an 800 by 400 parent centred on (960, 540) has its origin at (560, 340). Asking
    // for (960, 540) therefore stores (400, 200), which puts the child in the middle of its
    // parent.
    rt.anchoredPosition = {x - origin.x, y - origin.y};
    rt.sizeDelta = {w, h};
    return g->addComponentWith<Image>([&](Image& im) { im.color = c; });
  }
  void frame() { Engine::instance().step(1.0 / 60); }
  sdl::Bitmap pixels() {
    // A failed read is reported without ending the test, so an empty bitmap is returned in place
    // of the missing frame.
    auto f = sdl::activeDisplay()->target().readFrame();
    EXPECT_TRUE(f.has_value());
    return f ? *f : sdl::Bitmap();
  }
  // Colour at a reference point of the last frame.
  Rgba at(const sdl::Bitmap& b, float x, float y) {
    // Uses the display's own fitting, so a test can name the same reference point whatever the
    // window size and bars.
    sdl::ScreenFit f = sdl::fitReference(b.width, b.height);
    int px = static_cast<int>(std::floor(f.offsetX + x * f.scale));
    // Reference y runs up while bitmap rows run down, hence 1080 - y. In a 960 by 540 window the
    // scale is 0.5, so (960, 640) lands on column 480, row 220. The clamp below keeps points on
    // the far edge, such as x = 1920, inside the bitmap.
    int py = static_cast<int>(std::floor(f.offsetY + (1080 - y) * f.scale));
    return b.pixel(std::clamp(px, 0, b.width - 1), std::clamp(py, 0, b.height - 1));
  }
  GameObject* canvasObj = nullptr;
  Canvas* canvas = nullptr;
};

const Rgba kBlack{0, 0, 0, 255};
Rgba rgb(int r, int g, int b) { return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255}; }

// Allows a few steps of rounding from blending and scaling in each channel. Alpha is not compared.
bool near(Rgba a, Rgba b, int tol = 3) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Copies both arguments first, so each is evaluated once although it is used several times. The
// do/while wrapper makes the macro a single statement, which lets it follow a for without braces.
#define EXPECT_RGB(actual, expected)                                                                    \
  do {                                                                                                  \
    Rgba a_ = (actual), e_ = (expected);                                                                \
    EXPECT_TRUE(near(a_, e_)) << "got " << int(a_.r) << "," << int(a_.g) << "," << int(a_.b) << " want " \
                              << int(e_.r) << "," << int(e_.g) << "," << int(e_.b);                     \
  } while (0)

}  // namespace

// The parent spans x 560 to 1360, the child 860 to 1060 and the sibling 1200 to 1400. Each sample
// is chosen for what overlaps there: x = 960 has child over parent, 700 has the parent alone, and
// 1300 has the sibling over the parent.
TEST_F(RenderTest, ChildrenAndLaterSiblingsDrawOnTop) {
  Image& parent = image("Parent", nullptr, 960, 540, 800, 400, kRed);
  image("Child", &parent.gameObject(), 960, 540, 200, 200, kBlue);
  image("Later Sibling", nullptr, 1300, 540, 200, 200, kGreen);  // overlaps the parent's right part
  frame();
  auto b = pixels();
  EXPECT_RGB(at(b, 960, 540), rgb(0, 0, 255));
  EXPECT_RGB(at(b, 700, 540), rgb(255, 0, 0));
  EXPECT_RGB(at(b, 1300, 540), rgb(0, 255, 0));
  EXPECT_RGB(at(b, 100, 100), kBlack);
}

TEST_F(RenderTest, InactiveObjectsAndFadedGroupsAreSkipped) {
  Image& hidden = image("Hidden", nullptr, 300, 540, 200, 200, kRed);
  hidden.gameObject().setActive(false);
  Image& gone = image("Faded Out", nullptr, 960, 540, 200, 200, kRed);
  gone.gameObject().addComponentWith<CanvasGroup>([](CanvasGroup& g) { g.alpha = 0; });
  Image& half = image("Half", nullptr, 1600, 540, 200, 200, kRed);
  // Half of full red over the black background gives about 128, which shows that the group's alpha
  // reaches the image on the same object.
  half.gameObject().addComponentWith<CanvasGroup>([](CanvasGroup& g) { g.alpha = 0.5f; });
  frame();
  auto b = pixels();
  EXPECT_RGB(at(b, 300, 540), kBlack);
  EXPECT_RGB(at(b, 960, 540), kBlack);
  EXPECT_RGB(at(b, 1600, 540), rgb(128, 0, 0));
}

// Draws one white square per case and samples points that must be filled and points that must stay
// black. The samples keep clear of the fill's edge, so smoothing there doesn't matter.
TEST_F(RenderTest, FillsCoverOnlyTheirShare) {
  struct Case {
    const char* name;
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    std::vector<Vec2> inside, outside;  // fractions of the rectangle, y up
  };
  // As these cases use it, origin 0 is the left or bottom and 1 the right or top for straight
  // fills, while for the full radial fill 0 is the bottom and 2 the top. Three quarters clockwise
  // from the top leaves just the upper left quarter empty. Half of the corner sweep stops on the
  // diagonal, so the upper left is filled and the lower right is not.
  const Case cases[] = {
      {"horizontal from the left", Image::FillMethod::Horizontal, 0, true, 0.5f, {{0.1f, 0.5f}, {0.45f, 0.9f}},
       {{0.55f, 0.5f}, {0.9f, 0.1f}}},
      {"horizontal from the right", Image::FillMethod::Horizontal, 1, true, 0.5f, {{0.9f, 0.5f}}, {{0.1f, 0.5f}}},
      {"vertical from the bottom", Image::FillMethod::Vertical, 0, true, 0.25f, {{0.5f, 0.1f}}, {{0.5f, 0.4f}}},
      {"vertical from the top", Image::FillMethod::Vertical, 1, true, 0.25f, {{0.5f, 0.9f}}, {{0.5f, 0.6f}}},
      // Clockwise from the bottom, a quarter turn reaches the left.
      {"radial quarter clockwise", Image::FillMethod::Radial360, 0, true, 0.25f, {{0.3f, 0.2f}},
       {{0.7f, 0.2f}, {0.3f, 0.8f}, {0.7f, 0.8f}}},
      {"radial quarter counter-clockwise", Image::FillMethod::Radial360, 0, false, 0.25f, {{0.7f, 0.2f}},
       {{0.3f, 0.2f}, {0.3f, 0.8f}}},
      {"radial three quarters from the top", Image::FillMethod::Radial360, 2, true, 0.75f,
       {{0.8f, 0.8f}, {0.8f, 0.2f}, {0.2f, 0.2f}}, {{0.2f, 0.8f}}},
      {"corner sweep half", Image::FillMethod::Radial90, 0, true, 0.5f, {{0.2f, 0.8f}}, {{0.8f, 0.2f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case; otherwise the squares of earlier cases would still be drawn
    // underneath and could light points meant to be black.
    open(960, 540);
    Image& im = image("Fill", nullptr, 960, 540, 400, 400, Color::white());
    im.type = Image::Type::Filled;
    im.fillMethod = c.method;
    im.fillOrigin = c.origin;
    im.fillClockwise = c.clockwise;
    im.fillAmount = c.amount;
    frame();
    auto b = pixels();
    // The 400-unit square centred on (960, 540) has its lower left corner at (760, 340). The
    // fraction (0.1, 0.5) therefore samples (800, 540).
    for (Vec2 f : c.inside) EXPECT_RGB(at(b, 760 + 400 * f.x, 340 + 400 * f.y), rgb(255, 255, 255));
    for (Vec2 f : c.outside) EXPECT_RGB(at(b, 760 + 400 * f.x, 340 + 400 * f.y), kBlack);
  }
}

TEST_F(RenderTest, ReferenceAreaIsScaledToFitAndLetterboxed) {
  open(800, 800);  // square: the 16:9 reference area gets bars above and below
  image("Background", nullptr, 960, 540, 1920, 1080, Color::white());
  image("Corner", nullptr, 50, 50, 100, 100, kRed);
  frame();
  // Width is the tighter limit: 800 / 1920 is about 0.417, which makes the area 450 pixels high
  // and leaves 350 to share between the two bars.
  const float scale = 800.0f / 1920.0f;
  EXPECT_FLOAT_EQ(canvas->scaleFactor, scale);
  EXPECT_FLOAT_EQ(displayStats().scale, scale);
  auto b = pixels();
  const int top = static_cast<int>((800 - 1080 * scale) / 2);  // 175
  EXPECT_RGB(b.pixel(400, top - 5), kBlack);
  EXPECT_RGB(b.pixel(400, 800 - top + 5), kBlack);
  EXPECT_RGB(b.pixel(400, top + 5), rgb(255, 255, 255));
  // The red square is 100 units, or about 42 pixels, on a side. Column 10 falls inside it and
  // column 60 beyond it, both on row 615, ten pixels above the area's lower edge at 625.
  EXPECT_RGB(b.pixel(10, 800 - top - 10), rgb(255, 0, 0));  // bottom-left corner of the area
  EXPECT_RGB(b.pixel(60, 800 - top - 10), rgb(255, 255, 255));
}

TEST_F(RenderTest, SlicedImagesKeepTheirBordersAtAnySize) {
  // One pixel per reference unit, so the columns and rows below can be read straight from the
  // rectangles, with row = 1080 - y.
  open(1920, 1080);
  auto panel = SpriteRegistry::instance().get("panel");
  ASSERT_TRUE(panel && panel->sliced());
  Image& narrow = image("Narrow", nullptr, 400, 700, 300, 200, Color::white());
  Image& wide = image("Wide", nullptr, 1200, 700, 1000, 200, Color::white());
  Image& stretched = image("Stretched", nullptr, 1200, 300, 1000, 200, Color::white());
  for (Image* im : {&narrow, &wide, &stretched}) im->sprite = panel;
  // The third image keeps its default type and serves as the comparison: it has the same sprite
  // and size as the wide one.
  narrow.type = wide.type = Image::Type::Sliced;
  frame();
  auto b = pixels();
  // The left edge looks the same however wide the panel is drawn, unlike a plain stretch.
  int same = 0, differs = 0;
  // Columns start at each panel's left edge: 400 - 150 = 250 for the narrow one, 1200 - 500 = 700
  // for the other two. Rows 380 and 780 are the vertical middles at y = 700 and y = 300. All 16
  // columns must match between the sliced panels, while the stretched one must differ in more than
  // four.
  for (int dx = 0; dx < 16; ++dx) {
    same += b.pixel(250 + dx, 380) == b.pixel(700 + dx, 380);
    differs += !(b.pixel(700 + dx, 780) == b.pixel(700 + dx, 380));
  }
  EXPECT_EQ(same, 16);
  EXPECT_GT(differs, 4);
  EXPECT_RGB(b.pixel(250, 280), kBlack);  // the rounded corner leaves the corner pixel clear
  EXPECT_RGB(b.pixel(400, 380), rgb(sdl::palette::kPanel.r, sdl::palette::kPanel.g, sdl::palette::kPanel.b));
}

TEST_F(RenderTest, RotationAndMasksApply) {
  Image& bar = image("Bar", nullptr, 600, 540, 400, 100, kRed);
  // Turned about its centre, the 400 by 100 bar covers x 550 to 650 and y 340 to 740. The point
  // (760, 540) was inside it before the turn and must now be black.
  rectTransformOf(bar.gameObject()).localRotation = 90;
  // Fully transparent, so the green that shows comes from the child. The mask spans 1300 to 1500
  // by 440 to 640, and the two black samples lie inside the 600-unit child but outside that area.
  Image& window = image("Window", nullptr, 1400, 540, 200, 200, Color(0, 0, 0, 0));
  window.gameObject().addComponent<RectMask2D>();
  image("Big Child", &window.gameObject(), 1400, 540, 600, 600, kGreen);
  frame();
  auto b = pixels();
  EXPECT_RGB(at(b, 600, 700), rgb(255, 0, 0));  // now standing up
  EXPECT_RGB(at(b, 760, 540), kBlack);
  EXPECT_RGB(at(b, 1400, 600), rgb(0, 255, 0));
  EXPECT_RGB(at(b, 1400, 700), kBlack);  // clipped to the mask
  EXPECT_RGB(at(b, 1200, 540), kBlack);
  // A still, turned image is not turned again every frame.
  auto bakes = displayStats().imageBakes;
  frame();
  EXPECT_EQ(displayStats().imageBakes, bakes);
}

TEST_F(RenderTest, LinesAreDrawnWithTheirWidth) {
  GameObject* g = GameObject::create("Line", canvasObj);
  RectTransform& rt = rectTransformOf(*g);
  rt.sizeDelta = {1000, 400};
  g->addComponentWith<LineRenderer>([](LineRenderer& l) {
    // Points are relative to the centre of the rectangle, which sits at (960, 540). The point (0,
    // 100) is drawn at (960, 640), and the middle of the first segment, (-200, 50), at (760, 590).
    l.points = {{-400, 0}, {0, 100}, {400, 0}};
    l.width = 12;
    l.color = kBlue;
  });
  frame();
  auto b = pixels();
  EXPECT_RGB(at(b, 960, 640), rgb(0, 0, 255));  // the middle point
  EXPECT_RGB(at(b, 760, 590), rgb(0, 0, 255));  // halfway up the first segment
  // This is 30 units above the line, well past its half width of 6. The next sample lies under the
  // peak and shows that the area below the line is not filled.
  EXPECT_RGB(at(b, 760, 620), kBlack);
  EXPECT_RGB(at(b, 960, 540), kBlack);
}

// Follows the rasterisation counter through a first draw, idle frames and a text change, then
// checks that the cache shrinks. The two texts must keep the same string, size and alignment, or
// the count of one for the first frame no longer holds.
TEST_F(RenderTest, UnchangedTextIsNotRasterisedAgain) {
  image("Background", nullptr, 960, 540, 1920, 1080, Color(0.1f, 0.1f, 0.1f, 1));
  GameObject* g = GameObject::create("Score", canvasObj);
  rectTransformOf(*g).sizeDelta = {600, 100};
  Text& t = g->addComponentWith<Text>([](Text& t) {
    t.text = "Score <b>10</b>";
    t.fontSize = 48;
    t.alignment = TextAnchor::MiddleCenter;
  });
  GameObject* twin = GameObject::create("Twin", canvasObj);
  rectTransformOf(*twin).sizeDelta = {600, 100};
  rectTransformOf(*twin).anchoredPosition = {0, -300};
  twin->addComponentWith<Text>([](Text& t) {
    t.text = "Score <b>10</b>";
    t.fontSize = 48;
    t.alignment = TextAnchor::MiddleCenter;
  });
  frame();
  const auto first = displayStats().textRasterisations;
  EXPECT_EQ(first, 1u);  // the twin shares the cached texture
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(displayStats().textRasterisations, first);

  // Text was drawn: light pixels in the text's box.
  auto b = pixels();
  int light = 0;
  // Samples every second unit around the centred text. The background's red is about 26, so a
  // value above 128 has to come from the glyphs.
  for (int x = 700; x < 1220; x += 2)
    for (int y = 500; y < 580; y += 2) light += at(b, static_cast<float>(x), static_cast<float>(y)).r > 128;
  EXPECT_GT(light, 20);

  // The twin still shows the old string, so just the changed text needs a new raster.
  t.text = "Score <b>11</b>";
  frame();
  EXPECT_EQ(displayStats().textRasterisations, first + 1);
  // Entries nobody draws any more are dropped after a while.
  twin->setActive(false);
  // Two seconds of game time at 1/60 s a frame. With the twin inactive, nothing draws the old
  // string, and the one entry left is the changed text's.
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_EQ(displayStats().textCacheEntries, 1u);
}

TEST_F(RenderTest, FocusedInputFieldShowsABlinkingCaret) {
  Image& field = image("Field", nullptr, 960, 540, 600, 80, Color(0.1f, 0.1f, 0.1f, 1));
  GameObject* tg = GameObject::create("Text", &field.gameObject());
  RectTransform& trt = rectTransformOf(*tg);
  trt.anchorMin = {0, 0};
  trt.anchorMax = {1, 1};
  trt.sizeDelta = {-40, 0};  // the text box starts 20 units in: x = 680
  Text& txt = tg->addComponentWith<Text>([](Text& t) {
    t.fontSize = 40;
    t.alignment = TextAnchor::MiddleLeft;
  });
  auto& in = field.gameObject().addComponentWith<InputField>([&](InputField& f) { f.textComponent = &txt; });
  // Counts bright columns around the text's left edge at mid height. The field has no text and its
  // background is dark, so the caret is the one thing that can pass 200.
  auto caretLit = [&] {
    auto b = pixels();
    int lit = 0;
    for (int x = 676; x < 690; ++x) lit += at(b, static_cast<float>(x), 540).r > 200;
    return lit;
  };
  // Before focus there must be no caret, which also shows that the field itself doesn't trip the
  // brightness check.
  frame();
  EXPECT_EQ(caretLit(), 0);
  in.activateInputField();
  ASSERT_TRUE(in.isFocused());
  frame();  // game time 1/30 s: the caret is in its shown half-second
  EXPECT_GT(caretLit(), 0);
  Engine::instance().stepFrames(30);  // past half a second: hidden
  EXPECT_EQ(caretLit(), 0);
}

TEST_F(RenderTest, PointerAndTouchMapToReferenceUnitsThroughTheLetterbox) {
  open(800, 800);
  GameObject* g = GameObject::create("Button", canvasObj);
  rectTransformOf(*g).sizeDelta = {400, 200};  // centred
  g->addComponent<Image>();
  int clicks = 0;
  g->addComponent<Button>().onClick.addListener([&] { ++clicks; });
  frame();
  // Hands the event straight to the display and then runs one frame, so press and release arrive
  // in separate frames. Button 0 of "which" stands for an ordinary mouse, not one that SDL
  // simulates from touch.
  auto send = [](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = x;
    e.button.y = y;
    sdl::activeDisplay()->handleEvent(e);
    Engine::instance().step(1.0 / 60);
  };
  // The window's centre is also the centre of the fitted area, so pixel (400, 400) maps to (960,
  // 540), inside the button.
  send(SDL_MOUSEBUTTONDOWN, 400, 400);
  send(SDL_MOUSEBUTTONUP, 400, 400);
  EXPECT_EQ(clicks, 1);
  // 60 pixels above the centre is 144 reference units: outside the 200-unit-high button.
  send(SDL_MOUSEBUTTONDOWN, 400, 340);
  send(SDL_MOUSEBUTTONUP, 400, 340);
  EXPECT_EQ(clicks, 1);

  // SDL gives finger positions as fractions of the window. Here 0.45 * 800 is pixel 360, which
  // maps to x = 864, inside the button's 760 to 1160.
  auto finger = [](Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 7;
    e.tfinger.x = x;
    e.tfinger.y = y;
    sdl::activeDisplay()->handleEvent(e);
    Engine::instance().step(1.0 / 60);
  };
  finger(SDL_FINGERDOWN, 0.45f, 0.5f);
  finger(SDL_FINGERUP, 0.45f, 0.5f);
  EXPECT_EQ(clicks, 2);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  sdl::activeDisplay()->handleEvent(quit);
  EXPECT_TRUE(Engine::instance().quitRequested());
}

TEST_F(RenderTest, KeysAndTypedTextReachTheFocusedField) {
  GameObject* g = GameObject::create("Field", canvasObj);
  rectTransformOf(*g).sizeDelta = {400, 80};
  g->addComponent<Image>();
  GameObject* tg = GameObject::create("Text", g);
  Text& txt = tg->addComponent<Text>();
  auto& in = g->addComponentWith<InputField>([&](InputField& f) { f.textComponent = &txt; });
  frame();
  in.activateInputField();
  auto send = [](const SDL_Event& e) {
    sdl::activeDisplay()->handleEvent(e);
    Engine::instance().step(1.0 / 60);
  };
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The last letter takes more than one byte in UTF-8. A backspace that removed a single byte
  // would leave a broken character behind, and the comparison with "mix" below would fail.
  std::snprintf(text.text.text, sizeof text.text.text, "mixé");
  send(text);
  EXPECT_EQ(in.text(), "mixé");
  // Sends the release as well as the press, so the test also shows that letting the key go deletes
  // nothing more.
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event key{};
    key.type = type;
    key.key.keysym.sym = SDLK_BACKSPACE;
    send(key);
  }
  EXPECT_EQ(in.text(), "mix");
  EXPECT_EQ(sdl::toolkitKey(SDLK_TAB), Key::Tab);
  EXPECT_EQ(sdl::toolkitKey(SDLK_LSHIFT), Key::LeftShift);
  EXPECT_EQ(sdl::toolkitKey(SDLK_UP), Key::Up);
  // A key with no counterpart in the toolkit yields an empty optional, not some default key.
  EXPECT_FALSE(sdl::toolkitKey(SDLK_F5).has_value());
}

TEST_F(RenderTest, MirroredAndTurnedContentKeepsItsOrientation) {
  // A sprite red on the left half, blue on the right.
  auto sprite = std::make_shared<Sprite>();
  sprite->name = "halves";
  sprite->width = 2;
  sprite->height = 1;
  // One row of two RGBA pixels, red then blue.
  sprite->pixels = {255, 0, 0, 255, 0, 0, 255, 255};
  struct Case {
    const char* name;
    float rotation;
    Vec3 scale;
    Vec2 redAt, blueAt;  // offsets from the centre, reference units
  };
  // Positive rotation is counter-clockwise, so a quarter turn takes the left end to the bottom:
  // (-150, 0) becomes (0, -150). Scale applies before rotation: mirroring first moves red to (150,
  // 0), and the turn then takes it to (0, 150). In the other order it would end at the bottom.
  // Flipping vertically changes nothing visible, as each half has one colour from top to bottom.
  const Case cases[] = {
      {"plain", 0, {1, 1, 1}, {-150, 0}, {150, 0}},
      {"mirrored", 0, {-1, 1, 1}, {150, 0}, {-150, 0}},
      {"turned a quarter", 90, {1, 1, 1}, {0, -150}, {0, 150}},
      {"mirrored and turned", 90, {-1, 1, 1}, {0, 150}, {0, -150}},
      {"upside down", 0, {1, -1, 1}, {-150, 0}, {150, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(960, 540);
    Image& im = image("Halves", nullptr, 960, 540, 400, 100, Color::white());
    im.sprite = sprite;
    RectTransform& rt = rectTransformOf(im.gameObject());
    rt.localRotation = c.rotation;
    rt.localScale = c.scale;
    frame();
    auto b = pixels();
    // Samples sit 150 units from the centre of a 400-unit image, far from the middle, where
    // scaling may blend the two colours.
    EXPECT_RGB(at(b, 960 + c.redAt.x, 540 + c.redAt.y), rgb(255, 0, 0));
    EXPECT_RGB(at(b, 960 + c.blueAt.x, 540 + c.blueAt.y), rgb(0, 0, 255));
  }
}

TEST_F(RenderTest, TurnedTextStaysInItsTurnedBox) {
  GameObject* box = GameObject::create("Box", canvasObj);
  RectTransform& rt = rectTransformOf(*box);
  rt.sizeDelta = {600, 100};
  rt.localRotation = 90;  // the box's left end is now at the bottom
  GameObject* tg = GameObject::create("Label", box);
  RectTransform& trt = rectTransformOf(*tg);
  trt.anchorMin = {0, 0};
  trt.anchorMax = {1, 1};
  // With anchors at the parent's corners, a zero size difference makes the label exactly as large
  // as the box.
  trt.sizeDelta = {0, 0};
  tg->addComponentWith<Text>([](Text& t) {
    t.text = "Left";
    t.fontSize = 60;
    t.alignment = TextAnchor::MiddleLeft;
  });
  frame();
  auto b = pixels();
  // Counts bright samples in a horizontal band across the turned box, which spans x 910 to 1010
  // and y 240 to 840. The short word must leave ink near the bottom and none from y = 500 up.
  auto inkBetween = [&](float y0, float y1) {
    int n = 0;
    for (float y = y0; y < y1; y += 2)
      for (float x = 900; x < 1020; x += 2) n += at(b, x, y).r > 128;
    return n;
  };
  EXPECT_GT(inkBetween(240, 400), 10);  // the lower end of the upright box
  EXPECT_EQ(inkBetween(500, 840), 0);
}

TEST_F(RenderTest, TiledImagesRepeatAtTheSpritesOwnSize) {
  open(1920, 1080);  // one pixel per reference unit
  auto sprite = std::make_shared<Sprite>();
  sprite->name = "stripes";
  sprite->width = 20;
  sprite->height = 10;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      bool red = x < 10;
      sprite->pixels.insert(sprite->pixels.end(), {std::uint8_t(red ? 255 : 0), 0, std::uint8_t(red ? 0 : 255), 255});
    }
  // 200 units hold ten copies of the 20-pixel sprite, starting at x = 860. Stretched instead, the
  // image would be one red and one blue half, and the blue check at column 875 would fail.
  Image& im = image("Tiles", nullptr, 960, 540, 200, 40, Color::white());
  im.sprite = sprite;
  im.type = Image::Type::Tiled;
  frame();
  auto b = pixels();
  for (int repeat = 0; repeat < 10; ++repeat) {
    SCOPED_TRACE(repeat);
    // Offsets 5 and 15 are the middles of the two 10-pixel stripes, away from the seams between
    // copies.
    EXPECT_RGB(b.pixel(860 + repeat * 20 + 5, 540), rgb(255, 0, 0));
    EXPECT_RGB(b.pixel(860 + repeat * 20 + 15, 540), rgb(0, 0, 255));
  }
}
