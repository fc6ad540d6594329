// Frames drawn straight into the offscreen frame's memory, in bands and without what
// opaque graphics hide, give exactly the pixels of the same frame drawn through SDL, all
// of it, layer by layer: over a screen with every kind of graphic, after each kind of
// change, at several target sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/sdl/bitmap.h"
#include "platform/sdl/display_system.h"
#include "platform/ui.h"
#include "render_scene.h"

using namespace plat;

namespace {

// Draws one crowded screen twice from the same state, first with direct drawing and the skipping
// of hidden graphics, then with both off, and demands equal pixels. The test builds the object
// tree once and then goes through a list of changes, applying each, stepping the engine so that it
// takes effect, and comparing the two frames. Changes add up, so each entry also runs on what the
// earlier ones left. The whole sequence is repeated for each target size, which arrives as the
// test's parameter.
struct Size {
  int width, height;
};

class DirectDrawTest : public rendertest::SceneTest<::testing::TestWithParam<Size>> {
 protected:
  void SetUp() override { open(GetParam().width, GetParam().height); }
  // The current state drawn whole, the fast way or the straightforward one.
  sdl::Bitmap drawn(bool fast) {
    sdl::UiRenderer& r = sdl::activeDisplay()->renderer();
    // With partial redraw on, a second draw of an unchanged state could leave the first picture
    // standing, and the comparison would be of a frame with itself.
    setPartialRedraw(false);
    r.setDirectDraw(fast);
    r.setSkipHidden(fast);
    r.drawFrame();
    // The switches outlast this call, so they go back on for the next engine step.
    r.setDirectDraw(true);
    r.setSkipHidden(true);
    setPartialRedraw(true);
    return *sdl::activeDisplay()->target().readFrame();
  }
};

// Pixels where the frames differ, the first described in where.
int differing(const sdl::Bitmap& a, const sdl::Bitmap& b, std::string& where) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::uint8_t *p = a.at(x, y), *q = b.at(x, y);
      // Compares all four bytes at once, so a pixel counts once however many of its channels
      // differ.
      if (std::equal(p, p + 4, q)) continue;
      if (n++ == 0) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "first at %d,%d: fast %d,%d,%d,%d, straightforward %d,%d,%d,%d", x, y, p[0],
                      p[1], p[2], p[3], q[0], q[1], q[2], q[3]);
        where = buf;
      }
    }
  return n;
}

