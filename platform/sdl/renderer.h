#pragma once
// Draws the widget tree into a frame target: canvases in sorting order, graphics in
// hierarchy order. Images are baked once per look and size (sprite, slicing, fill,
// tint) and then drawn unscaled, which keeps the software renderer fast; text comes from
// the text cache.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL_rect.h>
#include <SDL_render.h>

#include "platform/sdl/bitmap.h"
#include "platform/sdl/target.h"
#include "platform/sdl/text.h"
#include "platform/ui.h"


namespace plat::sdl {

struct RenderStats {
  std::uint64_t frames = 0;
  std::uint64_t imageBakes = 0;
  std::size_t bakedImages = 0;
  std::size_t graphicsDrawn = 0;    // last frame: graphics the frame shows
  std::size_t graphicsRedrawn = 0;  // last frame: graphics drawn again (all, for a whole frame)
  // Frames that redrew only the areas that changed since the one before.
  std::uint64_t partialFrames = 0;
  std::uint64_t pixelsRedrawn = 0;  // last frame
};

// What an image bakes from; everything here changes the baked pixels.
struct BakeParams {
  int width = 0;
  int height = 0;
  bool sliced = false;
  bool tiled = false;  // the middle (the whole sprite when not sliced) repeats at its own size
  bool fillCenter = true;
  bool preserveAspect = false;
  float borderScale = 1.0f;  // target pixels per sprite pixel of the 9-slice borders
  // Radial fills are baked; straight fills are drawn as part of the full image.
  int radial = 0;  // 0 none, else 90, 180 or 360
  int fillOrigin = 0;
  float fillAmount = 1.0f;
  bool clockwise = true;
  Rgba tint{255, 255, 255, 255};
  // A rotated image is baked turned (degrees clockwise on screen, mirrored first when
  // flipX), with the part a straight fill hides already cleared.
  float angle = 0;
  bool flipX = false;
  int keepX = 0, keepY = 0, keepW = 0, keepH = 0;  // kept part; keepW 0: all
};

// The pixels of an image as drawn, before the fade of its groups. sprite may be null
// (a plain rectangle).
Bitmap bakeImage(const Sprite* sprite, const BakeParams& params);


struct TextPlan;

class UiRenderer {
 public:
  explicit UiRenderer(FrameTarget& target);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Sets the root canvases' scale factor for the target size and draws one frame.
  void drawFrame();
  // The fit of the reference area in the target, as of the last frame (or now).
  ScreenFit fit() const;
  // Reference point of a target pixel (undoes the scale and the letterbox).
  static void pixelToReference(const ScreenFit& fit, float px, float py, float& rx, float& ry);
  // Updates the scale factor of every root canvas.
  void applyCanvasScale();

  TextCache& textCache() { return text_; }
  const RenderStats& stats() const { return stats_; }
  // On (the default), a frame redraws only the areas whose graphics changed since the
  // last one, when the target keeps its pixels; off, every frame is drawn whole.
  void setPartialRedraw(bool on) { partialRedraw_ = on; }

 private:
  // What one graphic draws this frame: enough to tell whether its pixels changed.
  struct DrawRecord {
    Graphic* graphic = nullptr;
    float fade = 1;
    std::uint64_t signature = 0;  // everything its pixels depend on
    SDL_Rect bounds{0, 0, 0, 0};  // the pixels it may touch, within its clip
    SDL_Rect clip{0, 0, 0, 0};
    // A text's layout, worked out once for the frame (the cache keeps it until the end).
    const void* textEntry = nullptr;
    SDL_Rect textDest{0, 0, 0, 0};
    std::uint8_t textAlpha = 255;
    bool caret = false;
    SDL_Rect caretRect{0, 0, 0, 0};
    Rgba caretColour{0, 0, 0, 0};
  };
  bool measure(Graphic& g, float fade, DrawRecord& r);
  void draw(const DrawRecord& r);
  // The areas to redraw; false when a whole frame is due.
  bool collectDirty(std::vector<SDL_Rect>& out) const;
  void touchBake(const std::shared_ptr<Sprite>& sprite, const BakeParams& params);
  struct Baked {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool opaque = false;
    // Everything but four corner squares of this size is opaque: that part is copied
    // from `solid` without blending, and only the corners are blended (0: not split).
    int corner = 0;
    SDL_Texture* solid = nullptr;
    std::weak_ptr<Sprite> sprite;
    bool hadSprite = false;
    std::uint64_t lastUsed = 0;
    std::size_t bytes = 0;
  };
  void drawImage(Image& image, float fade);
  void drawLine(LineRenderer& line, float fade);
  // Lays a text out (through the text cache) with its caret; false when it draws nothing.
  bool planText(Text& text, float fade, const InputField* field, TextPlan* out);
  // The triangles of a line; false when it draws nothing.
  bool planLine(LineRenderer& line, float fade, std::vector<SDL_Vertex>& vertices, std::vector<int>& indices) const;
  const Baked* bake(const std::shared_ptr<Sprite>& sprite, const BakeParams& params);
  void setClip(const Graphic& g);
  void clearNow();
  bool coversFrame(const Graphic& g);
  // The masks' clip above an object, worked out once per object and frame.
  const std::optional<Rect>& clipBelow(const GameObject* obj);
  void evict();

  FrameTarget& target_;
  TextCache text_;
  ScreenFit fit_;
  int clipX_ = 0, clipY_ = 0, clipW_ = 0, clipH_ = 0;  // the reference area in pixels
  SDL_Rect curClip_{0, 0, 0, 0};
  bool cleared_ = false;
  std::unordered_map<std::string, Baked> baked_;
  std::size_t bakedBytes_ = 0;
  RenderStats stats_;
  std::unordered_map<const Text*, const InputField*> carets_;
  std::unordered_map<const GameObject*, std::optional<Rect>> clips_;
  // Partial redraw: the records of this frame and of the last one drawn.
  bool partialRedraw_ = true;
  std::optional<SDL_Rect> dirty_;
  std::vector<DrawRecord> records_, lastRecords_;
  bool lastValid_ = false;
  ScreenFit lastFit_;
  int lastWidth_ = 0, lastHeight_ = 0;
  std::uint64_t lastGeneration_ = 0;
};

}  // namespace plat::sdl
