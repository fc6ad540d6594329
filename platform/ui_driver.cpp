// The test driver for the UI.
#include "platform/ui_driver.h"

#include <stdexcept>

#include "platform/animator.h"
#include "platform/scene.h"
#include "platform/tween.h"

namespace plat {

UiDriver::UiDriver() { installSystems(); }

void UiDriver::installSystems() {
  EventSystem::install();
  TweenSystem::current();
  AnimatorSystem::current();
}

GameObject* UiDriver::find(std::string_view path) const {
  std::string_view first = path.substr(0, path.find('/'));
  std::string_view rest = first.size() < path.size() ? path.substr(first.size() + 1) : std::string_view();
  for (Scene* s : SceneManager::allScenes())
    for (auto& root : s->roots()) {
      if (root->destroyed() || root->name() != first) continue;
      if (rest.empty()) return root.get();
      if (GameObject* g = root->findChild(rest)) return g;
    }
  return nullptr;
}

GameObject& UiDriver::require(std::string_view path) const {
  GameObject* g = find(path);
  if (!g) throw std::runtime_error("No object at \"" + std::string(path) + "\"");
  return *g;
}

Vec2 UiDriver::centreOf(const GameObject& go) const {
  auto* rt = go.getComponent<RectTransform>();
  if (!rt) return {};
  auto c = rt->worldCorners();
  return (c[0] + c[2]) * 0.5f;
}

void UiDriver::step(int frames) { Engine::instance().stepFrames(frames, frameTime); }

void UiDriver::clickAt(Vec2 p) {
  EventSystem& es = EventSystem::current();
  es.injectPointer(PointerPhase::Down, p);
  step();
  es.injectPointer(PointerPhase::Up, p);
  step();
}

bool UiDriver::click(const GameObject& go) {
  Vec2 p = centreOf(go);
  runLayoutPass();
  GameObject* top = EventSystem::current().raycast(p);
  bool reached = false;
  for (GameObject* g = top; g; g = g->parent())
    if (g == &go) reached = true;
  clickAt(p);
  return reached;
}

bool UiDriver::click(std::string_view path) { return click(require(path)); }

void UiDriver::drag(Vec2 from, Vec2 to, int frames) {
  EventSystem& es = EventSystem::current();
  if (frames < 1) frames = 1;
  es.injectPointer(PointerPhase::Down, from);
  step();
  for (int i = 1; i <= frames; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(frames);
    es.injectPointer(PointerPhase::Move, from + (to - from) * t);
    step();
  }
  es.injectPointer(PointerPhase::Up, to);
  step();
}

void UiDriver::dragBy(std::string_view path, Vec2 delta, int frames) {
  Vec2 from = centreOf(require(path));
  drag(from, from + delta, frames);
}

void UiDriver::scroll(Vec2 position, Vec2 delta) {
  EventSystem::current().injectScroll(position, delta);
  step();
}

void UiDriver::typeText(std::string_view utf8) {
  EventSystem::current().injectText(utf8);
  step();
}

void UiDriver::type(std::string_view path, std::string_view utf8) {
  GameObject& go = require(path);
  auto* f = go.getComponent<InputField>();
  if (!f || !f->isFocused()) click(go);
  typeText(utf8);
}

void UiDriver::keyDown(Key k) {
  EventSystem::current().injectKey(k, true);
  step();
}

void UiDriver::keyUp(Key k) {
  EventSystem::current().injectKey(k, false);
  step();
}

void UiDriver::pressKey(Key k) {
  keyDown(k);
  keyUp(k);
}

std::string UiDriver::text(std::string_view path) const {
  GameObject* g = find(path);
  Text* t = g ? g->getComponent<Text>() : nullptr;
  return t ? t->text : std::string();
}

float UiDriver::fillAmount(std::string_view path) const {
  GameObject* g = find(path);
  Image* im = g ? g->getComponent<Image>() : nullptr;
  return im ? im->fill() : 0.0f;
}

std::string UiDriver::spriteName(std::string_view path) const {
  GameObject* g = find(path);
  Image* im = g ? g->getComponent<Image>() : nullptr;
  return im ? im->spriteName() : std::string();
}

Color UiDriver::color(std::string_view path) const {
  GameObject* g = find(path);
  Graphic* gr = g ? g->getComponent<Graphic>() : nullptr;
  return gr ? gr->drawColor() : Color::clear();
}

bool UiDriver::isVisible(std::string_view path) const {
  GameObject* g = find(path);
  if (!g || g->destroyed() || !g->activeInHierarchy()) return false;
  if (effectiveGroupAlpha(*g) <= 0) return false;
  if (Graphic* gr = g->getComponent<Graphic>()) return gr->enabled() && gr->drawColor().a > 0;
  return true;
}

}  // namespace plat
