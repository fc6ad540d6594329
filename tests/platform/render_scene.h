#pragma once
// An offscreen display with one canvas, and builders for the scenes the redraw tests
// draw: boxes, images and texts placed by their centre from the canvas's lower left
// corner, in reference units.
#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace rendertest {

using namespace plat;

// Objects placed by their centre, from the parent's lower left corner.
class SceneBuilder {
 protected:
  GameObject* box(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
    GameObject* g = GameObject::create(name, parent);
    RectTransform& rt = rectTransformOf(*g);
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0.5f, 0.5f};
    rt.anchoredPosition = {x, y};
    rt.sizeDelta = {w, h};
    return g;
  }
  Image& image(const std::string& name, GameObject* parent, float x, float y, float w, float h,
               const std::string& sprite, Color c = Color::white()) {
    return box(name, parent, x, y, w, h)->addComponentWith<Image>([&](Image& im) {
      im.setSprite(sprite);
      im.color = c;
    });
  }
  // An image shown filled to amount, by method.
  Image& filled(const std::string& name, GameObject* parent, float x, float y, float w, float h,
                const std::string& sprite, Image::FillMethod method, float amount, Color c = Color::white()) {
    Image& im = image(name, parent, x, y, w, h, sprite, c);
    im.type = Image::Type::Filled;
    im.fillMethod = method;
    im.fillAmount = amount;
    return im;
  }
  Text& text(const std::string& name, GameObject* parent, float x, float y, float w, float h, const std::string& s,
             float size = 40) {
    return box(name, parent, x, y, w, h)->addComponentWith<Text>([&](Text& t) {
      t.text = s;
      t.fontSize = size;
    });
  }
};

// Base is the GoogleTest fixture class to build on (a parameterised one, say).
template <class Base = ::testing::Test>
class SceneTest : public Base, public SceneBuilder {
 protected:
  // A fresh engine with an offscreen display of the size and the canvas on it.
  void open(int width, int height) {
    Engine::reset();
    ASSERT_TRUE(installDisplay({true, width, height, "test"}));
    canvas = GameObject::create("Canvas");
    canvas->addComponent<Canvas>();
  }
  void TearDown() override {
    shutdownDisplay();
    Engine::reset();
  }
  GameObject* canvas = nullptr;
};

}  // namespace rendertest
