/*
 * Shows and dismisses boxes and pointers by tweening their scale between zero and full size, and
 * moves pointers at the same time. Showing sets the scale to zero, makes the object active and
 * grows it; the delayed forms put a timed routine in between. Dismissing shrinks the object but
 * leaves it active, except in popDownTweenTutorial. HelperClass::IsObjectNotNull is true here for
 * a missing object, despite its name, so the guards return on true.
 */
#include "frame/tween_kit.h"

#include "frame/state.h"

namespace {

using plat::GameObject;
using plat::Tween;

void setScale(GameObject& go, plat::Vec3 s) { plat::rectTransformOf(go).localScale = s; }

void growToFull(GameObject& go, float seconds) {
  Tween::scale(&go, LeanTweenTransitions::kFullSize, seconds).setEase(LeanTweenTransitions::kPopUpEase);
}

void shrinkToZero(GameObject& go, float seconds) {
  Tween::scale(&go, LeanTweenTransitions::kZeroSize, seconds).setEase(LeanTweenTransitions::kPopDownEase);
}

// Sets the world x and y and keeps the depth the object already has.
void placeAt(GameObject& go, float x, float y) {
  plat::RectTransform& rt = plat::rectTransformOf(go);
  plat::Vec3 p = rt.worldPosition();
  rt.setWorldPosition({x, y, p.z});
}

// The box as a live object, or nullptr when it is missing.
GameObject* live(const plat::Ref<GameObject>& box) {
  GameObject* g = box.get();
  return HelperClass::IsObjectNotNull(g) ? nullptr : g;
}

}  // namespace

void LeanTweenTransitions::popUpTween(GameObject* box) {
  if (HelperClass::IsObjectNotNull(box)) return;
  // Ends any tween still running on the box, such as an unfinished shrink, which would otherwise
  // go on changing the scale against the new growth.
  Tween::cancel(box);
  box->setActive(true);
  setScale(*box, kZeroSize);
  growToFull(*box, kFixedPopSeconds);
}

// The box stays active at zero scale afterwards.
void LeanTweenTransitions::popDownTween(GameObject* box) {
  if (HelperClass::IsObjectNotNull(box)) return;
  shrinkToZero(*box, kFixedPopSeconds);
}

void LeanTweenTransitions::popUpTweenTutorial(GameObject* box) {
  if (HelperClass::IsObjectNotNull(box)) return;
  Tween::cancel(box);
  // Scaled to zero before it is made active, so it can't appear at its old size.
  setScale(*box, kZeroSize);
  box->setActive(true);
  growToFull(*box, transitionSpeed);
}

void LeanTweenTransitions::popDownTweenTutorial(GameObject* box) {
  if (!HelperClass::IsObjectNotNull(box)) shrinkToZero(*box, transitionSpeed);
  // The timer lasts as long as the shrink, so the box is switched off when it has vanished. It is
  // started for a missing box too, and then does nothing.
  startRoutine(deactivateAfter(plat::Ref<GameObject>(box), transitionSpeed));
}

plat::Routine LeanTweenTransitions::deactivateAfter(plat::Ref<GameObject> box, float seconds) {
  co_await plat::waitSeconds(seconds);
  if (GameObject* g = live(box)) g->setActive(false);
}

void LeanTweenTransitions::popDownTweenTutorialNoDeactive(GameObject* box) {
  if (HelperClass::IsObjectNotNull(box)) return;
  shrinkToZero(*box, transitionSpeed);
}

void LeanTweenTransitions::delayedPopUpTween(GameObject* box) { startRoutine(delayedPopUpTweenEnum(box)); }

plat::Routine LeanTweenTransitions::delayedPopUpTweenEnum(GameObject* box) {
  // The raw pointer can't tell whether the box still exists after the wait; the reference can.
  // With the default of 0.6 seconds for both wait and growth, the box is full size after about 1.2
  // seconds.
  plat::Ref<GameObject> ref(box);
  if (!live(ref)) co_return;
  co_await plat::waitSeconds(transitionSpeed);
  // The box may have gone while we waited.
  GameObject* g = live(ref);
  if (!g) co_return;
  setScale(*g, kZeroSize);
  g->setActive(true);
  growToFull(*g, transitionSpeed);
}

