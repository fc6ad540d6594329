// The pop-up tween kit: each operation's length, curve and end state, the delayed pops
// and their guards against missing boxes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "frame/tween_kit.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

using namespace plat;

namespace {

// Kept apart from the fixed 0.6 s so a pop that uses the wrong length shows.
constexpr float kSpeed = 0.9f;

// Each test starts from a reset engine with one full-size box under a canvas. The kit sits on an
// object of its own, so a test can destroy the box or the kit without taking the other along.
class TweenKit : public ::testing::Test {
 protected:
  LeanTweenTransitions* kit = nullptr;
  GameObject* box = nullptr;

  void SetUp() override {
    Engine::reset();
    UiDriver::installSystems();
    GameObject* canvas = GameObject::create("Main Canvas");
    canvas->addComponent<Canvas>();
    // A kit left alone has a transitionSpeed of 0.6, the same as the fixed length. Without this
    // override the two could not be told apart.
    kit = &GameObject::create("Transitions")->addComponentWith<LeanTweenTransitions>(
        [](LeanTweenTransitions& k) { k.transitionSpeed = kSpeed; });
    box = GameObject::create("Box", canvas);
    RectTransform& rt = box->addComponent<RectTransform>();
    rt.sizeDelta = {400, 200};
    // Full size has a z of 0 here because the tests compare whole vectors exactly with (1, 1, 0).
    rt.localScale = {1, 1, 0};
  }
  void TearDown() override { Engine::reset(); }

  Vec3 scale() const { return rectTransformOf(*box).localScale; }
  Vec3 position() const { return rectTransformOf(*box).worldPosition(); }
  void stepFor(double seconds, double dt) {
    // Adding 0.5 rounds to the nearest frame count, so a quotient that lands just under a whole
    // number does not lose a frame: 0.85 / 0.05 gives 17 frames even if it comes out as 16.999.
    int n = static_cast<int>(seconds / dt + 0.5);
    Engine::instance().stepFrames(n, dt);
  }
};

}  // namespace

