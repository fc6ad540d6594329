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
#include "platform/sdl/compose.h"
#include "platform/sdl/target.h"
#include "platform/sdl/text.h"
#include "platform/ui.h"


namespace plat::sdl {

struct RenderStats {
  std::uint64_t frames = 0;
  std::uint64_t imageBakes = 0;
  std::size_t bakedImages = 0;
  std::size_t graphicsDrawn = 0;    // last frame: graphics the frame shows
  std::size_t graphicsRedrawn = 0;  // last frame: graphics drawn again (those not hidden, for a whole frame)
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
  // On (the default), a target whose pixels are in memory is drawn into directly; off,
  // everything goes through the SDL renderer. The pixels are the same either way.
  void setDirectDraw(bool on) { directDraw_ = on; }
  // On (the default), what an opaque graphic above covers is not drawn. The pixels are the
  // same either way.
  void setSkipHidden(bool on) { skipHidden_ = on; }

 private:
  struct DrawRecord;
  struct Baked {
    // Drawing straight into the frame keeps the pixels (ARGB); drawing through SDL, the
    // texture.
    std::vector<std::uint32_t> pixels;
    std::vector<RowRun> runs;  // with the pixels, of an image copied unblended
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool opaque = false;
    // Everything but four corner squares of this size is opaque: that part is copied
    // without blending, and only the corners are blended (0: not split).
    int corner = 0;
    SDL_Texture* solid = nullptr;  // through SDL: the same pixels, copied unblended
    std::weak_ptr<Sprite> sprite;
    bool hadSprite = false;
    std::uint64_t lastUsed = 0;
    std::size_t bytes = 0;
  };
  bool measure(Graphic& g, float fade, DrawRecord& r);
  // Draws the graphics over one area of the target (the whole of it, or a changed part).
  void drawArea(const SDL_Rect& area);
  void drawBand(const SDL_Rect& area);
  // Adds the columns r covers opaquely over the whole band (within the given rectangle).
  void addOccluders(DrawRecord& r, const SDL_Rect& within);
  void addCover(int x0, int x1);
  // Pieces of b (which lies in the band) outside the cover.
  void addUncovered(const SDL_Rect& b);
  void draw(DrawRecord& r, const SDL_Rect& clip);
  void drawImage(DrawRecord& r, const SDL_Rect& clip);
  void drawText(DrawRecord& r, const SDL_Rect& clip);
  void drawLine(DrawRecord& r, const SDL_Rect& clip);
  void clearRect(const SDL_Rect& r);
  // The areas to redraw; false when a whole frame is due.
  bool collectDirty(std::vector<SDL_Rect>& out) const;
  // Marks the bake an image draws from as used this frame, and notes the one it drew from
  // before when its look changed.
  void touchBake(const Graphic* g, const std::shared_ptr<Sprite>& sprite, const BakeParams& params);
  // Lays a text out (through the text cache) with its caret; false when it draws nothing.
  bool planText(Text& text, float fade, const InputField* field, TextPlan* out);
  // The triangles of a line; false when it draws nothing.
  bool planLine(LineRenderer& line, float fade, std::vector<SDL_Vertex>& vertices, std::vector<int>& indices) const;
  const Baked* bake(const std::shared_ptr<Sprite>& sprite, const BakeParams& params);
  const Baked* bakedFor(DrawRecord& r);
  // The graphic's clip: the reference area and the masks above it.
  SDL_Rect clipOf(const Graphic& g);
  void useSdlClip(const SDL_Rect& r);
  // The masks' clip above an object, worked out once per object and frame.
  const std::optional<Rect>& clipBelow(const GameObject* obj);
  // A transform's world matrix, worked out once per transform and frame.
  const Affine2& worldOf(const RectTransform& rt);
  void evict();

  FrameTarget& target_;
  TextCache text_;
  ScreenFit fit_;
  int clipX_ = 0, clipY_ = 0, clipW_ = 0, clipH_ = 0;  // the reference area in pixels
  // This frame draws straight into the target's pixels (frame_), not through SDL.
  bool directDraw_ = true;
  bool direct_ = false;
  PixelView frame_;
  std::vector<std::uint32_t> bandPixels_;  // the band being drawn (see drawArea)
  SDL_Rect sdlClip_{0, 0, 0, 0};
  bool sdlClipSet_ = false;
  // Skipping what opaque graphics above cover: each drawn graphic's visible pieces in the
  // band being drawn.
  bool skipHidden_ = true;
  std::vector<SDL_Rect> pieces_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // per record: first piece, count
  std::vector<std::pair<int, int>> cover_;  // columns [first, second) hidden over the band, sorted
  int bandY0_ = 0, bandY1_ = 0;
  std::unordered_map<std::string, Baked> baked_;
  std::size_t bakedBytes_ = 0;
  // Each image's bake key, as of the last frame and as of this one, and the keys images
  // left this frame.
  std::unordered_map<const Graphic*, std::string> bakeOf_, bakeOfNow_;
  std::vector<std::string> replacedBakes_;
  RenderStats stats_;
  std::unordered_map<const Text*, const InputField*> carets_;
  std::unordered_map<const GameObject*, std::optional<Rect>> clips_;
  std::unordered_map<const RectTransform*, Affine2> worlds_;
  // Partial redraw: the records of this frame and of the last one drawn.
  bool partialRedraw_ = true;
  std::vector<DrawRecord> records_, lastRecords_;
  bool lastValid_ = false;
  ScreenFit lastFit_;
  int lastWidth_ = 0, lastHeight_ = 0;
  std::uint64_t lastGeneration_ = 0;
};

}  // namespace plat::sdl
