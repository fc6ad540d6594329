// The scene fade widget, the timed banner, the panel fades, the spinner and the layout
// helpers, on the stepped clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/transitions.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

using namespace plat;

namespace {

constexpr double kDt = 0.05;

// The controllers have one state and no transitions, so a fired trigger stays set until fired()
// clears it.
std::shared_ptr<const AnimatorController> triggers(std::initializer_list<const char*> names) {
  AnimatorController::Builder b;
  for (const char* n : names) b.parameterTrigger(n);
  return b.state("Idle").entry("Idle").build();
}

Animator& animatorOn(GameObject* g, std::initializer_list<const char*> names) {
  auto c = triggers(names);
  return g->addComponentWith<Animator>([&](Animator& a) { a.controller = c; });
}

// Reads and clears a trigger.
bool fired(Animator& a, const char* name) {
  // Clearing matters as much as reading: a later check can then tell a second firing from the
  // first one.
  bool set = a.isTriggerSet(name);
  a.resetTrigger(name);
  return set;
}

// Shared base for the fixtures below. Each one's SetUp() must call this one first, because the
// reset would remove objects created before it.
class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::reset();
    UiDriver::installSystems();
  }
  void TearDown() override { Engine::reset(); }
  void step(int n = 1) { Engine::instance().stepFrames(n, kDt); }
};

// ---------------------------------------------------------------------------------------

class SceneFade : public Widgets {
 protected:
  // These pointers are filled in while the scene is being built, so they are null before open()
  // and must not be used once another scene has replaced this one.
  Animator* fade = nullptr;
  GameObject* backdrop = nullptr;
  TransitionManager* manager = nullptr;

  void SetUp() override {
    Widgets::SetUp();
    // The builder runs at load time, not here, so it picks up the value that introTime has when
    // open() is called.
    SceneManager::registerScene("TrainingMenu", [this](Scene& s) {
      GameObject* root = s.create("Transition");
      fade = &animatorOn(root, {"FadeIn", "FadeOut"});
      backdrop = GameObject::create("Backdrop", root);
      manager = &root->addComponentWith<TransitionManager>([this](TransitionManager& t) {
        t.transition = fade;
        t.backdrop = backdrop;
        t.introTime = introTime;
        t.transitionTime = 0.5f;
      });
    });
  }
  float introTime = 1.0f;

  void open() {
    ASSERT_TRUE(SceneManager::loadScene("TrainingMenu"));
    step();
  }
  void pressSpace() {
    UiDriver ui;
    ui.frameTime = kDt;
    ui.pressKey(Key::Space);
  }
};

TEST_F(SceneFade, FadesInOnceAfterTheIntro) {
  LogCapture logs;
  open();
  pressSpace();  // before the fade-in the key does nothing
  EXPECT_FALSE(fired(*fade, "FadeOut"));
  Engine::instance().stepUntil([&] { return manager->introFinished; }, 100, kDt);
  // The allowed range is 1.05 to 1.15 s: the one-second intro plus the frames spent on loading and
  // starting.
  EXPECT_NEAR(Engine::instance().time(), 1.0 + 2 * kDt, kDt + 1e-9);
  EXPECT_TRUE(fired(*fade, "FadeIn"));
  EXPECT_FALSE(backdrop->activeSelf());
  // Two more seconds, in which neither the log line nor the trigger may come a second time.
  step(40);
  EXPECT_EQ(logs.count("FadeIn"), 1u);
  EXPECT_FALSE(fired(*fade, "FadeIn"));
}

TEST_F(SceneFade, ZeroIntroFadesInOnTheFirstFrames) {
  // Must come before open(), which copies it into the manager.
  introTime = 0;
  open();
  step(3);  // starts, waits no time (resumed on the next frame), fades in
  EXPECT_TRUE(manager->introFinished);
  EXPECT_TRUE(fired(*fade, "FadeIn"));
}

