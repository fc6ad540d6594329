#pragma once
// Small builders shared by the UI tests.
#include <string>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

namespace uitest {

using namespace plat;

inline GameObject* makeCanvas(const std::string& name, int sortingOrder = 0) {
  GameObject* g = GameObject::create(name);
  g->addComponentWith<Canvas>([&](Canvas& c) { c.sortingOrder = sortingOrder; });
  return g;
}

// An object with a rect transform centred on its parent's centre, offset by pos.
inline GameObject* makeRect(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size) {
  GameObject* g = GameObject::create(name, parent);
  g->addComponentWith<RectTransform>([&](RectTransform& rt) {
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
  });
  return g;
}

inline Image& makeImage(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size) {
  return makeRect(name, parent, pos, size)->addComponent<Image>();
}

inline Button& makeButton(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size, int* clicks = nullptr) {
  GameObject* g = makeRect(name, parent, pos, size);
  g->addComponent<Image>();
  auto& b = g->addComponent<Button>();
  if (clicks) b.onClick.addListener([clicks] { ++*clicks; });
  return b;
}

// A 400x60 input field with its text child (which takes no pointer events).
inline InputField& makeField(const std::string& name, GameObject* parent, Vec2 pos) {
  GameObject* g = makeRect(name, parent, pos, {400, 60});
  g->addComponent<Image>();
  Text& label = makeRect("Text", g, {0, 0}, {380, 50})->addComponent<Text>();
  label.raycastTarget = false;
  return g->addComponentWith<InputField>([&](InputField& f) { f.textComponent = &label; });
}

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::reset();
    UiDriver::installSystems();
    canvas = makeCanvas("Main Canvas");
  }
  void TearDown() override { Engine::reset(); }
  UiDriver ui;
  GameObject* canvas = nullptr;
};

}  // namespace uitest
