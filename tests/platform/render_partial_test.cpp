// Frames that redraw only what changed give exactly the pixels of a frame drawn whole,
// whatever changed: moves, colours, texts, turns, fills, order, masks, fades, lines,
// carets, objects that come and go.
#include <gtest/gtest.h>

#include <cmath>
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

class PartialRedrawTest : public rendertest::SceneTest<> {
 protected:
  void SetUp() override { open(640, 360); }
  sdl::Bitmap frame() { return *sdl::activeDisplay()->target().readFrame(); }
  // The frame as drawn whole, for the state the last step left.
  sdl::Bitmap whole() {
    setPartialRedraw(false);
    sdl::activeDisplay()->renderer().drawFrame();
    setPartialRedraw(true);
    return frame();
  }
};

int differing(const sdl::Bitmap& a, const sdl::Bitmap& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

TEST_F(PartialRedrawTest, EveryKindOfChangeGivesTheSamePixelsAsAWholeFrame) {
  image("Background", canvas, 960, 540, 1920, 1080, "main_bg");
  Image& panel = image("Panel", canvas, 500, 500, 700, 600, "panel");
  panel.type = Image::Type::Sliced;
  Image& glass = image("Glass", canvas, 700, 450, 500, 300, "white", Color(0.2f, 0.6f, 0.9f, 0.5f));
  Image& knob = image("Knob", canvas, 1300, 700, 220, 220, "knob");
  Image& ring =
      filled("Ring", canvas, 1300, 700, 260, 260, "circle", Image::FillMethod::Radial360, 0.3f, Color(0.2f, 0.8f, 0.7f, 1));
  Image& meter = filled("Meter", canvas, 1700, 500, 60, 700, "meter_bar", Image::FillMethod::Vertical, 0.4f);
  Text& label = text("Label", canvas, 500, 850, 800, 100, "Channel <b>one</b>");
  Text& wide = text("Wide", canvas, 1400, 300, 200, 60, "overflowing words go past the box");
  wide.horizontalOverflow = Text::HorizontalWrap::Overflow;
  GameObject* clip = box("Clip", canvas, 400, 250, 300, 200);
  clip->addComponent<RectMask2D>();
  Image& clipped = image("Clipped", clip, 150, 100, 500, 120, "button");
  GameObject* group = box("Group", canvas, 1200, 200, 300, 200);
  auto& fade = group->addComponent<CanvasGroup>();
  image("Faded", group, 150, 100, 300, 200, "button_accent");
  GameObject* lineObj = box("Line", canvas, 960, 540, 10, 10);
  auto& line = lineObj->addComponentWith<LineRenderer>([](LineRenderer& l) {
    l.width = 6;
    l.points = {{-600, -300}, {-200, 100}, {300, -100}};
  });
  GameObject* fieldObj = box("Field", canvas, 1500, 950, 500, 80);
  fieldObj->addComponent<Image>().setSprite("input_field");
  Text& fieldText = text("Text", fieldObj, 250, 40, 480, 70, "");
  fieldText.richText = false;
  auto& field = fieldObj->addComponentWith<InputField>([&](InputField& f) { f.textComponent = &fieldText; });
  Image& spare = image("Spare", canvas, 300, 700, 200, 200, "star");
  spare.gameObject().setActive(false);

  Engine::instance().step(1.0 / 60);
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"move", [&] { rectTransformOf(knob.gameObject()).anchoredPosition.x += 37; }},
      {"colour", [&] { glass.color.a = 0.8f; }},
      {"text", [&] { label.text = "Channel <i>two</i> and more"; }},
      {"turn", [&] { rectTransformOf(knob.gameObject()).localRotation = -63; }},
      {"radial fill", [&] { ring.fillAmount = 0.71f; }},
      {"meter fill", [&] { meter.fillAmount = 0.9f; }},
      {"appears", [&] { spare.gameObject().setActive(true); }},
      {"goes", [&] { glass.gameObject().setActive(false); }},
      {"order", [&] { spare.gameObject().setSiblingIndex(1); }},
      {"mask", [&] { rectTransformOf(*clip).sizeDelta = {200, 260}; }},
      {"clipped move", [&] { rectTransformOf(clipped.gameObject()).anchoredPosition.x -= 90; }},
      {"fade", [&] { fade.alpha = 0.35f; }},
      {"line", [&] { line.points[1] = {-100, 250}; }},
      {"sprite", [&] { panel.setSprite("panel_dark"); }},
      {"caret", [&] { field.activateInputField(); }},
      {"typed", [&] { field.insertText("Mix"); }},
      {"overflowing text", [&] { wide.text = "short"; }},
      {"scale", [&] { rectTransformOf(panel.gameObject()).localScale = {1.1f, 0.9f, 1}; }},
  };
  for (const auto& [what, change] : changes) {
    change();
    // Steps of a third of a second turn the caret on and off.
    Engine::instance().step(1.0 / 3);
    sdl::Bitmap partial = frame();
    EXPECT_EQ(differing(partial, whole()), 0) << what;
  }
}

