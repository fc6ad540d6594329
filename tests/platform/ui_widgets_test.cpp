// Scroll views, masks, sprite look-ups and control transitions.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "tests/platform/ui_helpers.h"

using namespace plat;
using namespace uitest;

namespace {

// Drives widgets with simulated pointer input and checks what comes out: scroll offsets, click
// counts, chosen sprites and drawn colours. Each test builds its objects under the fixture's
// canvas, changes fields or sends pointer events, and reads the result back; the transition test
// calls ui.step() between a change and its check. The sprite registry is shared by the whole
// process, so TearDown empties it before the fixture's own teardown.
class UiWidgets : public UiFixture {
 protected:
  void TearDown() override {
    // A test's generator may capture a local by reference, as the sprite look-up test does with
    // its counter. That local is gone once the test body returns, so the generator must not stay
    // installed for the next test.
    SpriteRegistry::instance().clear();
    SpriteRegistry::instance().setGenerator(nullptr);
    UiFixture::TearDown();
  }
};

std::shared_ptr<Sprite> sprite(const std::string& name, int w = 4, int h = 4) {
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->width = w;
  s->height = h;
  s->pixels.assign(static_cast<std::size_t>(w * h * 4), 255);
  return s;
}

}  // namespace

TEST_F(UiWidgets, ScrollViewDragsWithinItsContentAndClipsClicks) {
  // A 400x300 view over 400x1000 content whose top starts at the view's top.
  GameObject* view = makeRect("Scroll View", canvas, {0, 0}, {400, 300});
  view->addComponent<Image>();
  view->addComponent<RectMask2D>();
  GameObject* content = makeRect("Content", view, {0, 0}, {400, 1000});
  auto& crt = *content->getComponent<RectTransform>();
  // With anchor and pivot at the top centre, anchoredPosition.y is 0 when the tops are level and
  // grows by the distance scrolled. The largest offset is 1000 - 300 = 700.
  crt.anchorMin = crt.anchorMax = {0.5f, 1};
  crt.pivot = {0.5f, 1};
  int lowClicks = 0;
  makeButton("Low", content, {0, 100}, {200, 100}, &lowClicks);  // 400 below the top: out of view
  auto& sr = view->addComponentWith<ScrollRect>([&](ScrollRect& s) {
    s.content = &crt;
    s.horizontal = false;
  });
  EXPECT_NEAR(sr.verticalNormalizedPosition(), 1, 1e-4);  // at the top

  // The low button is under the pointer only once scrolled into view; until then the
  // mask keeps it from taking a click outside the view.
  GameObject* low = content->findChild("Low");
  // The view is centred on y 540 and spans 390 to 690; the button's centre, 400 below the top, is
  // at 290.
  Vec2 lowCentre = ui.centreOf(*low);
  ui.clickAt(lowCentre);
  EXPECT_EQ(lowClicks, 0);

  ui.drag({960, 500}, {960, 800}, 4);  // drag up 300: content moves up
  EXPECT_NEAR(crt.anchoredPosition.y, 300, 1e-3);
  EXPECT_NEAR(sr.verticalNormalizedPosition(), 1 - 300.0f / 700.0f, 1e-4);
  ui.click(*low);
  EXPECT_EQ(lowClicks, 1);

  // Asks for 300 + 600 = 900, beyond the 700 limit.
  ui.drag({960, 400}, {960, 1000}, 3);  // past the end: clamped to the bottom
  EXPECT_NEAR(crt.anchoredPosition.y, 700, 1e-3);
  EXPECT_NEAR(sr.verticalNormalizedPosition(), 0, 1e-4);

  sr.setVerticalNormalizedPosition(1);
  EXPECT_NEAR(crt.anchoredPosition.y, 0, 1e-3);
  ui.scroll({960, 540}, {0, -50});  // wheel down moves the content up
  EXPECT_NEAR(crt.anchoredPosition.y, 50, 1e-3);
}

