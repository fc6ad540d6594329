#include "modes/ui_layout.h"

namespace modes_ui {

using plat::GameObject;

plat::RectTransform& box(GameObject* obj, float x, float y, float w, float h) {
  plat::RectTransform& rt = plat::rectTransformOf(*obj);
  rt.anchorMin = rt.anchorMax = {0, 1};
  rt.pivot = {0, 1};
  rt.anchoredPosition = {x, -y};
  rt.sizeDelta = {w, h};
  return rt;
}

GameObject* node(GameObject* parent, const std::string& name, float x, float y, float w, float h) {
  GameObject* g = GameObject::create(name, parent);
  box(g, x, y, w, h);
  return g;
}

GameObject* panelAt(GameObject* parent, const std::string& name, float x, float y, float w, float h,
                    const std::string& sprite) {
  GameObject* g = node(parent, name, x, y, w, h);
  uibuild::slicedImage(g, sprite);
  return g;
}

plat::Text& label(GameObject* parent, const std::string& name, const std::string& text, float x, float y, float w,
                  float h, float size, plat::TextAnchor align, plat::Color color) {
  GameObject* g = node(parent, name, x, y, w, h);
  return uibuild::text(g, text, size, align, color);
}

plat::Button& buttonAt(GameObject* parent, const std::string& name, const std::string& text, float x, float y,
                       float w, float h, const std::string& sprite, float fontSize) {
  plat::Button& b = uibuild::houseButton(parent, name, text, {0, 1}, {0, 0}, {w, h}, sprite, fontSize);
  box(&b.gameObject(), x, y, w, h);
  return b;
}

}  // namespace modes_ui
