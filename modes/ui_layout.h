#pragma once
// Layout helpers of the game-flow screens: boxes placed by their top-left corner in the
// parent (y down, as a screen is drawn), in the widget gallery's look.
#include <functional>
#include <string>

#include "frame/ui_build.h"
#include "platform/ui.h"

namespace modes_ui {

// obj's top-left corner at (x, y) from the parent's top-left corner, y going down.
plat::RectTransform& box(plat::GameObject* obj, float x, float y, float w, float h);
plat::GameObject* node(plat::GameObject* parent, const std::string& name, float x, float y, float w, float h);
plat::GameObject* panelAt(plat::GameObject* parent, const std::string& name, float x, float y, float w, float h,
                          const std::string& sprite = "panel");
plat::Text& label(plat::GameObject* parent, const std::string& name, const std::string& text, float x, float y, float w,
                  float h, float size, plat::TextAnchor align = plat::TextAnchor::MiddleLeft,
                  plat::Color color = uibuild::kText);
plat::Button& buttonAt(plat::GameObject* parent, const std::string& name, const std::string& text, float x, float y,
                       float w, float h, const std::string& sprite = "button", float fontSize = 30);
// The menus' top banner: this tall, across the screen, a plain tint behind its controls.
constexpr float kBannerHeight = 130;
plat::Image& topBanner(plat::GameObject* root, plat::Color tint);
// The return icon at a banner's left: a button with a chevron pointing back; the caller
// gives it its way back.
plat::Button& returnIcon(plat::GameObject* banner);
// The player's Quavels at x in a banner: the coin and the balance, kept up to date.
void quavelBalance(plat::GameObject* banner, float x);
// Calls fn on target when clicked, for as long as target lives (a template copy calls
// its own copy of target).
template <class T>
void onClick(plat::Button& b, T* target, std::function<void(T&)> fn) {
  b.onClick.addListener<T>(target, std::move(fn));
}

}  // namespace modes_ui
