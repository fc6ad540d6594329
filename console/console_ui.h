#pragma once
// Builders the console's templates and screens use: boxes placed from their parent's
// top-left corner (y down), stretched children, and images and labels in the house look.
#include <string>
#include <string_view>

#include "platform/ui.h"

namespace cui {

inline constexpr plat::Color kInk{0.90f, 0.91f, 0.94f, 1};
inline constexpr plat::Color kMuted{0.55f, 0.58f, 0.64f, 1};
inline constexpr plat::Color kAccent{0.18f, 0.77f, 0.71f, 1};
inline constexpr plat::Color kDim{0.36f, 0.39f, 0.45f, 1};
inline constexpr plat::Color kWarn{0.95f, 0.72f, 0.28f, 1};

// A child whose top-left corner sits at (x, y) from the parent's top-left corner, y down.
plat::GameObject* node(const std::string& name, plat::GameObject* parent, float x, float y, float w, float h);
// A child centred on the point (x, y) from the parent's top-left corner, y down.
plat::GameObject* centred(const std::string& name, plat::GameObject* parent, float x, float y, float w, float h);
// A child stretched over its parent, inset on every side.
plat::GameObject* stretched(const std::string& name, plat::GameObject* parent, float inset = 0);
plat::RectTransform& stretch(plat::GameObject* obj, float inset = 0);

plat::Image& image(plat::GameObject* obj, std::string_view sprite,
                   plat::Image::Type type = plat::Image::Type::Simple, plat::Color color = plat::Color::white());
// The handle of an EQ band's vertical slider: a "Handle Slide Area" 15 short of either end
// of slider and on it a "Handle" 30 high, drawn with "slider_handle" at its own aspect.
plat::Image& bandSliderHandle(plat::GameObject* slider);
// A label that lets pointer events through.
plat::Text& label(plat::GameObject* obj, const std::string& text, float size,
                  plat::TextAnchor align = plat::TextAnchor::MiddleCenter, plat::Color color = kInk,
                  bool bold = false);
// Dims a control's label while the control cannot be used.
class DimWhenDisabled : public plat::Cloneable<DimWhenDisabled> {
 public:
  plat::Ref<plat::Selectable> control;
  plat::Ref<plat::Text> label;
  float dimmedAlpha = 0.35f;
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void update() override;
};

// A button in the house look with a centred label child "Text", dimmed while disabled.
plat::Button& button(plat::GameObject* obj, const std::string& text, float fontSize, std::string_view sprite = "button");

}  // namespace cui
