/*
 * Fades a full-screen cover in or out around scene changes and waits. The enter calls fade the
 * chosen cover out and then deactivate the content object; the exit calls activate it again and
 * fade a cover in. Both fades act on whatever canvasGroup names, so it is set before either one
 * starts.
 */
#include "frame/scene_loader.h"

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/tween.h"

void SceneLoader::awake() {
  // A second overlay destroys its own object and leaves kept_ pointing at the first.
  if (kept_ && kept_.get() != this) {
    plat::GameObject::destroy(&gameObject());
    return;
  }
  kept_ = this;
  plat::GameObject::dontDestroyOnLoad(&gameObject());
}

void SceneLoader::onDestroy() {
  // A destroyed duplicate must not clear the reference to the surviving overlay.
  if (kept_.get() == this) kept_.reset();
}

plat::GameObject* SceneLoader::content() const { return gameObject().child(0); }

void SceneLoader::FadeInAnimation() {
  plat::CanvasGroup* g = canvasGroup.get();
  if (!g) return;
  g->alpha = 0.0f;
  plat::Tween::alphaCanvas(g, 1.0f, kFadeSeconds);
}

void SceneLoader::FadeOutAnimation() {
  plat::CanvasGroup* g = canvasGroup.get();
  if (!g) return;
  plat::Tween::alphaCanvas(g, 0.0f, kFadeSeconds);
}

void SceneLoader::enter(const plat::Ref<plat::CanvasGroup>& cover) {
  canvasGroup = cover;
  transitionAnim = [this] { FadeOutAnimation(); };
  startRoutine(EnterRoutine());
}

plat::Routine SceneLoader::EnterRoutine() {
  if (transitionAnim) transitionAnim();
  // Lasts as long as the fade, so the content is not switched off while the cover is still fading.
  co_await plat::waitSeconds(kFadeSeconds);
  if (plat::GameObject* c = content()) c->setActive(false);
}

void SceneLoader::LoadStartScreen() { enter(splashScreenCanvasGroup); }
void SceneLoader::LoadMenuScreen() { enter(splashScreenCanvasGroup); }
void SceneLoader::EnterFromLoginAnimation() { enter(splashScreenCanvasGroup); }
void SceneLoader::EnterFromWhite() { enter(whiteScreenCanvasGroup); }

void SceneLoader::ExitToWhite(const std::string& destinationScene) {
  canvasGroup = whiteScreenCanvasGroup;
  transitionAnim = [this] { FadeInAnimation(); };
  startRoutine(ExitRoutine(destinationScene));
}

plat::Routine SceneLoader::ExitRoutine(std::string destinationScene) {
  if (plat::GameObject* c = content()) c->setActive(true);
  if (transitionAnim) transitionAnim();
  co_await plat::waitSeconds(kFadeSeconds);
  plat::SceneManager::loadScene(destinationScene);
}

// Starts no routine, so the cover stays up until an enter call such as EnterFromLoginAnimation()
// fades it out.
void SceneLoader::ExitToLoginAnimation() {
  if (plat::CanvasGroup* s = splashScreenCanvasGroup.get()) s->gameObject().setActive(true);
  canvasGroup = splashScreenCanvasGroup;
  if (plat::GameObject* c = content()) c->setActive(true);
  FadeInAnimation();
}