TEST_F(SceneFade, SpaceLoadsTheShortcutSceneOnlyWhenItExists) {
  // The missing and then the present shortcut scene, in one world.
  ASSERT_FALSE(SceneManager::hasScene(TransitionManager::kShortcutScene));
  EXPECT_EQ(TransitionManager::kShortcutScene, "HorizontalLevelingGameScreen");
  open();
  // 1.25 s, enough to pass the one-second intro. Before that the key is ignored.
  step(25);
  ASSERT_TRUE(manager->introFinished);
  {
    LogCapture logs;
    pressSpace();
    EXPECT_TRUE(logs.contains("HorizontalLevelingGameScreen", LogLevel::Error));
    EXPECT_FALSE(logs.contains("FadeOut"));
    EXPECT_FALSE(fired(*fade, "FadeOut")) << "the screen must not be left faded out";
    // A direct call goes through the same check as the key: a name without a scene is reported and
    // the fade is not started.
    manager->LoadNextLevel("NoSuchScene");
    EXPECT_TRUE(logs.contains("NoSuchScene", LogLevel::Error));
    EXPECT_FALSE(fired(*fade, "FadeOut"));
    // One second is twice the transition time, so a load that had been started in spite of the
    // error would show by now.
    step(20);
    EXPECT_EQ(SceneManager::activeSceneName(), "TrainingMenu");
    EXPECT_NE(GameObject::find("Transition"), nullptr);
  }

  // Registered while the manager is already running, so the key press must look the scene up anew
  // instead of keeping an earlier answer.
  SceneManager::registerScene("HorizontalLevelingGameScreen", [](Scene& s) { s.create("Game"); });
  LogCapture logs;
  pressSpace();
  EXPECT_TRUE(logs.contains("FadeOut"));
  EXPECT_FALSE(logs.contains("", LogLevel::Error));
  EXPECT_TRUE(fired(*fade, "FadeOut"));
  EXPECT_EQ(SceneManager::activeSceneName(), "TrainingMenu");
  // 0.4 s is still short of the 0.5 s transition time. The four frames after it bring the total
  // past that.
  step(8);
  EXPECT_EQ(SceneManager::activeSceneName(), "TrainingMenu") << "waits the transition time";
  step(4);
  EXPECT_EQ(SceneManager::activeSceneName(), "HorizontalLevelingGameScreen");
}

TEST_F(SceneFade, LoadNextLevelFadesOutThenLoads) {
  SceneManager::registerScene("StoreInfo", [](Scene& s) { s.create("Store"); });
  open();
  manager->LoadNextLevel("StoreInfo");
  EXPECT_TRUE(fired(*fade, "FadeOut"));
  // 0.6 s covers the 0.5 s fade and the load after it.
  step(12);
  EXPECT_EQ(SceneManager::activeSceneName(), "StoreInfo");
}

// ---------------------------------------------------------------------------------------

class Banner : public Widgets {
 protected:
  PopUpAni* banner = nullptr;
  Animator *popUp = nullptr, *textAnim = nullptr;
  GameObject *bannerObject = nullptr, *label = nullptr;

  void SetUp() override {
    Widgets::SetUp();
    GameObject* canvas = GameObject::create("Pop Up Parent");
    canvas->addComponent<Canvas>();
    bannerObject = GameObject::create("Banner", canvas);
    popUp = &animatorOn(bannerObject, {"Start", "End"});
    label = GameObject::create("Label", bannerObject);
    label->addComponent<Text>();
    textAnim = &animatorOn(label, {"Start", "End"});
    bannerObject->setActive(false);
    // The control sits beside the banner object, not on it, so hiding the banner does not
    // deactivate the component that has to show it again.
    banner = &GameObject::create("Banner Control", canvas)->addComponentWith<PopUpAni>([&](PopUpAni& p) {
      p.PopUp = popUp;
      p.Text = textAnim;
      p.PopUpObject = bannerObject;
      p.TextObject = label;
    });
  }
  std::string shown() const { return label->getComponent<Text>()->text; }
};

TEST_F(Banner, ShowsTheTextForSixSecondsThenHides) {
  step(10);
  EXPECT_FALSE(bannerObject->activeSelf()) << "idle until enabled";
  banner->text = "OPPONENT FINISHED TRACK 2";
  // This only arms the banner. The text, the object and both triggers follow in the next frame, so
  // the text has to be set by then.
  banner->enable();
  EXPECT_FALSE(bannerObject->activeSelf()) << "shown at the next frame";
  step();
  double shownAt = Engine::instance().time();
  EXPECT_TRUE(bannerObject->activeSelf());
  EXPECT_EQ(shown(), "OPPONENT FINISHED TRACK 2");
  EXPECT_TRUE(fired(*popUp, "Start"));
  EXPECT_TRUE(fired(*textAnim, "Start"));
  // The limit is 20 s, far more than one show, so a banner that never hides fails the time check
  // below instead of hanging the test.
  Engine::instance().stepUntil([&] { return !bannerObject->activeSelf(); }, 400, kDt);
  // Measured from the frame that showed the banner, with two frames of play because the waits end
  // on whole frames.
  EXPECT_NEAR(Engine::instance().time() - shownAt, 6.067, 2 * kDt + 1e-6);
  EXPECT_TRUE(fired(*popUp, "End"));
  EXPECT_TRUE(fired(*textAnim, "End"));
  // Ten seconds is longer than a whole show, so a banner that restarted itself would be noticed.
  step(200);
  EXPECT_FALSE(bannerObject->activeSelf());
  EXPECT_FALSE(fired(*popUp, "Start")) << "stays idle";
}

