#pragma once
// Text rasterisation with SDL2_ttf and a cache of the resulting textures, so text that
// does not change costs nothing per frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sdl/bitmap.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace plat::sdl {

enum class HAlign { Left, Center, Right };

// One styled span of a text; newlines inside break lines.
struct StyledRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  Rgba colour{255, 255, 255, 255};
  int pixelSize = 16;
};

struct TextRequest {
  std::vector<StyledRun> runs;
  int wrapWidth = 0;  // 0: no wrapping
  int maxHeight = 0;  // 0: no limit; else lines that do not fit are dropped (the first stays)
  HAlign align = HAlign::Left;
  float lineSpacing = 1.0f;
  // Turned text is drawn turned into its texture (degrees clockwise on screen).
  float angle = 0;
  bool flipX = false;
};

// Width and height in pixels of one line of one style.
bool measureText(std::string_view text, int pixelSize, bool bold, bool italic, int& width, int& height);

// Lays out and draws the text: lines aligned within the widest line. Empty on empty text
// or when no font could be opened (logged once).
Bitmap rasteriseText(const TextRequest& request);

// Cached texts keyed by everything that changes the pixels: as a texture of a renderer,
// or as pixels for drawing straight into a frame in memory.
class TextCache {
 public:
  struct Entry {
    SDL_Texture* texture = nullptr;
    std::vector<std::uint32_t> pixels;  // ARGB, inkW x inkH; kept when asked without a renderer
    std::uint64_t serial = 0;           // tells a text laid out anew from the one before
    int width = 0;  // the laid-out block, before any turn
    int height = 0;
    // The texture holds only the inked part of the block (of the turned block, of size
    // turnedW x turnedH, when the text is turned), at this offset and size.
    int inkX = 0, inkY = 0, inkW = 0, inkH = 0;
    int turnedW = 0, turnedH = 0;
    std::uint64_t lastUsed = 0;
  };
  explicit TextCache(int keepFrames = 120) : keepFrames_(keepFrames) {}
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The entry for the request, rasterised on a miss; nullptr for nothing to draw. With a
  // renderer it holds the texture, without one the pixels. Pixels are made for SDL's
  // software blitter (see get) when the renderer is software or there is none.
  const Entry* get(SDL_Renderer* renderer, const TextRequest& request);
  // Ends a frame: drops entries not used for keepFrames frames.
  void endFrame();
  void clear();
  std::uint64_t rasterisations() const { return rasterisations_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t frame_ = 0;
  std::uint64_t rasterisations_ = 0;
  int keepFrames_;
};

// Releases the opened fonts (before SDL_ttf shuts down).
void closeFonts();

}  // namespace plat::sdl