TEST_F(TweenKit, OperationsRunForTheirLengthOnTheirCurve) {
  using Op = std::function<void(LeanTweenTransitions&, GameObject*)>;
  struct Case {
    const char* name;
    Op op;
    float seconds;  // 0: at once
    Ease ease;
    Vec3 from, to;  // scale right after the call, and at the end
    // For the at-once operations this is just the visibility set before the call. Among the timed
    // ones only popDownTweenTutorial ends with the box hidden.
    bool activeAtEnd;
    // Left empty for operations that do not move the box, which skips the position checks. The
    // test never places the box itself, so (960, 540) in pointerPopDownTween is simply where it
    // stands under the canvas.
    std::optional<Vec2> moveFrom, moveTo;
  };
  const Vec3 full{1, 1, 0}, zero{0, 0, 0};
  const Case cases[] = {
      {"popUpTween", [](auto& k, auto* b) { k.popUpTween(b); }, 0.6f, Ease::OutBack, zero, full, true, {}, {}},
      {"popDownTween", [](auto& k, auto* b) { k.popDownTween(b); }, 0.6f, Ease::InBack, full, zero, true, {}, {}},
      {"popUpTweenTutorial", [](auto& k, auto* b) { k.popUpTweenTutorial(b); }, kSpeed, Ease::OutBack, zero, full,
       true, {}, {}},
      {"popDownTweenTutorial", [](auto& k, auto* b) { k.popDownTweenTutorial(b); }, kSpeed, Ease::InBack, full,
       zero, false, {}, {}},
      {"popDownTweenTutorialNoDeactive", [](auto& k, auto* b) { k.popDownTweenTutorialNoDeactive(b); }, kSpeed,
       Ease::InBack, full, zero, true, {}, {}},
      {"pointerPopUpTweenTutorial", [](auto& k, auto* b) { k.pointerPopUpTweenTutorial(b, 100, 200, 700, 800); },
       kSpeed, Ease::OutBack, zero, full, true, Vec2{100, 200}, Vec2{700, 800}},
      {"pointerPopDownTween", [](auto& k, auto* b) { k.pointerPopDownTween(b, 300, 100); }, kSpeed, Ease::InBack,
       full, zero, true, Vec2{960, 540}, Vec2{300, 100}},
      {"returnToOriginalSize", [](auto& k, auto* b) { k.returnToOriginalSize(b); }, 0, Ease::Linear, full, full,
       false, {}, {}},
      {"sizeToZero", [](auto& k, auto* b) { k.sizeToZero(b); }, 0, Ease::Linear, zero, zero, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run this once. It runs again so that each case gets a fresh
    // engine, and kit and box are pointed at the new objects instead of those the reset removed.
    SetUp();
    const bool popsUp = c.from == zero && c.to == full;
    // Pop-ups start hidden and half grown; the rest start shown at full size, or (the
    // two at-once ones) hidden at half size, to show they leave visibility alone.
    const bool instant = c.seconds == 0;
    box->setActive(!popsUp && !instant);
    // Half size matches neither zero nor full, so an operation that fails to set the scale at once
    // is caught by the first check.
    rectTransformOf(*box).localScale = popsUp || instant ? Vec3{0.5f, 0.5f, 0} : full;
    c.op(*kit, box);
    EXPECT_EQ(scale(), c.from) << "at once";
    if (c.moveFrom) {
      EXPECT_NEAR(position().x, c.moveFrom->x, 1e-3);
      EXPECT_NEAR(position().y, c.moveFrom->y, 1e-3);
    }
    if (instant) {
      EXPECT_EQ(box->activeSelf(), c.activeAtEnd);
      // A few more frames show that an at-once operation leaves nothing running that could change
      // the scale later.
      Engine::instance().stepFrames(3, 0.05);
      EXPECT_EQ(scale(), c.to);
      EXPECT_EQ(Tween::count(), 0u);
      continue;
    }
    // Twenty frames make up one length, 0.03 s each for 0.6 s and 0.045 s for 0.9 s. The checks
    // below therefore fall at 10, 18 and 22 frames: half, 90 and 110 percent.
    const double dt = c.seconds / 20.0;
    Engine::instance().stepFrames(10, dt);
    // Half the frames give a progress of 0.5 only if the length is right. A pop that took 0.9 s
    // instead of 0.6 would be a third of the way after 0.3 s and miss the expected value.
    float e = evaluateEase(c.ease, 0.5f);
    EXPECT_NEAR(scale().x, c.from.x + (c.to.x - c.from.x) * e, 1e-3) << "halfway on the curve";
    EXPECT_NEAR(scale().y, c.from.y + (c.to.y - c.from.y) * e, 1e-3);
    if (c.moveTo) {
      // The tolerance is wider than for the scale because the travel spans hundreds of units: over
      // 600 units, an error of 0.001 in the curve already shifts the box by 0.6.
      EXPECT_NEAR(position().x, c.moveFrom->x + (c.moveTo->x - c.moveFrom->x) * e, 0.5);
      EXPECT_NEAR(position().y, c.moveFrom->y + (c.moveTo->y - c.moveFrom->y) * e, 0.5);
    }
    Engine::instance().stepFrames(8, dt);
    EXPECT_TRUE(Tween::isTweening(box)) << "still running before its length";
    Engine::instance().stepFrames(4, dt);
    EXPECT_FALSE(Tween::isTweening(box));
    // Compared exactly: the tween has to land on its end value, not merely come near it.
    EXPECT_EQ(scale(), c.to);
    if (c.moveTo) {
      EXPECT_NEAR(position().x, c.moveTo->x, 1e-3);
      EXPECT_NEAR(position().y, c.moveTo->y, 1e-3);
    }
    EXPECT_EQ(box->activeSelf(), c.activeAtEnd);
  }
}

TEST_F(TweenKit, PopUpRestartsFromZeroAndCancelsTheRunningPop) {
  kit->popUpTween(box);
  Engine::instance().stepFrames(10, 0.03);
  ASSERT_GT(scale().x, 0.5f);
  // This call is what drops the running tween, as the count of 0 shows before the second pop
  // starts. The count of 1 afterwards shows that the new pop adds a single tween.
  kit->returnToOriginalSize(box);
  EXPECT_EQ(Tween::count(), 0u);
  kit->popUpTween(box);
  EXPECT_EQ(scale(), Vec3(0, 0, 0));
  EXPECT_EQ(Tween::count(), 1u);
}

TEST_F(TweenKit, DelayedPopUpWaitsThenGrows) {
  box->setActive(false);
  kit->delayedPopUpTween(box);
  const double dt = 0.05;
  stepFor(0.85, dt);
  EXPECT_FALSE(box->activeSelf());
  EXPECT_EQ(scale(), Vec3(1, 1, 0)) << "untouched during the wait";
  // The two samples, at 0.85 and 0.95 s, bracket the end of the wait. The box was at full size
  // until then, so a scale under 0.5 means the pop set it back to zero before growing.
  stepFor(0.1, dt);
  EXPECT_TRUE(box->activeSelf());
  EXPECT_LT(scale().x, 0.5f) << "just started growing";
  stepFor(kSpeed + 0.1, dt);
  EXPECT_EQ(scale(), Vec3(1, 1, 0));
}

TEST_F(TweenKit, DelayedTutorialPopFollowsTheRoundIntroCard) {
  kit->sizeToZero(box);
  box->setActive(false);
  kit->delayedTransPopUpTween(box);
  EXPECT_TRUE(box->activeSelf()) << "shown at once, at its current size";
  const double dt = 0.05;
  double grewAt = -1, fullAt = -1;
  // The loop gives up after 200 frames, or 10 s. If the box never grows or never reaches full
  // size, the matching time stays at -1 and the checks below fail.
  for (int i = 0; i < 200 && fullAt < 0; ++i) {
    Engine::instance().step(dt);
    if (grewAt < 0 && scale().x > 0) grewAt = Engine::instance().time();
    // Equality picks out the resting size. A test for "at least 1" would stop too early on a curve
    // that overshoots before it settles.
    if (scale() == Vec3(1, 1, 0)) fullAt = Engine::instance().time();
  }
  // Nothing has stepped since the reset, so engine time is the time since the call. The small
  // margin absorbs rounding from adding up 115 frames of 0.05 s.
  EXPECT_GE(grewAt, 5.75 - 1e-6);
  EXPECT_LE(grewAt, 5.75 + 2 * dt);
  EXPECT_NEAR(fullAt - grewAt, 0.6, 1.5 * dt) << "the fixed 0.6 s, not transitionSpeed";
}

TEST_F(TweenKit, DelayedPointerMovesAtOnceAndGrowsAfterTheWait) {
  box->setActive(false);
  kit->delayedPointerPopUpTween(box, 100, 200, 700, 800);
  EXPECT_TRUE(box->activeSelf());
  EXPECT_EQ(scale(), Vec3(0, 0, 0));
  EXPECT_NEAR(position().x, 100, 1e-3);
  const double dt = 0.05;
  stepFor(0.85, dt);
  EXPECT_EQ(scale(), Vec3(0, 0, 0));
  EXPECT_NEAR(position().x, 100, 1e-3);
  // This makes 22 frames, 39 in all or 1.95 s, enough for the wait and the whole pop with a little
  // to spare.
  stepFor(0.1 + kSpeed + 0.1, dt);
  EXPECT_EQ(scale(), Vec3(1, 1, 0));
  EXPECT_NEAR(position().x, 700, 1e-3);
  EXPECT_NEAR(position().y, 800, 1e-3);
}

TEST_F(TweenKit, MissingBoxesAndEndedKitsDoNothing) {
  LogCapture logs;
  // Destroyed while the tutorial pop-down waits: it only waits.
  kit->popDownTweenTutorial(box);
  GameObject::destroy(box);
  // Thirty frames are 1.5 s, well past the 0.9 s pop-down, so whatever was to follow the wait has
  // had its chance to run on the destroyed box.
  Engine::instance().stepFrames(30, 0.05);
  // Destroyed before a delayed pop-up's wait ends.
  GameObject* other = GameObject::create("Other");
  other->addComponent<RectTransform>().localScale = {1, 1, 0};
  other->setActive(false);
  kit->delayedPopUpTween(other);
  GameObject::destroy(other);
  Engine::instance().stepFrames(30, 0.05);
  EXPECT_FALSE(logs.contains("", LogLevel::Error));
  EXPECT_FALSE(logs.contains("", LogLevel::Warning));

  // The kit's object ends before the wait: the pop does not happen.
  GameObject* third = GameObject::create("Third");
  third->addComponent<RectTransform>().localScale = {1, 1, 0};
  third->setActive(false);
  kit->delayedPopUpTween(third);
  // From here on kit dangles and must not be used. The third box outlives it, so its unchanged
  // state shows that the wait ended together with the kit.
  GameObject::destroy(&kit->gameObject());
  Engine::instance().stepFrames(30, 0.05);
  EXPECT_FALSE(third->activeSelf());
  EXPECT_EQ(rectTransformOf(*third).localScale, Vec3(1, 1, 0));
}

TEST_F(TweenKit, LatestKitIsTheInstance) {
  EXPECT_EQ(LeanTweenTransitions::instance.get(), kit);
  // Added without a configuring callback, so this kit shows the default lengths. Its 5.75 s
  // matches the wait measured in the round intro test.
  auto& second = GameObject::create("More Transitions")->addComponent<LeanTweenTransitions>();
  EXPECT_EQ(LeanTweenTransitions::instance.get(), &second);
  EXPECT_FLOAT_EQ(second.transitionSpeed, 0.6f);
  EXPECT_FLOAT_EQ(second.hexAnimationSpeed, 5.75f);
}