TEST_P(DirectDrawTest, EveryKindOfGraphicAndChangeGivesTheStraightforwardPixels) {
  image("Background", canvas, 960, 540, 1920, 1080, "main_bg");
  Image& panel = image("Panel", canvas, 500, 520, 760, 700, "panel");
  panel.type = Image::Type::Sliced;
  image("Board", canvas, 1300, 500, 700, 900, "mixing_board_panel").type = Image::Type::Sliced;
  Image& knob = image("Knob", canvas, 1300, 700, 220, 220, "knob");
  Image& ring =
      filled("Ring", canvas, 1300, 700, 260, 260, "circle", Image::FillMethod::Radial360, 0.3f, Color(0.2f, 0.8f, 0.7f, 1));
  Image& meter = filled("Meter", canvas, 1700, 500, 60, 700, "meter_bar", Image::FillMethod::Vertical, 0.4f);
  Text& label = text("Label", canvas, 500, 850, 800, 100, "Channel <b>one</b>");
  text("Small", canvas, 480, 300, 400, 40, "-12.5 dB  <i>pan</i> L 30", 22);
  GameObject* clip = box("Clip", canvas, 400, 250, 300, 200);
  // The child added next is 500 wide in a mask 300 wide, so its sides are cut off.
  clip->addComponent<RectMask2D>();
  Image& clipped = image("Clipped", clip, 150, 100, 500, 120, "button");
  clipped.type = Image::Type::Sliced;
  GameObject* group = box("Group", canvas, 1200, 200, 300, 200);
  auto& fade = group->addComponent<CanvasGroup>();
  image("Faded", group, 150, 100, 300, 200, "button_accent").type = Image::Type::Sliced;
  GameObject* lineObj = box("Line", canvas, 960, 540, 10, 10);
  auto& line = lineObj->addComponentWith<LineRenderer>([](LineRenderer& l) {
    l.width = 6;
    // The points give slanted runs, a level one from x = -200 to -100 and an upright one at x =
    // 300.
    l.points = {{-600, -300}, {-200, 100}, {-100, 100}, {300, -100}, {300, 380}};
  });
  // A translucent backdrop over everything with an opaque window and its contents on top,
  // as when a window opens over the console.
  GameObject* dialog = box("Dialog", canvas, 960, 540, 1920, 1080);
  Image& backdrop = image("Backdrop", dialog, 960, 540, 1920, 1080, "white", Color(0, 0, 0, 0.55f));
  Image& window = image("Window", dialog, 1000, 560, 1100, 760, "panel_dark");
  window.type = Image::Type::Sliced;
  image("Graph", dialog, 1000, 640, 1000, 300, "white", Color(0.1f, 0.12f, 0.15f, 1));
  GameObject* curveObj = box("Curve", dialog, 1000, 640, 10, 10);
  auto& curve = curveObj->addComponentWith<LineRenderer>([](LineRenderer& l) {
    l.width = 3;
    // 101 points from x = -480 to 480, swinging 120 up and down, stay inside the 1000x300 graph
    // behind them.
    for (int i = 0; i <= 100; ++i) l.points.push_back({-480.0f + 9.6f * i, 120.0f * std::sin(i * 0.15f)});
  });
  Image& windowKnob = image("Window Knob", dialog, 700, 330, 150, 150, "knob");
  text("Window Title", dialog, 1000, 880, 600, 60, "<b>EQUALISER</b>", 36);
  Image& spare = image("Spare", canvas, 300, 700, 200, 200, "star");
  // Starts inactive so that a later change can bring in a graphic no earlier frame has shown.
  spare.gameObject().setActive(false);

  Engine::instance().step(1.0 / 60);
  // The order matters: changes to the window and its contents come before the dialog is switched
  // off, and the panel is scaled after that, when the backdrop no longer covers it.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"as built", [] {}},
      {"move", [&] { rectTransformOf(knob.gameObject()).anchoredPosition.x += 37; }},
      {"backdrop colour", [&] { backdrop.color.a = 0.8f; }},
      {"text", [&] { label.text = "Channel <i>two</i> and more"; }},
      {"turn", [&] {
         // One knob lies beneath the translucent backdrop and the other above it, and neither
         // angle is a multiple of 90 degrees.
         rectTransformOf(knob.gameObject()).localRotation = -63;
         rectTransformOf(windowKnob.gameObject()).localRotation = 140;
       }},
      {"radial fill", [&] { ring.fillAmount = 0.71f; }},
      {"meter fill", [&] { meter.fillAmount = 0.9f; }},
      {"appears", [&] { spare.gameObject().setActive(true); }},
      {"mask", [&] { rectTransformOf(*clip).sizeDelta = {200, 260}; }},
      {"clipped move", [&] { rectTransformOf(clipped.gameObject()).anchoredPosition.x -= 90; }},
      {"fade", [&] { fade.alpha = 0.35f; }},
      {"line", [&] { line.points[1] = {-100, 250}; }},
      {"curve", [&] { curve.points[50].y = -150; }},
      {"window moves off the grid", [&] { rectTransformOf(window.gameObject()).anchoredPosition = {987.5f, 571.25f}; }},
      {"window fades", [&] { dialog->addComponent<CanvasGroup>().alpha = 0.6f; }},
      {"window goes", [&] { dialog->setActive(false); }},
      {"scale", [&] { rectTransformOf(panel.gameObject()).localScale = {1.1f, 0.9f, 1}; }},
  };
  for (const auto& [what, change] : changes) {
    change();
    Engine::instance().step(1.0 / 60);
    // Each call returns its own copy of the pixels, so the second draw cannot overwrite the first
    // result.
    const sdl::Bitmap fast = drawn(true), plain = drawn(false);
    std::string where;
    EXPECT_EQ(differing(fast, plain, where), 0) << what << ": " << where;
  }
}

// The sizes give a scale of 1, of 2/3, and of 1003 / 1920, about 0.522. The last needs only about
// 564 of its 767 rows, so bars remain and edges fall between pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, DirectDrawTest,
                         ::testing::Values(Size{1920, 1080}, Size{1280, 720}, Size{1003, 767}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           // Test name suffixes may hold only letters, digits and underscores, so
                           // the sizes are joined with an x, as in 1280x720.
                           return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

}  // namespace
