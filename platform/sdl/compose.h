#pragma once
// Drawing straight into a 32-bit ARGB frame held in memory (the offscreen frame), without
// the SDL renderer's generic blitters. The arithmetic is the SDL software renderer's own,
// operation by operation (its fill, its blended fill, its per-pixel-alpha blit and its
// blit with an alpha modulation), so a frame drawn here has exactly the pixels of one
// drawn through SDL; wide integer steps make it several times faster.
#include <cstdint>
#include <vector>

#include <SDL_rect.h>
#include <SDL_render.h>

#include "platform/sdl/bitmap.h"

namespace plat::sdl {

// ARGB8888 pixels in memory; pitch counts pixels. It may hold only a part of the frame:
// pixels[0] is then frame pixel (left, top), and the view reaches up to, not including,
// column width and row height.
struct PixelView {
  std::uint32_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  int left = 0, top = 0;
};

// Copies the rows of a part of the frame (from a view holding just that part) into the
// frame with stores that bypass the cache: the frame is written once, not read first.
void streamInto(const PixelView& frame, const PixelView& part);

struct PixelImage {
  const std::uint32_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
};

inline std::uint32_t argbOf(Rgba c) {
  return (std::uint32_t(c.a) << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
}

// The longest stretch of one opaque colour in a row of an image (x0 up to x1, exclusive;
// none when x1 <= x0). Panels are mostly such stretches: copying one writes the colour
// without reading the image.
struct RowRun {
  int x0 = 0, x1 = 0;
  std::uint32_t colour = 0;
};
// One per row; stretches shorter than minLength count as none.
std::vector<RowRun> rowRuns(const PixelImage& image, int minLength = 32);

// Every operation writes only inside clip and the frame.

// The rectangle takes colour c, alpha included (a fill without blending).
void fillPixels(const PixelView& frame, const SDL_Rect& rect, const SDL_Rect& clip, Rgba c);
// c is blended over the rectangle (a blended fill).
void blendFillPixels(const PixelView& frame, const SDL_Rect& rect, const SDL_Rect& clip, Rgba c);
// The part src of the image, its top-left corner at (x, y), replaces the frame's pixels.
// With the image's row runs, those are filled rather than copied.
void copyPixels(const PixelView& frame, const PixelImage& image, const SDL_Rect& src, int x, int y,
                const SDL_Rect& clip, const RowRun* runs = nullptr);
// The same part blended over the frame by its own alpha, scaled by alphaMod.
void blendPixels(const PixelView& frame, const PixelImage& image, const SDL_Rect& src, int x, int y,
                 const SDL_Rect& clip, std::uint8_t alphaMod);

// Coloured triangles (every three indices one) blended over the frame the way the
// software renderer draws geometry: vertices cut to whole pixels, pixel centres inside
// by the top-left rule, colours interpolated per pixel, each triangle laid over the frame
// by its alpha; two triangles that make up an upright rectangle of one colour are a
// blended fill, as there.
void blendTriangles(const PixelView& frame, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                    int indexCount, const SDL_Rect& clip);

// One pixel of each: what the operations above compute, for tests.
std::uint32_t blendFillPixel(std::uint32_t dst, Rgba c);
std::uint32_t blendPixel(std::uint32_t dst, std::uint32_t src, std::uint8_t alphaMod);

}  // namespace plat::sdl