TEST_F(Banner, RestartShowsTheNewTextAndTheFirstTimerStillHides) {
  banner->text = "OPPONENT FINISHED TRACK 1";
  banner->enable();
  step();
  double firstAt = Engine::instance().time();
  // The restart falls inside the first show, while its timer still has about four seconds to run.
  step(40);  // two seconds in
  banner->text = "OPPONENT FINISHED TRACK 3";
  banner->restart();
  step();
  EXPECT_EQ(shown(), "OPPONENT FINISHED TRACK 3");
  EXPECT_TRUE(bannerObject->activeSelf());
  Engine::instance().stepUntil([&] { return !bannerObject->activeSelf(); }, 400, kDt);
  // The time is counted from the first show, not from the restart, so the second text is visible
  // for only about four seconds.
  EXPECT_NEAR(Engine::instance().time() - firstAt, 6.067, 2 * kDt + 1e-6)
      << "the first show's timer ends the restarted banner";
}

// ---------------------------------------------------------------------------------------

class PanelFade : public Widgets {
 protected:
  GameObject* panel = nullptr;
  Component* owner = nullptr;
  void SetUp() override {
    Widgets::SetUp();
    GameObject* canvas = GameObject::create("Main Canvas");
    canvas->addComponent<Canvas>();
    panel = GameObject::create("Store Panel", canvas);
    panel->addComponent<RectTransform>();
    owner = &canvas->addComponent<CanvasGroup>();  // any component can run the fade
    step();  // so the fades see a frame length of kDt
  }
  float alpha() const {
    auto* g = panel->getComponent<CanvasGroup>();
    // -1 lies outside the range of alpha, so a missing group cannot be mistaken for a fully
    // transparent panel.
    return g ? g->alpha : -1.0f;
  }
};

