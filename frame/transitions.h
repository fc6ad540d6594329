#pragma once
// Small screen animations outside the console: a scene's fade-in and fade-out
// (TransitionManager), a timed text banner (PopUpAni), panel fades through the group
// alpha (AnimationManager), a spinner (LoadingCircle) and two layout helpers (GUIUtility).
#include <string>

#include "platform/animator.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class TransitionManager : public plat::Cloneable<TransitionManager> {
 public:
  // The scene the Space-key shortcut loads.
  static inline const std::string kShortcutScene = "HorizontalLevelingGameScreen";

  plat::Ref<plat::Animator> transition;
  plat::Ref<plat::GameObject> backdrop;
  // Seconds between the fade-out trigger and the scene load.
  float transitionTime = 0;
  // Seconds before the fade-in.
  float introTime = 0;
  bool wait = true;
  bool introFinished = false;

  // Fades out, then loads the scene alone. An unknown scene is refused at once, before
  // any fade, so the screen is not left covered.
  void LoadNextLevel(const std::string& levelName);

  void onCloned(const plat::CloneMap& map) override;

 protected:
  void start() override;
  void update() override;

 private:
  plat::Routine IntroWait();
  plat::Routine FadeThenLoad(std::string levelName);
};

class PopUpAni : public plat::Cloneable<PopUpAni> {
 public:
  static constexpr float kShowSeconds = 6.067f;

  plat::Ref<plat::Animator> PopUp;
  plat::Ref<plat::Animator> Text;
  plat::Ref<plat::GameObject> PopUpObject;
  plat::Ref<plat::GameObject> TextObject;
  // What the banner shows; the caller sets it.
  std::string text;
  bool wait = true;
  // 1: show next, 2: hide next.
  int stateControl = 1;

  // Both show the banner with the current text at the next frame.
  void enable();
  void restart();

  void onCloned(const plat::CloneMap& map) override;

 protected:
  void update() override;

 private:
  plat::Routine Waiting(float seconds);
};

struct AnimationManager {
  // Routines for the caller to start: fade the panel's group alpha from v_start to v_end
  // over duration seconds. ActivatePanel shows the panel first; DisablePanel hides it at
  // the end. A canvas group is added when the panel has none.
  static plat::Routine ActivatePanel(float v_start, float v_end, float duration, plat::GameObject* panel);
  static plat::Routine DisablePanel(float v_start, float v_end, float duration, plat::GameObject* panel);
  // Shows the panel and sets its group alpha at once.
  static void TWEAK_RENDERER(float value, plat::GameObject* panel);
  static void ANIMATION_STATE(plat::Animator* anim, const std::string& parameterName, bool state);
};

class LoadingCircle : public plat::Cloneable<LoadingCircle> {
 public:
  static constexpr float SpinCycle = 1.5f;
  // One spin turns this far, so each spin starts where the last one stopped.
  static constexpr float kSpinDegrees = 469.0f;

  plat::Ref<plat::RectTransform> rectComponent;
  float spinElapsed = 1.5f;

  void onCloned(const plat::CloneMap&) override { rectComponent.reset(); }

 protected:
  void start() override;
  void update() override;

 private:
  void spin();
};

struct GUIUtility {
  // Moves o's anchors onto its corners and zeroes its offsets, keeping its place; needs
  // o and its parent to have UI rectangles.
  static void AnchorsToCorners(plat::GameObject* o);
  // o's size delta becomes (the parent's width, 0).
  static void ResizeToParent(plat::GameObject* o);
};
