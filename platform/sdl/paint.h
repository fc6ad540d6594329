#pragma once
// A small kit for drawing sprites in code: shapes given as inside tests, filled 4x4
// supersampled and composited over an RGBA bitmap. The default look (sprite_gen) and the
// game folders' own painters draw with it.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/sdl/bitmap.h"

namespace plat::sdl {

inline constexpr float kPaintPi = 3.14159265358979f;

// a to b by t (clamped to 0..1), every channel alpha included.
Rgba mix(Rgba a, Rgba b, float t);
Rgba withAlpha(Rgba c, std::uint8_t a);

// Shape tests and shades in pixel coordinates: x right, y down, pixel centres at +0.5.
using Inside = std::function<bool(float, float)>;
using Shade = std::function<Rgba(float, float)>;

class Painter {
 public:
  explicit Painter(Bitmap& b) : b_(b) {}
  void fill(const Inside& inside, Rgba c);
  void fill(const Inside& inside, const Shade& shade);

 private:
  void blend(int x, int y, Rgba c, float coverage);
  Bitmap& b_;
};

Inside roundRect(float x0, float y0, float x1, float y1, float r);
Inside circle(float cx, float cy, float r);
Inside ring(float cx, float cy, float r0, float r1);
// A stroke of half width hw from a to b with round ends.
Inside capsule(float ax, float ay, float bx, float by, float hw);
Inside polygon(std::vector<std::pair<float, float>> pts);
Inside anyOf(std::vector<Inside> parts);
// Inside a but not inside b.
Inside except(Inside a, Inside b);
// Part of a ring between two angles (radians, 0 = right, counter-clockwise on screen).
Inside arc(float cx, float cy, float r0, float r1, float a0, float a1);
// Top colour at y = 0 to bottom colour at y = h.
Shade vertical(Rgba top, Rgba bottom, float h);

}  // namespace plat::sdl
