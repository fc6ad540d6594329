// One headless frame of a 300-widget screen: images, texts, buttons and sliders in
// layout groups (layout pass, event system, tweens and animators all run).
#include <benchmark/benchmark.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

using namespace plat;

namespace {

// Returns the number of rect transforms found in the whole scene, not a sum kept while building.
// Each of the 25 rows adds 13: the row, icon, label, button and its text, five for the slider, the
// grid and its two cells. That makes 325, and the column is one more.
int buildScreen() {
  int widgets;
  GameObject* canvas = GameObject::create("Main Canvas");
  canvas->addComponent<Canvas>();
  GameObject* column = GameObject::create("Rows", canvas);
  auto& crt = column->addComponent<RectTransform>();
  // Anchors at opposite corners with a zero size delta stretch the column over its whole parent,
  // so the layout groups have the full canvas to share out.
  crt.anchorMin = {0, 0};
  crt.anchorMax = {1, 1};
  crt.sizeDelta = {0, 0};
  column->addComponentWith<VerticalLayoutGroup>([](VerticalLayoutGroup& v) {
    v.spacing = 4;
    v.childControlWidth = v.childControlHeight = true;
  });
  for (int r = 0; r < 25; ++r) {
    GameObject* row = GameObject::create("Row " + std::to_string(r), column);
    row->addComponent<RectTransform>();
    row->addComponentWith<HorizontalLayoutGroup>([](HorizontalLayoutGroup& h) {
      h.spacing = 8;
      h.padding = {10, 10, 2, 2};
      h.childControlWidth = h.childControlHeight = true;
    });
    // Image
    GameObject* icon = GameObject::create("Icon", row);
    icon->addComponent<RectTransform>();
    icon->addComponent<Image>();
    // Text
    GameObject* label = GameObject::create("Label", row);
    label->addComponent<RectTransform>();
    label->addComponentWith<Text>([&](Text& t) {
      t.text = "<b>Track</b> " + std::to_string(r) + " <color=#FFF84C>GENERAL</color>";
      t.fontSize = 24;
    });
    // Button with a label
    GameObject* button = GameObject::create("Button", row);
    button->addComponent<RectTransform>();
    button->addComponent<Image>();
    button->addComponent<Button>().onClick.addListener([] {});
    GameObject* blabel = GameObject::create("Text", button);
    blabel->addComponent<RectTransform>();
    blabel->addComponentWith<Text>([](Text& t) { t.text = "PLAY"; });
    // Slider: background, fill area / fill, handle area / handle
    GameObject* slider = GameObject::create("Slider", row);
    slider->addComponent<RectTransform>();
    slider->addComponent<Image>();
    GameObject* fillArea = GameObject::create("Fill Area", slider);
    fillArea->addComponent<RectTransform>();
    GameObject* fill = GameObject::create("Fill", fillArea);
    fill->addComponent<RectTransform>();
    fill->addComponent<Image>();
    GameObject* handleArea = GameObject::create("Handle Slide Area", slider);
    handleArea->addComponent<RectTransform>();
    GameObject* handle = GameObject::create("Handle", handleArea);
    handle->addComponent<RectTransform>();
    handle->addComponent<Image>();
    // The fill and the handle are created above, with their rect transforms, because the callback
    // looks those components up to wire the slider.
    auto& s = slider->addComponentWith<Slider>([&](Slider& sl) {
      sl.fillRect = fill->getComponent<RectTransform>();
      sl.handleRect = handle->getComponent<RectTransform>();
    });
    // Every slider stands at its own value, from 0 in row 0 to 0.96 in row 24, so the fills and
    // handles do not all get the same geometry.
    s.setValueWithoutNotify(static_cast<float>(r) / 25.0f);
    // A grid of small toggles
    GameObject* grid = GameObject::create("Grid", row);
    grid->addComponent<RectTransform>();
    grid->addComponentWith<GridLayoutGroup>([](GridLayoutGroup& g) { g.cellSize = {20, 20}; });
    for (int k = 0; k < 2; ++k) {
      GameObject* t = GameObject::create("Cell", grid);
      t->addComponent<RectTransform>();
      t->addComponent<Image>();
    }
  }
  // Every object of the screen carries a rect transform.
  widgets = static_cast<int>(findObjectsOfType<RectTransform>().size());
  return widgets;
}

// Times one engine step over a screen that stands unchanged between iterations. The reset comes
// before the systems are installed and the screen is built, since both belong to the fresh engine.
void BM_UiFrame300Widgets(benchmark::State& state) {
  setLogEcho(false);
  Engine::reset();
  UiDriver::installSystems();
  int widgets = buildScreen();
  Engine& e = Engine::instance();
  // One step outside the timed loop takes the first layout and other first-frame work, so the
  // iterations measure a settled screen.
  e.step(1.0 / 60);
  // The step length is fixed, so every iteration advances the simulated time equally, however long
  // the real frame takes.
  for (auto _ : state) e.step(1.0 / 60);
  state.counters["widgets"] = widgets;
  // Drops the screen once the timing is over, so nothing of it lives on into whatever runs next.
  Engine::reset();
}
BENCHMARK(BM_UiFrame300Widgets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
