// Easing curves, tween timing, completion and cancellation.
#include "platform/tween.h"

#include <gtest/gtest.h>

#include "platform/log.h"
#include "tests/platform/ui_helpers.h"

using namespace plat;
using namespace uitest;

namespace {
class Tweens : public UiFixture {};
}  // namespace

TEST(TweenCurves, MatchTheStandardFormulas) {
  // Reference values worked out from the published formulas at t = 0.3 and t = 0.8.
  struct Case {
    Ease ease;
    float at03, at08;
  };
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.8f},
      {Ease::InQuad, 0.09f, 0.64f},
      {Ease::OutQuad, 0.51f, 0.96f},
      {Ease::InOutQuad, 0.18f, 0.92f},
      {Ease::InCubic, 0.027f, 0.512f},
      {Ease::OutCubic, 0.657f, 0.992f},
      {Ease::InOutCubic, 0.108f, 0.968f},
      {Ease::InQuart, 0.0081f, 0.4096f},
      {Ease::OutQuart, 0.7599f, 0.9984f},
      {Ease::InOutQuart, 0.0648f, 0.9872f},
      {Ease::InQuint, 0.00243f, 0.32768f},
      {Ease::OutQuint, 0.83193f, 0.99968f},
      {Ease::InOutQuint, 0.03888f, 0.99488f},
      {Ease::InSine, 0.108993476f, 0.690983006f},
      {Ease::OutSine, 0.4539905f, 0.951056516f},
      {Ease::InOutSine, 0.206107374f, 0.904508497f},
      {Ease::InExpo, 0.0078125f, 0.25f},
      {Ease::OutExpo, 0.875f, 0.99609375f},
      {Ease::InOutExpo, 0.03125f, 0.9921875f},
      {Ease::InCirc, 0.0460607986f, 0.4f},
      {Ease::OutCirc, 0.714142843f, 0.979795897f},
      {Ease::InOutCirc, 0.1f, 0.958257569f},
      {Ease::InBack, -0.08019954f, 0.29419776f},
      {Ease::OutBack, 0.90713226f, 1.04645056f},
      {Ease::InOutBack, -0.078833484f, 1.09255566f},
      {Ease::InElastic, -0.00390625f, -0.125f},
      {Ease::OutElastic, 0.875f, 1.00195312f},
      {Ease::InOutElastic, 0.0239388888f, 1.00390625f},
      {Ease::InBounce, 0.069375f, 0.6975f},
      {Ease::OutBounce, 0.680625f, 0.94f},
      {Ease::InOutBounce, 0.045f, 0.88625f},
  };
  // The same t values are used for every curve. The ends are compared exactly, without a
  // tolerance, so a tween that reaches t = 1 lands on its target and not just near it.
  for (const auto& c : cases) {
    // Failures print the curve as its number in the enum.
    int id = static_cast<int>(c.ease);
    EXPECT_NEAR(evaluateEase(c.ease, 0.3f), c.at03, 1e-5) << "curve " << id;
    EXPECT_NEAR(evaluateEase(c.ease, 0.8f), c.at08, 1e-5) << "curve " << id;
    EXPECT_EQ(evaluateEase(c.ease, 0.0f), 0.0f) << "curve " << id;
    EXPECT_EQ(evaluateEase(c.ease, 1.0f), 1.0f) << "curve " << id;
  }
}

TEST_F(Tweens, ValueAdvancesWithGameTimeAndCompletesOnceAfterTheFinalValue) {
  GameObject* panel = makeRect("Panel", canvas, {0, 0}, {100, 100});
  auto& group = panel->addComponent<CanvasGroup>();
  group.alpha = 0;
  int completed = 0;
  // Starts at a value the group cannot have here, so the check below shows that the callback ran
  // and that the final alpha was already in place when it did.
  float alphaAtCompletion = -1;
  std::vector<float> updates;
  auto d = Tween::alphaCanvas(&group, 1.0f, 1.0f)
               .setEase(Ease::InQuad)
               .setDelay(0.5f)
               .setOnUpdate([&](float v) { updates.push_back(v); })
               .setOnComplete([&] {
                 ++completed;
                 alphaAtCompletion = group.alpha;
               });
  EXPECT_NE(d.id(), 0u);
  // The tween was started on the CanvasGroup, yet it is found through the object that carries it.
  EXPECT_TRUE(Tween::isTweening(panel));
  ui.frameTime = 0.25;
  ui.step(2);  // the delay
  EXPECT_FLOAT_EQ(group.alpha, 0);
  // At 0.25 s a frame, the two steps before this use up the delay. These two reach t = 0.25 and
  // 0.5 on the squared curve, giving 0.0625 and 0.25. The next two give 0.5625 and 1.
  ui.step(2);
  EXPECT_FLOAT_EQ(group.alpha, 0.25f);  // half-way on a quadratic curve
  ui.step(2);
  EXPECT_FLOAT_EQ(group.alpha, 1);
  EXPECT_EQ(completed, 1);
  EXPECT_FLOAT_EQ(alphaAtCompletion, 1);
  EXPECT_FALSE(Tween::isTweening(panel));
  // Extra frames after the end must neither complete the tween again nor add updates.
  ui.step(3);
  EXPECT_EQ(completed, 1);
  // The frame the delay ends applies the start value.
  EXPECT_EQ(updates, (std::vector<float>{0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f}));
}

