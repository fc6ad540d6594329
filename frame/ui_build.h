#pragma once
// Helpers that scene builders use to lay out widgets: the full-screen stretch, panels,
// labels and buttons in the project's default look.
#include <functional>
#include <string>

#include "platform/ui.h"

namespace uibuild {

inline const plat::Color kBackground{0.09f, 0.10f, 0.13f, 1.0f};
inline const plat::Color kPanel{0.16f, 0.18f, 0.23f, 1.0f};
inline const plat::Color kAccent{0.98f, 0.62f, 0.20f, 1.0f};
inline const plat::Color kText{0.93f, 0.94f, 0.96f, 1.0f};
// The widget gallery's look: muted captions and the console's teal accent.
inline const plat::Color kMuted{0.55f, 0.58f, 0.64f, 1.0f};
inline const plat::Color kTeal{0.18f, 0.77f, 0.71f, 1.0f};

// A root canvas object in the scene being built (or the active scene).
plat::GameObject* canvas(const std::string& name, int sortingOrder = 0);
// A child stretched over the whole parent.
plat::GameObject* stretched(plat::GameObject* parent, const std::string& name);
// A child of a fixed size at an anchor point (anchor and pivot both at `anchor`).
plat::GameObject* placed(plat::GameObject* parent, const std::string& name, plat::Vec2 anchor, plat::Vec2 position,
                         plat::Vec2 size);
plat::Image& image(plat::GameObject* go, const std::string& sprite, plat::Color color = plat::Color::white());
plat::Text& text(plat::GameObject* go, const std::string& content, float size,
                 plat::TextAnchor align = plat::TextAnchor::MiddleCenter, plat::Color color = kText);
// A button with a label; onClick gets fn.
plat::Button& button(plat::GameObject* parent, const std::string& name, const std::string& label, plat::Vec2 anchor,
                     plat::Vec2 position, plat::Vec2 size, std::function<void()> fn = {});

// The same pieces in the widget gallery's look: 9-sliced panels, buttons that swap to
// their pressed and disabled sprites, small bold captions.
plat::Image& slicedImage(plat::GameObject* go, const std::string& sprite, plat::Color color = plat::Color::white());
plat::GameObject* panel(plat::GameObject* parent, const std::string& name, plat::Vec2 anchor, plat::Vec2 position,
                        plat::Vec2 size, const std::string& sprite = "panel");
// sprite "button" or "button_accent"; the label is the child "Text".
plat::Button& houseButton(plat::GameObject* parent, const std::string& name, const std::string& label,
                          plat::Vec2 anchor, plat::Vec2 position, plat::Vec2 size,
                          const std::string& sprite = "button", float fontSize = 32);
plat::Text& caption(plat::GameObject* go, const std::string& content, float size = 22);

}  // namespace uibuild
