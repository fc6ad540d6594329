/*
 * Builds screen parts from top-left coordinates. box does the conversion, node creates an object
 * and boxes it, and the panel, label, button and banner helpers build on those two. The banner
 * controls take the banner's object as parent, so the banner has to exist first.
 */
#include "modes/ui_layout.h"

#include "frame/quavel_counter.h"

namespace modes_ui {

using plat::GameObject;

plat::RectTransform& box(GameObject* obj, float x, float y, float w, float h) {
  plat::RectTransform& rt = plat::rectTransformOf(*obj);
  // Anchors and pivot share the parent's top-left corner, where the transform's y points up, hence
  // the minus sign: y = 25 is stored as -25. Equal anchors also make sizeDelta the plain size.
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
  // Overwrites the placeholder position given to houseButton.
  box(&b.gameObject(), x, y, w, h);
  return b;
}

plat::Image& topBanner(GameObject* root, plat::Color tint) {
  return uibuild::image(node(root, "Top Banner", 0, 0, 1920, kBannerHeight), "white", tint);
}

plat::Button& returnIcon(GameObject* banner) {
  plat::Button& back = buttonAt(banner, "Return Icon", "", 28, 25, 80, 80);
  GameObject* chevron = uibuild::placed(&back.gameObject(), "Icon", {0.5f, 0.5f}, {0, 0}, {48, 48});
  // The chevron lies over the button, so it must not take the pointer hits meant for it.
  uibuild::image(chevron, "chevron").raycastTarget = false;
  plat::rectTransformOf(*chevron).localRotation = 180;
  return back;
}

void quavelBalance(GameObject* banner, float x) {
  // The 56 pixel coin sits 4 down to be centred in the 64 pixel row.
  GameObject* coins = node(banner, "Quavels", x, 33, 380, 64);
  uibuild::image(node(coins, "Coin", 0, 4, 56, 56), "coin");
  GameObject* amount = node(coins, "Amount", 72, 0, 300, 64);
  uibuild::text(amount, "0", 40, plat::TextAnchor::MiddleLeft).fontStyle = plat::FontStyle::Bold;
  amount->addComponent<QuavelTracker>();
}

}  // namespace modes_ui
