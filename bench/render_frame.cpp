// One rendered frame of a 300-widget screen with text at 1920x1080, drawn by the software
// renderer into the headless target, and of the full mixing console. Counters report the texts rasterised per frame
// (unchanged text must cost none) and the images baked per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "console/console_preview.h"
#include "console/eq_window.h"
#include "console/right_panel.h"
#include "console/scenes.h"
#include "platform/audio.h"
#include "platform/scene.h"

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/sdl/display_system.h"
#include "platform/ui.h"

using namespace plat;

namespace {

GameObject* place(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
  GameObject* g = GameObject::create(name, parent);
  RectTransform& rt = rectTransformOf(*g);
  rt.anchorMin = rt.anchorMax = rt.pivot = {0, 1};
  rt.anchoredPosition = {x, -y};
  rt.sizeDelta = {w, h};
  return g;
}

Text& text(GameObject* g, const std::string& s, float size, TextAnchor a) {
  return g->addComponentWith<Text>([&](Text& t) {
    t.text = s;
    t.fontSize = size;
    t.alignment = a;
  });
}

// 50 cards of six graphics each (panel, icon, title, value, button, button label) over a
// full-screen background: 301 graphics, 150 of them texts.
int buildScreen() {
  GameObject* canvas = GameObject::create("Canvas");
  canvas->addComponent<Canvas>();
  GameObject* bg = place("Background", canvas, 0, 0, 1920, 1080);
  bg->addComponent<Image>().setSprite("main_bg");
  int graphics = 1;
  const char* icons[] = {"play", "star", "gear", "speaker", "lock"};
  for (int i = 0; i < 50; ++i) {
    int col = i % 5, row = i / 5;
    GameObject* card = place("Card " + std::to_string(i), canvas, 40 + col * 372.0f, 30 + row * 104.0f, 352, 92);
    Image& p = card->addComponent<Image>();
    p.setSprite("panel");
    p.type = Image::Type::Sliced;
    place("Icon", card, 14, 18, 56, 56)->addComponent<Image>().setSprite(icons[i % 5]);
    text(place("Title", card, 82, 10, 150, 36), "Channel " + std::to_string(i + 1), 24, TextAnchor::MiddleLeft);
    text(place("Value", card, 82, 48, 150, 32), "<b>" + std::to_string(-i) + ".00</b> dB", 20, TextAnchor::MiddleLeft);
    GameObject* b = place("Button", card, 240, 22, 98, 48);
    Image& bi = b->addComponent<Image>();
    bi.setSprite("button");
    bi.type = Image::Type::Sliced;
    b->addComponent<Button>();
    GameObject* l = GameObject::create("Label", b);
    RectTransform& lrt = rectTransformOf(*l);
    lrt.anchorMin = {0, 0};
    lrt.anchorMax = {1, 1};
    lrt.sizeDelta = {0, 0};
    text(l, i % 2 ? "Solo" : "Mute", 22, TextAnchor::MiddleCenter);
    graphics += 6;
  }
  return graphics;
}

void setUp(benchmark::State& state) {
  setLogEcho(false);
  Engine::reset();
  if (!installDisplay({true, 1920, 1080, "bench"})) state.SkipWithError("no display");
}

// The whole frame: input, layout, controls, then the draw.
void BM_RenderFrame(benchmark::State& state) {
  setUp(state);
  int graphics = buildScreen();
  Engine::instance().stepFrames(3);  // warm: textures baked, texts rasterised
  DisplayStats before = displayStats();
  for (auto _ : state) Engine::instance().step(1.0 / 60);
  DisplayStats after = displayStats();
  double frames = static_cast<double>(after.framesDrawn - before.framesDrawn);
  state.counters["graphics"] = graphics;
  state.counters["drawn"] = static_cast<double>(after.graphicsDrawn);
  state.counters["text_rasterisations_per_frame"] = (after.textRasterisations - before.textRasterisations) / frames;
  state.counters["text_rasterisations_total"] = static_cast<double>(after.textRasterisations);
  state.counters["image_bakes_per_frame"] = (after.imageBakes - before.imageBakes) / frames;
  shutdownDisplay();
  Engine::reset();
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The draw alone, without the engine's other phases.
void BM_DrawOnly(benchmark::State& state) {
  setUp(state);
  buildScreen();
  Engine::instance().stepFrames(3);
  sdl::UiRenderer& r = sdl::activeDisplay()->renderer();
  for (auto _ : state) r.drawFrame();
  shutdownDisplay();
  Engine::reset();
}
BENCHMARK(BM_DrawOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A frame in which every value text changes: the cost of rasterising 50 texts.
void BM_RenderFrameChangingText(benchmark::State& state) {
  setUp(state);
  buildScreen();
  Engine::instance().stepFrames(3);
  std::vector<Text*> values;
  for (Text* t : findObjectsOfType<Text>())
    if (t->gameObject().name() == "Value") values.push_back(t);
  int n = 0;
  for (auto _ : state) {
    ++n;
    for (Text* t : values) t->text = std::to_string(n) + ".00 dB";
    Engine::instance().step(1.0 / 60);
  }
  shutdownDisplay();
  Engine::reset();
}
BENCHMARK(BM_RenderFrameChangingText)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The full console of a question: five strips at every tier 4, the right panel's pan zoom
// window and the EQ window open, and the meters moving with the sound (rendered between
// frames, outside the timing).
ConsolePreview* openConsole(benchmark::State& state) {
  setenv("VELMORA_CONSOLE_SONG", "0", 1);
  setenv("VELMORA_CONSOLE_STRIPS", "5", 1);
  setenv("VELMORA_CONSOLE_TIERS", "1,4,4,4,4", 1);
  console_scenes::registerAll();
  if (!SceneManager::loadScene(console_scenes::kPreviewScene)) state.SkipWithError("no console scene");
  Engine::instance().stepFrames(2);
  auto* preview = findObjectOfType<ConsolePreview>();
  if (!preview || !preview->loaded()) {
    state.SkipWithError("the console's song did not load");
    return nullptr;
  }
  Engine::instance().stepFrames(60);  // past the slide-in
  RightPanelUIManager* panel = preview->view.rightPanel;
  panel->AddToSelectedChannels(preview->view.mixerRow->child(1));
  panel->OpenRightPanelZoomWindow(RightPanelUIManager::kPan);
  preview->view.eq->OpenEQWindow(1);
  for (int i = 0; i < 10; ++i) {
    AudioEngine::shared().render(800);
    Engine::instance().step(1.0 / 60);
  }
  return preview;
}

void consoleFrames(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    AudioEngine::shared().render(800);  // 1/60 s of sound for the meters
    state.ResumeTiming();
    Engine::instance().step(1.0 / 60);
  }
}

// A rendered 1080p frame of the full console.
void BM_ConsoleFrame(benchmark::State& state) {
  setUp(state);
  if (!openConsole(state)) return;
  DisplayStats before = displayStats();
  consoleFrames(state);
  DisplayStats after = displayStats();
  double frames = static_cast<double>(after.framesDrawn - before.framesDrawn);
  state.counters["drawn"] = static_cast<double>(after.graphicsDrawn);
  state.counters["partial_frames"] = (after.partialFrames - before.partialFrames) / frames;
  state.counters["text_rasterisations_per_frame"] = (after.textRasterisations - before.textRasterisations) / frames;
  state.counters["image_bakes_per_frame"] = (after.imageBakes - before.imageBakes) / frames;
  shutdownDisplay();
  Engine::reset();
}
BENCHMARK(BM_ConsoleFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same console drawn whole every frame: the cost of a frame in which everything moves
// (a window opening, the slide-in).
void BM_ConsoleFrameDrawnWhole(benchmark::State& state) {
  setUp(state);
  if (!openConsole(state)) return;
  setPartialRedraw(false);
  DisplayStats before = displayStats();
  consoleFrames(state);
  DisplayStats after = displayStats();
  double frames = static_cast<double>(after.framesDrawn - before.framesDrawn);
  state.counters["drawn"] = static_cast<double>(after.graphicsDrawn);
  state.counters["redrawn"] = static_cast<double>(after.graphicsRedrawn);
  state.counters["text_rasterisations_per_frame"] = (after.textRasterisations - before.textRasterisations) / frames;
  state.counters["image_bakes_per_frame"] = (after.imageBakes - before.imageBakes) / frames;
  shutdownDisplay();
  Engine::reset();
}
BENCHMARK(BM_ConsoleFrameDrawnWhole)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same frame's update and layout, without a display.
void BM_ConsoleUpdateAndLayout(benchmark::State& state) {
  setLogEcho(false);
  Engine::reset();
  installDefaultSprites();
  if (!openConsole(state)) return;
  consoleFrames(state);
  Engine::reset();
}
BENCHMARK(BM_ConsoleUpdateAndLayout)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