TEST_F(UiWidgets, SpritesComeFromOverridesThenBaseThenGenerator) {
  auto& reg = SpriteRegistry::instance();
  int generated = 0;
  reg.setGenerator([&](std::string_view name) -> std::shared_ptr<Sprite> {
    if (name != "button") return nullptr;
    ++generated;
    return sprite("button");
  });
  Image& im = makeImage("Icon", canvas, {0, 0}, {10, 10});
  EXPECT_TRUE(im.setSprite("button"));
  EXPECT_TRUE(im.setSprite("button"));
  EXPECT_EQ(generated, 1);  // kept after the first request
  auto skin = sprite("button", 8, 8);
  reg.addOverride(skin);
  im.setSprite("button");
  EXPECT_EQ(im.sprite, skin);
  // Only the override goes: the generated 4x4 sprite kept earlier answers again, told from the 8x8
  // skin by its width.
  reg.clearOverrides();
  im.setSprite("button");
  EXPECT_EQ(im.sprite->width, 4);

  LogCapture log;
  // A failed look-up clears the previous sprite instead of leaving it shown, and the warning names
  // what was asked for.
  EXPECT_FALSE(im.setSprite("missing"));
  EXPECT_EQ(im.sprite, nullptr);
  EXPECT_TRUE(log.contains("missing", LogLevel::Warning));
}

TEST_F(UiWidgets, TransitionsFollowPressAndInteractable) {
  auto normal = sprite("normal"), pressed = sprite("pressed"), disabled = sprite("disabled");
  auto& b = makeButton("Play", canvas, {0, 0}, {200, 100});
  Image& im = *b.gameObject().getComponent<Image>();
  // spriteState gets no entry for the normal state, so this sprite is what shows when no other
  // state applies.
  im.sprite = normal;
  b.transition = Selectable::Transition::SpriteSwap;
  b.spriteState.pressedSprite = pressed;
  b.spriteState.disabledSprite = disabled;

  b.spriteState.highlightedSprite = sprite("hover");
  EventSystem::current().injectPointer(PointerPhase::Move, {960, 540});  // the mouse hovers
  ui.step();
  EXPECT_EQ(ui.spriteName("Main Canvas/Play"), "hover");
  // The last argument tells pointers apart: pointer 1 moving elsewhere leaves the mouse's hover in
  // place, while the same move without it ends the hover.
  EventSystem::current().injectPointer(PointerPhase::Move, {100, 100}, 1);  // a touch elsewhere
  ui.step();
  EXPECT_EQ(ui.spriteName("Main Canvas/Play"), "hover");
  EventSystem::current().injectPointer(PointerPhase::Move, {100, 100});
  ui.step();
  EXPECT_EQ(ui.spriteName("Main Canvas/Play"), "normal");
  EventSystem::current().injectPointer(PointerPhase::Down, {960, 540});
  ui.step();
  EXPECT_EQ(ui.spriteName("Main Canvas/Play"), "pressed");
  EventSystem::current().injectPointer(PointerPhase::Up, {960, 540});
  ui.step();
  EXPECT_EQ(im.activeSprite(), normal);
  b.interactable = false;
  ui.step();
  EXPECT_EQ(ui.spriteName("Main Canvas/Play"), "disabled");

  // Colour tint multiplies into the drawn colour.
  auto& tinted = makeButton("Tinted", canvas, {0, 300}, {200, 100});
  tinted.colors.disabledColor = {0.5f, 0.5f, 0.5f, 0.5f};
  tinted.interactable = false;
  ui.step();
  Color c = ui.color("Main Canvas/Tinted");
  EXPECT_FLOAT_EQ(c.r, 0.5f);
  EXPECT_FLOAT_EQ(c.a, 0.5f);
}

TEST_F(UiWidgets, VisibilityFollowsActiveFlagsAndGroupAlpha) {
  GameObject* panel = makeRect("Panel", canvas, {0, 0}, {400, 400});
  auto& group = panel->addComponent<CanvasGroup>();
  makeImage("Icon", panel, {0, 0}, {10, 10});
  EXPECT_TRUE(ui.isVisible("Main Canvas/Panel/Icon"));
  // No step runs between these changes and their checks, so each new value must show at once.
  group.alpha = 0;
  EXPECT_FALSE(ui.isVisible("Main Canvas/Panel/Icon"));
  group.alpha = 0.5f;
  EXPECT_FLOAT_EQ(ui.color("Main Canvas/Panel/Icon").a, 0.5f);
  // The alpha is still 0.5 here, so only the inactive parent can hide the icon.
  panel->setActive(false);
  EXPECT_FALSE(ui.isVisible("Main Canvas/Panel/Icon"));
  EXPECT_FALSE(ui.isVisible("Main Canvas/Nothing"));
}