// The box becomes active at once and keeps its present scale through the wait. It is then set to
// zero and grown, so with the defaults it is done after 5.75 + 0.6 = 6.35 seconds.
void LeanTweenTransitions::delayedTransPopUpTween(GameObject* box) {
  if (HelperClass::IsObjectNotNull(box)) return;
  Tween::cancel(box);
  box->setActive(true);
  startRoutine(transPopUpAfter(plat::Ref<GameObject>(box), hexAnimationSpeed));
}

plat::Routine LeanTweenTransitions::transPopUpAfter(plat::Ref<GameObject> box, float seconds) {
  co_await plat::waitSeconds(seconds);
  GameObject* g = live(box);
  if (!g) co_return;
  setScale(*g, kZeroSize);
  growToFull(*g, kFixedPopSeconds);
}

void LeanTweenTransitions::pointerPopUpTweenTutorial(GameObject* pointer, float xPos1, float yPos1, float xPos2,
                                                     float yPos2) {
  if (HelperClass::IsObjectNotNull(pointer)) return;
  setScale(*pointer, kZeroSize);
  pointer->setActive(true);
  placeAt(*pointer, xPos1, yPos1);
  growToFull(*pointer, transitionSpeed);
  // Both axes share one ease and duration, so the pointer travels in a straight line and arrives
  // as it reaches full size.
  Tween::moveX(pointer, xPos2, transitionSpeed).setEase(kPopUpEase);
  Tween::moveY(pointer, yPos2, transitionSpeed).setEase(kPopUpEase);
}

// The pointer waits at its first position, active but at zero scale, until the routine grows and
// moves it.
void LeanTweenTransitions::delayedPointerPopUpTween(GameObject* pointer, float xPos1, float yPos1, float xPos2,
                                                    float yPos2) {
  if (HelperClass::IsObjectNotNull(pointer)) return;
  setScale(*pointer, kZeroSize);
  pointer->setActive(true);
  placeAt(*pointer, xPos1, yPos1);
  startRoutine(delayedPointerPopUpTweenEnum(pointer, xPos2, yPos2));
}

// Neither places the pointer nor resets its scale, so a direct caller must do both first.
plat::Routine LeanTweenTransitions::delayedPointerPopUpTweenEnum(GameObject* pointer, float xPos2, float yPos2) {
  plat::Ref<GameObject> ref(pointer);
  co_await plat::waitSeconds(transitionSpeed);
  GameObject* g = live(ref);
  if (!g) co_return;
  growToFull(*g, transitionSpeed);
  Tween::moveX(g, xPos2, transitionSpeed).setEase(kPopUpEase);
  Tween::moveY(g, yPos2, transitionSpeed).setEase(kPopUpEase);
}

// Moves from wherever the pointer is now, shrinking on the way, and leaves it active.
void LeanTweenTransitions::pointerPopDownTween(GameObject* pointer, float xPos, float yPos) {
  if (HelperClass::IsObjectNotNull(pointer)) return;
  shrinkToZero(*pointer, transitionSpeed);
  Tween::moveX(pointer, xPos, transitionSpeed).setEase(kPopDownEase);
  Tween::moveY(pointer, yPos, transitionSpeed).setEase(kPopDownEase);
}

void LeanTweenTransitions::returnToOriginalSize(GameObject* box) {
  if (HelperClass::IsObjectNotNull(box)) return;
  // Without this, a running tween would overwrite the scale on its next step. Full size is the
  // fixed kFullSize, not a scale remembered from earlier, and an inactive box stays inactive.
  Tween::cancel(box);
  setScale(*box, kFullSize);
}

void LeanTweenTransitions::sizeToZero(GameObject* box) {
  if (HelperClass::IsObjectNotNull(box)) return;
  Tween::cancel(box);
  setScale(*box, kZeroSize);
}
