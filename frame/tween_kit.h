#pragma once
// Pop-up animations for message boxes and pointers: a box grows from nothing with a slight
// overshoot when shown and shrinks away with a slight wind-up when dismissed, optionally
// after a delay; a pointer does the same while travelling between two positions.
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/tween.h"
#include "platform/ui.h"

class LeanTweenTransitions : public plat::Cloneable<LeanTweenTransitions> {
 public:
  // The kit created last.
  static inline plat::Ref<LeanTweenTransitions> instance;

  // Length of the pops that do not use transitionSpeed.
  static constexpr float kFixedPopSeconds = 0.6f;
  static constexpr plat::Ease kPopUpEase = plat::Ease::OutBack;
  static constexpr plat::Ease kPopDownEase = plat::Ease::InBack;
  static constexpr plat::Vec3 kFullSize{1, 1, 0};
  static constexpr plat::Vec3 kZeroSize{0, 0, 0};

  // Seconds of most pops and of the delays.
  float transitionSpeed = 0.6f;
  // Seconds a delayed tutorial pop waits: the length of the round-intro card.
  float hexAnimationSpeed = 5.75f;

  void popUpTween(plat::GameObject* box);
  void popDownTween(plat::GameObject* box);
  void popUpTweenTutorial(plat::GameObject* box);
  void popDownTweenTutorial(plat::GameObject* box);
  void popDownTweenTutorialNoDeactive(plat::GameObject* box);
  void delayedPopUpTween(plat::GameObject* box);
  plat::Routine delayedPopUpTweenEnum(plat::GameObject* box);
  void delayedTransPopUpTween(plat::GameObject* box);
  void pointerPopUpTweenTutorial(plat::GameObject* pointer, float xPos1, float yPos1, float xPos2, float yPos2);
  void delayedPointerPopUpTween(plat::GameObject* pointer, float xPos1, float yPos1, float xPos2, float yPos2);
  plat::Routine delayedPointerPopUpTweenEnum(plat::GameObject* pointer, float xPos2, float yPos2);
  void pointerPopDownTween(plat::GameObject* pointer, float xPos, float yPos);
  void returnToOriginalSize(plat::GameObject* box);
  void sizeToZero(plat::GameObject* box);

 protected:
  void awake() override { instance = this; }

 private:
  plat::Routine deactivateAfter(plat::Ref<plat::GameObject> box, float seconds);
  plat::Routine transPopUpAfter(plat::Ref<plat::GameObject> box, float seconds);
};