TEST_F(PanelFade, FadesOverTheDurationAndEndsShownOrHidden) {
  struct Case {
    const char* name;
    bool activate;
    float from, to, duration;
    bool startsActive;
    std::vector<float> alphas;  // at the call, then after each frame
    bool activeAtEnd;
  };
  // A fade of 0.2 s takes four frames of 0.05 s, so alpha moves by 0.25 each time. With a duration
  // of 0 the end value is already there at the call, before any frame.
  const std::vector<Case> cases = {
      {"fade in", true, 0, 1, 0.2f, false, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f}, true},
      {"fade out", false, 1, 0, 0.2f, true, {1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}, false},
      {"fade in at once", true, 0, 1, 0, false, {1.0f, 1.0f}, true},
      {"fade out at once", false, 1, 0, 0, true, {0.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a new panel, which has no CanvasGroup yet and no fade still running from the
    // case before.
    SetUp();
    panel->setActive(c.startsActive);
    // The routine runs up to its first wait inside this call, which is why the group and the first
    // alpha can be checked without stepping.
    owner->startRoutine(c.activate ? AnimationManager::ActivatePanel(c.from, c.to, c.duration, panel)
                                   : AnimationManager::DisablePanel(c.from, c.to, c.duration, panel));
    ASSERT_NE(panel->getComponent<CanvasGroup>(), nullptr) << "a group is added";
    if (c.duration > 0) {
      // During a timed fade the panel must be active in both directions: fading in switches it on
      // at the start, fading out switches it off only at the end. An instant fade-out is already
      // over here, hence the condition.
      EXPECT_EQ(panel->activeSelf(), c.activate || c.startsActive);
    }
    for (std::size_t i = 0; i < c.alphas.size(); ++i) {
      // Read before stepping, so index 0 is the value at the call itself.
      EXPECT_NEAR(alpha(), c.alphas[i], 1e-4) << "frame " << i;
      step();
    }
    EXPECT_EQ(panel->activeSelf(), c.activeAtEnd);
  }
}

TEST_F(PanelFade, TweakShowsAndSetsAlphaAtOnce) {
  panel->setActive(false);
  AnimationManager::TWEAK_RENDERER(0.0f, panel);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(alpha(), 0.0f);
  AnimationManager::TWEAK_RENDERER(1.0f, panel);
  EXPECT_EQ(alpha(), 1.0f);
  // The second call reuses the group that the first one added.
  EXPECT_EQ(panel->getComponents<CanvasGroup>().size(), 1u);
}

TEST_F(PanelFade, AnimatorBoolIsSet) {
  auto c = AnimatorController::Builder().parameterBool("Open").state("Idle").entry("Idle").build();
  auto& anim = panel->addComponentWith<Animator>([&](Animator& a) { a.controller = c; });
  AnimationManager::ANIMATION_STATE(&anim, "Open", true);
  EXPECT_TRUE(anim.getBool("Open"));
  AnimationManager::ANIMATION_STATE(&anim, "Open", false);
  EXPECT_FALSE(anim.getBool("Open"));
}

// ---------------------------------------------------------------------------------------

TEST_F(Widgets, SpinnerTurns469DegreesPerCycleWithoutJumps) {
  GameObject* canvas = GameObject::create("Main Canvas");
  canvas->addComponent<Canvas>();
  GameObject* circle = GameObject::create("Loading Circle", canvas);
  circle->addComponent<RectTransform>();
  circle->addComponent<LoadingCircle>();
  auto rotation = [&] { return rectTransformOf(*circle).localRotation; };
  float last = rotation();
  double turned = 0;
  std::vector<double> atCycleEnd;
  // 90 frames of 0.05 s make three cycles of 1.5 s each.
  for (int frame = 1; frame <= 90; ++frame) {
    step();
    // The 720 keeps the difference positive across the wrap: from 350 to 10 degrees gives 10 - 350
    // + 720 = 380, so a turn of 20.
    double d = std::fmod(static_cast<double>(rotation()) - last + 720.0, 360.0);
    last = rotation();
    // A cycle averages under 16 degrees per frame. A jump, or a small turn backwards, which would
    // read as nearly 360, ends up above this limit.
    EXPECT_LT(d, 180.0) << "frame " << frame;
    turned += d;
    // Samples are taken at frames 29, 59 and 89, one cycle apart.
    if (frame % 30 == 29) atCycleEnd.push_back(turned);
  }
  ASSERT_EQ(atCycleEnd.size(), 3u);
  // The tolerance stays at 2 degrees for the running total as well, so an error repeated in each
  // cycle cannot build up unnoticed.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(atCycleEnd[i], 469.0 * static_cast<double>(i + 1), 2.0) << i;
}

TEST_F(Widgets, AnchorsToCornersKeepsThePlace) {
  GameObject* canvas = GameObject::create("Main Canvas");
  canvas->addComponent<Canvas>();
  GameObject* parent = GameObject::create("Frame", canvas);
  parent->addComponentWith<RectTransform>([](RectTransform& rt) { rt.sizeDelta = {1000, 500}; });
  GameObject* o = GameObject::create("Box", parent);
  auto& rt = o->addComponentWith<RectTransform>([](RectTransform& r) {
    r.anchoredPosition = {100, 50};
    r.sizeDelta = {200, 100};
  });
  Rect before = rt.worldRect();
  GUIUtility::AnchorsToCorners(o);
  // The box is 200 wide with its centre 100 right of the parent's centre, so its edges lie at 0
  // and 200. In a parent 1000 wide that is 0.5 and 0.7. Vertically the edges are 0 and 100 of 500,
  // which gives the same fractions.
  EXPECT_NEAR(rt.anchorMin.x, 0.5f, 1e-6);
  EXPECT_NEAR(rt.anchorMin.y, 0.5f, 1e-6);
  EXPECT_NEAR(rt.anchorMax.x, 0.7f, 1e-6);
  EXPECT_NEAR(rt.anchorMax.y, 0.7f, 1e-6);
  // With the anchors on the box's own corners nothing is left to offset, so from here on the box
  // scales with its parent.
  EXPECT_EQ(rt.offsetMin(), Vec2(0, 0));
  EXPECT_EQ(rt.offsetMax(), Vec2(0, 0));
  Rect after = rt.worldRect();
  EXPECT_NEAR(after.x, before.x, 1e-3);
  EXPECT_NEAR(after.width, before.width, 1e-3);

  // A parent without a UI rectangle: nothing changes.
  GameObject* plain = GameObject::create("Plain");
  GameObject* child = GameObject::create("Child", plain);
  auto& crt = child->addComponentWith<RectTransform>([](RectTransform& r) { r.anchoredPosition = {10, 10}; });
  GUIUtility::AnchorsToCorners(child);
  // These are the default anchors, left as they were.
  EXPECT_EQ(crt.anchorMin, Vec2(0.5f, 0.5f));
  EXPECT_EQ(crt.anchoredPosition, Vec2(10, 10));
}

TEST_F(Widgets, ResizeToParentTakesTheParentsDrawnWidth) {
  GameObject* canvas = GameObject::create("Main Canvas");
  canvas->addComponent<Canvas>();
  GameObject* parent = GameObject::create("Row", canvas);
  parent->addComponentWith<RectTransform>([](RectTransform& rt) {
    rt.sizeDelta = {800, 100};
    rt.localScale = {0.5f, 1, 1};
  });
  GameObject* o = GameObject::create("Bar", parent);
  auto& rt = o->addComponentWith<RectTransform>([](RectTransform& r) { r.sizeDelta = {30, 40}; });
  GUIUtility::ResizeToParent(o);
  // The drawn width includes the parent's scale: 800 * 0.5 = 400.
  EXPECT_NEAR(rt.sizeDelta.x, 400.0f, 1e-3);
  // The height is not kept: the 40 set above becomes 0.
  EXPECT_EQ(rt.sizeDelta.y, 0.0f);
}

}  // namespace
