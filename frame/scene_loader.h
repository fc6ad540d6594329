#pragma once
// The full-screen cover that hides scene changes and waits: a splash cover (launch and
// log-in waits) and a white cover (the daily challenge). It survives scene changes.
#include <functional>
#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class SceneLoader : public plat::Component {
 public:
  static constexpr double kFadeSeconds = 0.5;

  plat::Ref<plat::CanvasGroup> splashScreenCanvasGroup;
  plat::Ref<plat::CanvasGroup> whiteScreenCanvasGroup;
  plat::Ref<plat::CanvasGroup> circleAnimationCanvasGroup;
  plat::Ref<plat::CanvasGroup> canvasGroup;
  std::function<void()> transitionAnim;

  // Splash enter: fade the splash cover out, then hide the content object.
  void LoadStartScreen();
  void LoadMenuScreen();
  void EnterFromLoginAnimation();
  // White enter.
  void EnterFromWhite();
  // Show the white cover, fade it in, then load destinationScene alone.
  void ExitToWhite(const std::string& destinationScene);
  // Show the splash cover and fade it in, for a wait; no scene change.
  void ExitToLoginAnimation();

  void FadeInAnimation();
  void FadeOutAnimation();

  // The object the operations show and hide as a whole (first child).
  plat::GameObject* content() const;

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  // The one overlay kept across scenes; a copy made by loading the first scene again
  // would otherwise cover the screen for good.
  static inline plat::Ref<SceneLoader> kept_;
  void enter(const plat::Ref<plat::CanvasGroup>& cover);
  plat::Routine EnterRoutine();
  plat::Routine ExitRoutine(std::string destinationScene);
};
