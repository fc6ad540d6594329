// Animator states, trigger and bool transitions and clip playback over the stepped clock.
#include "platform/animator.h"

#include <gtest/gtest.h>

#include "platform/log.h"
#include "tests/platform/ui_helpers.h"

using namespace plat;
using namespace uitest;

namespace {

class Animators : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    card = makeRect("Card", canvas, {0, 0}, {400, 200});
    label = &makeRect("Label", card, {0, 0}, {300, 50})->addComponent<Text>();
    // Moves the card from -800 to 0 in 0.5 s, which takes four frames at the frame time set below.
    AnimationClip in{"In", 0.5f, false, {{"", AnimProperty::AnchoredX, {{0, -800}, {0.5f, 0}}}}};
    // Fades the label over 1.0 s, or eight frames. The quadratic ease makes alpha 1 - t * t, so it
    // falls slowly at first.
    AnimationClip out{"Out", 1.0f, false, {{"Label", AnimProperty::Alpha, {{0, 1}, {1.0f, 0, Ease::InQuad}}}}};
    // The path through the graph is Idle, In, Shown, Out. Start leaves Idle, the end of the In
    // clip leads to Shown without a parameter, and Hide leads to Out. Reset returns to Idle from
    // wherever the animator is.
    controller = AnimatorController::Builder()
                     .state("Idle")
                     .state("In", in)
                     .state("Shown")
                     .state("Out", out)
                     .entry("Idle")
                     .transition("Idle", "In").whenTrigger("Start")
                     .transition("In", "Shown").exitTime(1.0f)
                     .transition("Shown", "Out").whenBool("Hide", true)
                     .anyState("Idle").whenTrigger("Reset")
                     .parameterTrigger("Unused")
                     .build();
    animator = &card->addComponentWith<Animator>([&](Animator& a) { a.controller = controller; });
    // An eighth of a second is exact in binary, so summed frame times reach 0.5 and 1.0 without
    // rounding error.
    ui.frameTime = 0.125;
  }
  float x() const { return card->getComponent<RectTransform>()->anchoredPosition.x; }

  GameObject* card = nullptr;
  Text* label = nullptr;
  std::shared_ptr<const AnimatorController> controller;
  Animator* animator = nullptr;
};

}  // namespace

TEST_F(Animators, TriggersAndBoolsDriveTheStates) {
  ui.step(2);
  EXPECT_EQ(animator->currentStateName(), "Idle");

  animator->setTrigger("Start");
  // The step that takes a transition shows the new clip at time 0, hence -800. The next two steps
  // add 0.25 s, half the clip, which gives -400.
  ui.step();
  EXPECT_EQ(animator->currentStateName(), "In");
  EXPECT_FALSE(animator->isTriggerSet("Start"));  // consumed
  EXPECT_FLOAT_EQ(x(), -800);
  ui.step(2);
  EXPECT_FLOAT_EQ(x(), -400);
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0.5f);
  ui.step(2);
  // The clip's last frame is shown in the step that reaches the exit time and moves on.
  EXPECT_FLOAT_EQ(x(), 0);
  EXPECT_EQ(animator->currentStateName(), "Shown");

  // Shown has no timed exit, so further steps alone do not leave it.
  ui.step(3);
  EXPECT_EQ(animator->currentStateName(), "Shown");
  animator->setBool("Hide", true);
  ui.step();
  EXPECT_EQ(animator->currentStateName(), "Out");
  // The previous step entered Out at time 0, so four more reach 0.5 s, where alpha is 1 - 0.5 *
  // 0.5 = 0.75.
  ui.step(4);
  EXPECT_FLOAT_EQ(label->color.a, 0.75f);  // half-way on a quadratic fade
  // Ten steps make 1.25 s, past the end of the clip, and the last value is held.
  ui.step(6);
  EXPECT_FLOAT_EQ(label->color.a, 0);
}

TEST_F(Animators, UnusedTriggerWaitsForATransitionThatUsesIt) {
  animator->play("Shown");
  animator->setTrigger("Start");  // no transition from "Shown" uses it
  ui.step(3);
  EXPECT_EQ(animator->currentStateName(), "Shown");
  EXPECT_TRUE(animator->isTriggerSet("Start"));
  animator->setTrigger("Reset");
  // One step takes one transition: Reset leads to Idle here, and the waiting Start is used in the
  // step after.
  ui.step();
  EXPECT_EQ(animator->currentStateName(), "Idle");
  ui.step();
  EXPECT_EQ(animator->currentStateName(), "In");  // the kept trigger fires now
}

TEST_F(Animators, UnknownNamesWarnAndChangeNothing) {
  LogCapture log;
  animator->setTrigger("Nope");
  animator->setBool("Nope", true);
  animator->play("Nowhere");
  ui.step();
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_EQ(log.count("Nope"), 2u);
  EXPECT_TRUE(log.contains("Nowhere", LogLevel::Warning));
}

TEST_F(Animators, DeactivationStopsPlaybackAndReactivationStartsAtEntry) {
  animator->setTrigger("Start");
  // The first step enters In at -800 and the second advances it by a quarter, so x is -600 when
  // the card is hidden.
  ui.step(2);
  float atHide = x();
  card->setActive(false);
  // Four steps would be enough to finish the clip, so x would reach 0 if playback went on while
  // inactive.
  ui.step(4);
  EXPECT_FLOAT_EQ(x(), atHide);
  card->setActive(true);
  // Checked without a step in between, so the return to the entry state must not wait for the next
  // frame.
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_FALSE(animator->getBool("Hide"));
}