TEST_F(Tweens, StartValueIsReadWhenTheDelayEnds) {
  GameObject* box = makeRect("Box", canvas, {0, 0}, {100, 100});
  auto& rt = *box->getComponent<RectTransform>();
  Tween::scale(box, {1, 1, 1}, 0.5f).setDelay(0.5f);
  rt.localScale = {0, 0, 0};  // set after the tween was made, before it starts
  ui.frameTime = 0.25;
  // Two frames pass the delay of 0.5 s and the third covers half of the 0.5 s run. Growing from
  // the 0 set above to 1, the scale is then 0.5.
  ui.step(3);
  EXPECT_FLOAT_EQ(rt.localScale.x, 0.5f);
  ui.step(1);
  EXPECT_FLOAT_EQ(rt.localScale.x, 1);
}

TEST_F(Tweens, ZeroLengthThenTimedTweenOnTheSameObject) {
  GameObject* box = makeRect("Box", canvas, {0, 0}, {100, 100});
  auto& rt = *box->getComponent<RectTransform>();
  // "At once to zero, then grow" must start the growth from zero.
  Tween::scale(box, {0, 0, 0}, 0);
  // Both tweens are started before any frame runs. In the first frame the zero-length one sets the
  // scale to 0 and ends, then this one takes 0 as its start and covers a quarter of its second,
  // which gives 0.25. Run in the other order, or with the start read at creation, the growth would
  // not begin from zero.
  Tween::scale(box, {1, 1, 0}, 1.0f);
  ui.frameTime = 0.25;
  ui.step();
  EXPECT_FLOAT_EQ(rt.localScale.x, 0.25f);
  ui.step(3);
  EXPECT_FLOAT_EQ(rt.localScale.x, 1.0f);
}

TEST_F(Tweens, CancelByObjectOrIdStopsWithoutCompletion) {
  GameObject* a = makeRect("A", canvas, {0, 0}, {100, 100});
  GameObject* b = makeRect("B", canvas, {0, 0}, {100, 100});
  int done = 0;
  // Each object gets two tweens that share one counter, so the final count shows how many of the
  // four completed.
  Tween::moveLocalX(a, 100, 1).setOnComplete([&] { ++done; });
  Tween::scale(a, {2, 2, 1}, 1).setOnComplete([&] { ++done; });
  auto keep = Tween::moveLocalX(b, 100, 1).setOnComplete([&] { ++done; });
  auto drop = Tween::scale(b, {3, 3, 1}, 1).setOnComplete([&] { ++done; });
  ui.frameTime = 0.25;
  ui.step();
  // Cancelling by object ends both tweens of `a`, while cancelling by id ends one of b's and
  // leaves its move running.
  Tween::cancel(a);
  Tween::cancel(drop.id());
  EXPECT_FALSE(Tween::isTweening(a));
  EXPECT_TRUE(Tween::isTweening(b));
  EXPECT_TRUE(Tween::isTweening(keep.id()));
  EXPECT_FALSE(Tween::isTweening(drop.id()));
  // Positions are noted after the cancelling, so any later change would show a tween that was
  // still at work. The four frames that follow carry b's move past its one second.
  float ax = a->getComponent<RectTransform>()->localPosition().x;
  float bScale = b->getComponent<RectTransform>()->localScale.x;
  ui.step(4);
  EXPECT_EQ(done, 1);  // only b's move finished
  EXPECT_FLOAT_EQ(a->getComponent<RectTransform>()->localPosition().x, ax);
  EXPECT_FLOAT_EQ(b->getComponent<RectTransform>()->localScale.x, bScale);
  EXPECT_FLOAT_EQ(b->getComponent<RectTransform>()->localPosition().x, 100);
}

TEST_F(Tweens, MissingTargetEndsQuietly) {
  GameObject* box = makeRect("Box", canvas, {0, 0}, {100, 100});
  Image& img = box->addComponent<Image>();
  int done = 0, updates = 0;
  Tween::alpha(box, 0, 1).setOnUpdate([&](float) { ++updates; }).setOnComplete([&] { ++done; });
  ui.frameTime = 0.25;
  ui.step();
  EXPECT_FLOAT_EQ(img.color.a, 0.75f);
  // Capture starts before the object is destroyed, so a line logged by the destruction or by the
  // orphaned tween would be counted.
  LogCapture log;
  GameObject::destroy(box);
  // Six frames are 1.5 s, longer than the tween had left. The update count must stay at the 1 from
  // the first frame, and no completion may come.
  ui.step(6);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(Tween::count(), 0u);
  EXPECT_EQ(log.entries().size(), 0u);
}

TEST_F(Tweens, WorldMovesLandExactlyUnderScaledParents) {
  GameObject* parent = makeRect("Parent", canvas, {100, 0}, {400, 400});
  // With the parent scaled by 2 and moved, local and world positions differ, so a move that wrote
  // world targets into local coordinates would miss 300 and 200.
  parent->getComponent<RectTransform>()->localScale = {2, 2, 1};
  GameObject* box = makeRect("Box", parent, {10, 10}, {50, 50});
  auto& rt = *box->getComponent<RectTransform>();
  // This curve runs past its target before coming back, and the end must still be exact.
  Tween::moveX(box, 300, 0.5f).setEase(Ease::OutBack);
  Tween::moveY(box, 200, 0.5f);
  // 469 degrees are a full turn and 109 more. The result is compared as 469, so the angle must not
  // be wrapped into a single turn.
  Tween::rotateAroundZ(box, 469, 0.5f);
  ui.frameTime = 0.25;
  ui.step(2);
  EXPECT_NEAR(rt.worldPosition().x, 300, 1e-3);
  EXPECT_NEAR(rt.worldPosition().y, 200, 1e-3);
  EXPECT_NEAR(rt.localRotation, 469, 1e-3);
  // The rotation is an amount to add, not an angle to reach: 469 + 469 = 938.
  Tween::rotateAroundZ(box, 469, 0.5f);
  ui.step(2);
  EXPECT_NEAR(rt.localRotation, 938, 1e-3);  // each spin starts where the last stopped
}
