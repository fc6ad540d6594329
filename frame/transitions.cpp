/*
 * Runs timed screen effects by letting routines wait while update methods act on simple flags. The
 * scene intro and the banner share one pattern: a routine holds wait true for some seconds, then
 * clears it, and the next update performs the following step. Panel fades are routines that carry
 * their own state, and the spinner restarts its tween from an elapsed-time count. References to
 * animators and objects may be empty, in which case that part of the effect is skipped.
 */
#include "frame/transitions.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/tween.h"

using plat::GameObject;

// ---------------------------------------------------------------------------------------
// TransitionManager

void TransitionManager::start() { startRoutine(IntroWait()); }

plat::Routine TransitionManager::IntroWait() {
  // Keeps update from starting the fade-in until introTime has passed.
  wait = true;
  co_await plat::waitSeconds(introTime);
  wait = false;
}

void TransitionManager::update() {
  // Space is ignored until the intro is done. This test runs before the fade-in block, so a press
  // in the very frame that starts the fade-in has no effect either.
  if (plat::Input::getKeyDown(plat::Key::Space) && introFinished) {
    if (plat::SceneManager::hasScene(kShortcutScene)) plat::logInfo("FadeOut");
    LoadNextLevel(kShortcutScene);
  }
  if (!wait && !introFinished) {
    if (GameObject* b = backdrop.get()) b->setActive(false);
    if (plat::Animator* a = transition.get()) a->setTrigger("FadeIn");
    wait = true;
    // Makes the fade-in happen once and opens the Space shortcut.
    introFinished = true;
    plat::logInfo("FadeIn");
  }
}

void TransitionManager::LoadNextLevel(const std::string& levelName) {
  if (!plat::SceneManager::hasScene(levelName)) {
    // Logs the unknown name and changes nothing; no fade, so the scene stays usable.
    plat::SceneManager::loadScene(levelName);
    return;
  }
  if (plat::Animator* a = transition.get()) a->setTrigger("FadeOut");
  startRoutine(FadeThenLoad(levelName));
}

// Takes the name by value because the routine outlives the call; a reference could dangle by the
// time the wait ends.
plat::Routine TransitionManager::FadeThenLoad(std::string levelName) {
  co_await plat::waitSeconds(transitionTime);
  plat::SceneManager::loadScene(levelName, plat::LoadSceneMode::Single);
}

void TransitionManager::onCloned(const plat::CloneMap& map) {
  transition = map.remap(transition);
  backdrop = map.remap(backdrop);
}

// ---------------------------------------------------------------------------------------
// PopUpAni

void PopUpAni::enable() {
  // Rewinds to the show step and opens the gate. As wait starts out true, a new banner does
  // nothing until this is called.
  stateControl = 1;
  wait = false;
}

void PopUpAni::restart() { enable(); }

plat::Routine PopUpAni::Waiting(float seconds) {
  wait = true;
  co_await plat::waitSeconds(seconds);
  wait = false;
}

// Performs one step each time wait is cleared: show with state 1, then hide with state 2 once
// Waiting has run for kShowSeconds, 6.067 seconds.
void PopUpAni::update() {
  if (wait) return;
  switch (stateControl) {
    case 1:
      if (GameObject* t = TextObject.get())
        if (auto* label = t->getComponent<plat::Text>()) label->text = text;
      if (GameObject* p = PopUpObject.get()) p->setActive(true);
      if (auto* a = PopUp.get()) a->setTrigger("Start");
      if (auto* a = Text.get()) a->setTrigger("Start");
      startRoutine(Waiting(kShowSeconds));
      stateControl = 2;
      break;
    case 2:
      if (auto* a = PopUp.get()) a->setTrigger("End");
      if (auto* a = Text.get()) a->setTrigger("End");
      // Nothing clears wait after the hide step, so the banner rests here until enable or restart
      // is called.
      wait = true;
      if (GameObject* p = PopUpObject.get()) p->setActive(false);
      break;
    default:
      break;
  }
  // Closes the gate after the step just taken, so the next frame doesn't run the hide step
  // straight away; Waiting reopens it later.
  wait = true;
}

void PopUpAni::onCloned(const plat::CloneMap& map) {
  PopUp = map.remap(PopUp);
  Text = map.remap(Text);
  PopUpObject = map.remap(PopUpObject);
  TextObject = map.remap(TextObject);
}

