/*
 * Builds UI objects in layers: stretched and placed create a child and set its rect, image and
 * text add a graphic to an object that already exists, and button, panel and houseButton chain
 * those steps into finished widgets. Nothing is kept between calls; each function returns the
 * object or component it made, so the caller can adjust it further.
 */
#include "frame/ui_build.h"

namespace uibuild {

using plat::GameObject;
using plat::Vec2;

GameObject* canvas(const std::string& name, int sortingOrder) {
  GameObject* go = GameObject::create(name);
  auto& rt = plat::rectTransformOf(*go);
  // With both anchors on one point sizeDelta is the absolute size, so this rect measures 1920 by
  // 1080 units.
  rt.anchorMin = {0, 0};
  rt.anchorMax = {0, 0};
  rt.pivot = {0, 0};
  rt.sizeDelta = {1920, 1080};
  auto& c = go->addComponent<plat::Canvas>();
  c.sortingOrder = sortingOrder;
  return go;
}

GameObject* stretched(GameObject* parent, const std::string& name) {
  GameObject* go = GameObject::create(name, parent);
  auto& rt = plat::rectTransformOf(*go);
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  // With the anchors at opposite corners sizeDelta is added to the parent's size, so zero makes
  // the child exactly as large as its parent.
  rt.sizeDelta = {0, 0};
  rt.anchoredPosition = {0, 0};
  return go;
}

GameObject* placed(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
  GameObject* go = GameObject::create(name, parent);
  auto& rt = plat::rectTransformOf(*go);
  rt.anchorMin = anchor;
  rt.anchorMax = anchor;
  // Sharing one point for anchor and pivot measures position from the matching corner or edge:
  // anchor {1, 1} with position {-20, -20} puts the widget's corner 20 units inside the parent's.
  rt.pivot = anchor;
  rt.anchoredPosition = position;
  rt.sizeDelta = size;
  return go;
}

plat::Image& image(GameObject* go, const std::string& sprite, plat::Color color) {
  auto& img = go->addComponent<plat::Image>();
  if (!sprite.empty()) img.setSprite(sprite);
  img.color = color;
  return img;
}

plat::Text& text(GameObject* go, const std::string& content, float size, plat::TextAnchor align, plat::Color color) {
  auto& t = go->addComponent<plat::Text>();
  t.text = content;
  t.fontSize = size;
  t.alignment = align;
  t.color = color;
  // A label covers its button, so it must not take the pointer events meant for the button's
  // image.
  t.raycastTarget = false;
  return t;
}

plat::Button& button(GameObject* parent, const std::string& name, const std::string& label, Vec2 anchor,
                     Vec2 position, Vec2 size, std::function<void()> fn) {
  GameObject* go = placed(parent, name, anchor, position, size);
  auto& img = image(go, "button", kPanel);
  auto& b = go->addComponent<plat::Button>();
  b.targetGraphic = &img;
  GameObject* lbl = stretched(go, "Text");
  text(lbl, label, 36, plat::TextAnchor::MiddleCenter, kText);
  // An empty std::function throws when it is called, so only a callable one becomes a listener.
  if (fn) b.onClick.addListener(std::move(fn));
  return b;
}

plat::Image& slicedImage(GameObject* go, const std::string& sprite, plat::Color color) {
  auto& img = image(go, sprite, color);
  img.type = plat::Image::Type::Sliced;
  return img;
}

GameObject* panel(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size,
                  const std::string& sprite) {
  GameObject* go = placed(parent, name, anchor, position, size);
  slicedImage(go, sprite);
  return go;
}

plat::Button& houseButton(GameObject* parent, const std::string& name, const std::string& label, Vec2 anchor,
                          Vec2 position, Vec2 size, const std::string& sprite, float fontSize) {
  GameObject* go = placed(parent, name, anchor, position, size);
  auto& img = slicedImage(go, sprite);
  auto& b = go->addComponent<plat::Button>();
  b.targetGraphic = &img;
  b.transition = plat::Selectable::Transition::SpriteSwap;
  b.spriteState.pressedSprite = plat::SpriteRegistry::instance().get("button_pressed");
  b.spriteState.disabledSprite = plat::SpriteRegistry::instance().get("button_disabled");
  GameObject* lbl = stretched(go, "Text");
  // On a stretched child a negative delta shrinks it: a 200 by 60 button gets a 184 by 52 text
  // area.
  plat::rectTransformOf(*lbl).sizeDelta = {-16, -8};
  text(lbl, label, fontSize, plat::TextAnchor::MiddleCenter, kText);
  return b;
}

plat::Text& caption(GameObject* go, const std::string& content, float size) {
  auto& t = text(go, content, size, plat::TextAnchor::MiddleLeft, kMuted);
  t.fontStyle = plat::FontStyle::Bold;
  return t;
}

}  // namespace uibuild
