#pragma once
// The display: a window (or, headless, an offscreen frame) that the widget tree is drawn
// into once per frame, and the source of pointer, touch, key and text input.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct Sprite;

struct DisplayOptions {
  bool headless = false;
  int width = 1920, height = 1080;
  std::string title = "Velmora";
};

// Opens the window (resizable, landscape) or the offscreen frame of width x height, and
// adds the renderer to the engine so every Engine::step ends by drawing. Installing
// again replaces the previous display. Also installs the default sprites and the text
// measurer. Returns false (logged) when nothing could be opened.
bool installDisplay(const DisplayOptions& options);
// Writes the last drawn frame as a PNG file. False (logged) without a frame.
bool saveFramePng(const std::filesystem::path& path);
void shutdownDisplay();
bool displayInstalled();

// Makes the project's generated sprites the registry's default look; unknown names get a
// plain panel. Done by installDisplay; headless code without a display may call it.
void installDefaultSprites();

// A sprite from PNG bytes, registered as an override of the sprite of that name (a skin
// or bundle sprite). Borders: 9-slice left, bottom, right, top. nullptr (logged) when
// the bytes are not a valid PNG.
std::shared_ptr<Sprite> loadSpritePng(std::string_view name, const std::vector<std::uint8_t>& bytes,
                                      const std::array<int, 4>& border = {0, 0, 0, 0});

struct DisplayStats {
  std::uint64_t framesDrawn = 0;
  std::uint64_t textRasterisations = 0;  // texts laid out and drawn anew (cache misses)
  std::size_t textCacheEntries = 0;
  std::uint64_t imageBakes = 0;
  std::size_t graphicsDrawn = 0;    // in the last frame
  std::size_t graphicsRedrawn = 0;  // drawn again in the last frame (only what changed)
  std::uint64_t pixelsRedrawn = 0;  // of the last frame
  std::uint64_t partialFrames = 0;  // frames that redrew only what changed
  int width = 0, height = 0;      // frame size in pixels
  float scale = 1.0f;             // pixels per reference unit
};
DisplayStats displayStats();
// On (the default), a frame redraws only what changed since the last one; off, every
// frame is drawn whole. The pixels are the same either way.
void setPartialRedraw(bool on);

// Registers the scene "WidgetGallery": one screen with every kind of widget.
void buildWidgetGalleryScene();

}  // namespace plat