// ---------------------------------------------------------------------------------------
// AnimationManager

namespace {

plat::CanvasGroup& groupOf(GameObject& panel) {
  if (auto* g = panel.getComponent<plat::CanvasGroup>()) return *g;
  return panel.addComponent<plat::CanvasGroup>();
}

// Fades alpha in a straight line: from 0 to 1 over 2 seconds, alpha is 0.25 after half a second. A
// duration of zero or less skips the loop, so nothing is divided by zero and the panel goes
// straight to v_end.
plat::Routine fadePanel(float v_start, float v_end, float duration, plat::Ref<GameObject> panel, bool show,
                        bool hideAtEnd) {
  GameObject* p = panel.get();
  if (!p) co_return;
  if (show) p->setActive(true);
  groupOf(*p);
  float elapsed = 0;
  while (elapsed < duration) {
    // The panel is looked up again after each wait, because it may be destroyed between frames;
    // the fade then ends quietly.
    p = panel.get();
    if (!p) co_return;
    groupOf(*p).alpha = v_start + (v_end - v_start) * (elapsed / duration);
    elapsed += plat::Engine::instance().deltaTime();
    co_await plat::nextFrame();
  }
  p = panel.get();
  if (!p) co_return;
  // The loop stops short of the end value, so it is set exactly here, before the panel may be
  // hidden.
  groupOf(*p).alpha = v_end;
  if (hideAtEnd) p->setActive(false);
}

}  // namespace

// Starts nothing by itself: the caller must run the returned routine. A null panel gives a routine
// that ends at once.
plat::Routine AnimationManager::ActivatePanel(float v_start, float v_end, float duration, GameObject* panel) {
  return fadePanel(v_start, v_end, duration, plat::Ref<GameObject>(panel), true, false);
}

plat::Routine AnimationManager::DisablePanel(float v_start, float v_end, float duration, GameObject* panel) {
  return fadePanel(v_start, v_end, duration, plat::Ref<GameObject>(panel), false, true);
}

void AnimationManager::TWEAK_RENDERER(float value, GameObject* panel) {
  if (!panel) return;
  panel->setActive(true);
  groupOf(*panel).alpha = value;
}

void AnimationManager::ANIMATION_STATE(plat::Animator* anim, const std::string& parameterName, bool state) {
  if (anim) anim->setBool(parameterName, state);
}

// ---------------------------------------------------------------------------------------
// LoadingCircle

void LoadingCircle::start() {
  rectComponent = &plat::rectTransformOf(gameObject());
  spin();
}

// Each spin is one full turn plus 109 degrees, so the stopping point moves round the circle from
// spin to spin.
void LoadingCircle::spin() {
  // Fast start, soft stop.
  plat::Tween::rotateAroundZ(&gameObject(), kSpinDegrees, SpinCycle).setEase(plat::Ease::OutCirc);
  spinElapsed = 0;
}

void LoadingCircle::update() {
  spinElapsed += plat::Engine::instance().deltaTime();
  // spin sets the count back to zero instead of carrying over the excess, so the count starts
  // together with the new tween.
  if (spinElapsed >= SpinCycle) spin();
}

// ---------------------------------------------------------------------------------------
// GUIUtility

void GUIUtility::AnchorsToCorners(GameObject* o) {
  if (!o || !o->parent()) return;
  auto* rt = o->getComponent<plat::RectTransform>();
  if (!rt || !o->parent()->getComponent<plat::RectTransform>()) return;
  // Refuses (with a warning) a parent of zero width or height, whose offsets cannot be
  // turned into anchor fractions.
  rt->setAnchorsToCorners();
}

void GUIUtility::ResizeToParent(GameObject* o) {
  if (!o || !o->parent()) return;
  auto* rt = o->getComponent<plat::RectTransform>();
  auto* prt = o->parent()->getComponent<plat::RectTransform>();
  if (!rt || !prt) return;
  auto corners = prt->worldCorners();
  // Corners 0 and 3 span the parent's width. Taking the length of the difference keeps this right
  // for a rotated parent: a difference of (300, 400) gives 500, where x alone would give 300.
  plat::Vec2 d = corners[3] - corners[0];
  rt->sizeDelta = {d.length(), 0};
}
