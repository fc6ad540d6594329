/*
 * Builds the interface pieces the templates share and keeps a button's label in step with its
 * state. The helpers create a child object, set its RectTransform and then add graphics to it.
 * node and centred go through one placement routine and differ in the pivot, and button combines
 * image, label and DimWhenDisabled, whose update then sets the label's alpha.
 */
#include "console/console_ui.h"

namespace cui {

using plat::GameObject;

namespace {

// A w x h child whose pivot sits at (x, y) from the parent's top-left corner, y down.
GameObject* placed(const std::string& name, GameObject* parent, float x, float y, float w, float h, plat::Vec2 pivot) {
  // Anchoring both corners to the parent's top-left makes sizeDelta the plain size. Heights grow
  // upwards here, so y is negated: a y of 20 becomes an anchored -20, which is 20 below the top
  // edge.
  GameObject* g = GameObject::create(name, parent);
  plat::RectTransform& rt = plat::rectTransformOf(*g);
  rt.anchorMin = rt.anchorMax = {0, 1};
  rt.pivot = pivot;
  rt.anchoredPosition = {x, -y};
  rt.sizeDelta = {w, h};
  return g;
}

}  // namespace

GameObject* node(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
  return placed(name, parent, x, y, w, h, {0, 1});
}

GameObject* centred(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
  return placed(name, parent, x, y, w, h, {0.5f, 0.5f});
}

plat::RectTransform& stretch(GameObject* obj, float inset) {
  plat::RectTransform& rt = plat::rectTransformOf(*obj);
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  rt.pivot = {0.5f, 0.5f};
  rt.anchoredPosition = {0, 0};
  // With the anchors on the parent's corners, sizeDelta is the difference from the parent's size.
  // An inset of 6 in a 100 x 40 parent gives -12, so the child is 88 x 28.
  rt.sizeDelta = {-2 * inset, -2 * inset};
  return rt;
}

GameObject* stretched(const std::string& name, GameObject* parent, float inset) {
  GameObject* g = GameObject::create(name, parent);
  stretch(g, inset);
  return g;
}

plat::Image& image(GameObject* obj, std::string_view sprite, plat::Image::Type type, plat::Color color) {
  return obj->addComponentWith<plat::Image>([&](plat::Image& im) {
    if (!sprite.empty()) im.setSprite(sprite);
    im.type = type;
    im.color = color;
  });
}

plat::Image& bandSliderHandle(GameObject* slider) {
  GameObject* slideArea = stretched("Handle Slide Area", slider);
  plat::rectTransformOf(*slideArea).sizeDelta = {0, -30};
  GameObject* handle = stretched("Handle", slideArea);
  plat::RectTransform& hrt = plat::rectTransformOf(*handle);
  hrt.sizeDelta = {0, 30};
  // Bringing both vertical anchors to the middle turns the 30 in sizeDelta into a fixed height,
  // while the width still follows the slide area.
  hrt.anchorMin = {0, 0.5f};
  hrt.anchorMax = {1, 0.5f};
  plat::Image& hi = image(handle, "slider_handle", plat::Image::Type::Simple);
  hi.preserveAspect = true;
  return hi;
}

plat::Text& label(GameObject* obj, const std::string& text, float size, plat::TextAnchor align, plat::Color color,
                  bool bold) {
  return obj->addComponentWith<plat::Text>([&](plat::Text& t) {
    t.text = text;
    t.fontSize = size;
    t.alignment = align;
    t.color = color;
    t.raycastTarget = false;
    if (bold) t.fontStyle = plat::FontStyle::Bold;
  });
}

plat::Button& button(GameObject* obj, const std::string& text, float fontSize, std::string_view sprite) {
  plat::Image& bg = image(obj, sprite, plat::Image::Type::Sliced);
  plat::Button& b = obj->addComponentWith<plat::Button>([&](plat::Button& b) {
    b.transition = plat::Selectable::Transition::SpriteSwap;
    b.spriteState.pressedSprite = plat::SpriteRegistry::instance().get("button_pressed");
    b.spriteState.disabledSprite = plat::SpriteRegistry::instance().get("button_disabled");
    b.targetGraphic = &bg;
  });
  // An empty text leaves the button without a label child and without the component that dims it.
  if (!text.empty()) {
    plat::Text& t = label(stretched("Text", obj, 6), text, fontSize, plat::TextAnchor::MiddleCenter, kInk, true);
    obj->addComponentWith<DimWhenDisabled>([&](DimWhenDisabled& d) {
      d.control = &b;
      d.label = &t;
    });
  }
  return b;
}

void DimWhenDisabled::onCloned(const plat::CloneMap& map) {
  control = map.remap(control);
  label = map.remap(label);
}

void DimWhenDisabled::update() {
  plat::Selectable* c = control.get();
  plat::Text* t = label.get();
  if (!c || !t) return;
  float a = c->isInteractable() ? 1.0f : dimmedAlpha;
  // The colour is written only when the alpha differs, so a label in a settled state is left
  // alone.
  if (t->color.a != a) t->color.a = a;
}

}  // namespace cui