TEST_F(PartialRedrawTest, AStillFrameRedrawsNothingAndASmallChangeLittle) {
  image("Background", canvas, 960, 540, 1920, 1080, "main_bg");
  for (int i = 0; i < 20; ++i) image("Card " + std::to_string(i), canvas, 100 + i * 90, 540, 80, 400, "panel");
  Image& meter = image("Meter", canvas, 960, 300, 40, 400, "meter_bar");
  meter.type = Image::Type::Filled;
  meter.fillMethod = Image::FillMethod::Vertical;
  Engine::instance().stepFrames(2);
  DisplayStats still = displayStats();
  EXPECT_EQ(still.pixelsRedrawn, 0u);
  EXPECT_EQ(still.graphicsRedrawn, 0u);
  EXPECT_EQ(still.graphicsDrawn, 22u) << "the frame still shows them all";
  meter.fillAmount = 0.5f;
  Engine::instance().step(1.0 / 60);
  DisplayStats moved = displayStats();
  EXPECT_GT(moved.pixelsRedrawn, 0u);
  EXPECT_LT(moved.pixelsRedrawn, 640u * 360u / 20u);
  EXPECT_EQ(differing(frame(), whole()), 0);
}

TEST_F(PartialRedrawTest, AResizedTargetIsDrawnWhole) {
  image("Background", canvas, 960, 540, 1920, 1080, "main_bg");
  image("Panel", canvas, 500, 500, 700, 600, "panel");
  Engine::instance().stepFrames(2);
  ASSERT_TRUE(installDisplay({true, 800, 450, "test"}));
  Engine::instance().step(1.0 / 60);
  EXPECT_EQ(displayStats().pixelsRedrawn, 800u * 450u);
  EXPECT_EQ(differing(frame(), whole()), 0);
}

// An animation that changes a large image's size or turn every frame bakes it anew each
// frame; the looks it left are dropped at once instead of being kept for seconds, while a
// look another image still shows stays baked, and small looks (a pressed button) are kept
// for when they come back.
TEST_F(PartialRedrawTest, LargeLooksAnAnimationLeftBehindAreDroppedAndSharedOrSmallOnesKept) {
  image("Background", canvas, 960, 540, 1920, 1080, "main_bg");
  Image& growing = image("Growing", canvas, 960, 540, 1800, 1000, "panel");
  growing.type = Image::Type::Sliced;
  Image& turning = image("Turning", canvas, 650, 500, 1000, 1000, "knob");
  // The turning knob's look at rest (whole pixels from the left edges: the same size).
  image("Twin", canvas, 1400, 500, 1000, 1000, "knob");
  Image& button = image("Button", canvas, 300, 100, 160, 60, "button");
  button.type = Image::Type::Sliced;
  Engine::instance().stepFrames(2);
  const sdl::UiRenderer& r = sdl::activeDisplay()->renderer();
  const std::size_t atRest = r.stats().bakedImages;
  const std::uint64_t bakesBefore = r.stats().imageBakes;
  for (int i = 1; i <= 30; ++i) {
    rectTransformOf(growing.gameObject()).localScale = {0.8f + 0.005f * i, 0.8f + 0.005f * i, 1};
    rectTransformOf(turning.gameObject()).localRotation = 3.0f * i;
    // Pressed and let go in turn.
    rectTransformOf(button.gameObject()).localScale = i % 2 ? Vec3{0.9f, 0.9f, 1} : Vec3{1, 1, 1};
    Engine::instance().step(1.0 / 60);
  }
  EXPECT_EQ(r.stats().imageBakes - bakesBefore, 61u) << "each frame bakes the two animated looks, the button once";
  EXPECT_LE(r.stats().bakedImages, atRest + 3) << "the large looks left behind are not kept";
  // Turning back needs no bake: the twin at rest kept that look.
  rectTransformOf(turning.gameObject()).localRotation = 0;
  Engine::instance().step(1.0 / 60);
  EXPECT_EQ(r.stats().imageBakes - bakesBefore, 61u);
  EXPECT_EQ(differing(frame(), whole()), 0);
}

}  // namespace
