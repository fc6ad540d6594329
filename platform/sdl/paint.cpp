/*
 * Turns shapes into antialiased pixels. The shape functions return closures that answer whether a
 * point is inside, and anyOf and except combine them. Painter samples such a test over every pixel
 * of its bitmap, asks the shade for a colour and blends the result over what is there, so later
 * fills cover earlier ones. Closures hold their parameters by value and can outlive the call that
 * made them.
 */
#include "platform/sdl/paint.h"

#include <algorithm>
#include <cmath>

namespace plat::sdl {

Rgba mix(Rgba a, Rgba b, float t) {
  auto l = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.0f, 1.0f)));
  };
  return {l(a.r, b.r), l(a.g, b.g), l(a.b, b.b), l(a.a, b.a)};
}

Rgba withAlpha(Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

void Painter::fill(const Inside& inside, Rgba c) {
  fill(inside, [c](float, float) { return c; });
}

void Painter::fill(const Inside& inside, const Shade& shade) {
  constexpr int kS = 4;
  for (int y = 0; y < b_.height; ++y)
    for (int x = 0; x < b_.width; ++x) {
      int hits = 0;
      // Sixteen samples per pixel: an edge covering 8 of them gives coverage 0.5. The shade is
      // asked once, at the pixel centre.
      for (int j = 0; j < kS; ++j)
        for (int i = 0; i < kS; ++i)
          if (inside(x + (i + 0.5f) / kS, y + (j + 0.5f) / kS)) ++hits;
      if (hits == 0) continue;
      Rgba c = shade(x + 0.5f, y + 0.5f);
      blend(x, y, c, hits / float(kS * kS));
    }
}

void Painter::blend(int x, int y, Rgba c, float coverage) {
  std::uint8_t* d = b_.at(x, y);
  float sa = c.a / 255.0f * coverage;
  float da = d[3] / 255.0f;
  // Source-over with straight alpha, so the colours are divided by oa again; the return below
  // keeps that from dividing by zero. Opaque colour at coverage 0.5 on a clear pixel keeps its
  // colour and gets alpha 128.
  float oa = sa + da * (1 - sa);
  if (oa <= 0) return;
  auto ch = [&](std::uint8_t s, std::uint8_t dd) {
    return static_cast<std::uint8_t>(std::lround((s * sa + dd * da * (1 - sa)) / oa));
  };
  d[0] = ch(c.r, d[0]);
  d[1] = ch(c.g, d[1]);
  d[2] = ch(c.b, d[2]);
  d[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
}

Inside roundRect(float x0, float y0, float x1, float y1, float r) {
  return [=](float x, float y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    float dx = std::max({x0 + r - x, 0.0f, x - (x1 - r)});
    float dy = std::max({y0 + r - y, 0.0f, y - (y1 - r)});
    return dx * dx + dy * dy <= r * r;
  };
}

Inside circle(float cx, float cy, float r) {
  return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Inside ring(float cx, float cy, float r0, float r1) {
  return [=](float x, float y) {
    float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= r0 * r0 && d <= r1 * r1;
  };
}

Inside capsule(float ax, float ay, float bx, float by, float hw) {
  return [=](float x, float y) {
    float vx = bx - ax, vy = by - ay;
    float len2 = vx * vx + vy * vy;
    // When a and b coincide, t stays 0 and the shape becomes a disc.
    float t = len2 > 0 ? std::clamp(((x - ax) * vx + (y - ay) * vy) / len2, 0.0f, 1.0f) : 0.0f;
    float px = ax + vx * t - x, py = ay + vy * t - y;
    return px * px + py * py <= hw * hw;
  };
}

Inside polygon(std::vector<std::pair<float, float>> pts) {
  return [pts = std::move(pts)](float x, float y) {
    bool in = false;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      auto [xi, yi] = pts[i];
      auto [xj, yj] = pts[j];
      // Even-odd rule: each edge crossed to the right of the point flips the answer. The first
      // test also rules out level edges, where yj - yi would be zero.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}

Inside anyOf(std::vector<Inside> parts) {
  return [parts = std::move(parts)](float x, float y) {
    for (auto& p : parts)
      if (p(x, y)) return true;
    return false;
  };
}

Inside except(Inside a, Inside b) {
  return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) && !b(x, y); };
}

Inside arc(float cx, float cy, float r0, float r1, float a0, float a1) {
  return [=](float x, float y) {
    float dx = x - cx, dy = cy - y;
    float d2 = dx * dx + dy * dy;
    if (d2 < r0 * r0 || d2 > r1 * r1) return false;
    // atan2 yields -pi to pi, so a0 and a1 must lie in that range with a0 <= a1.
    float a = std::atan2(dy, dx);
    return a >= a0 && a <= a1;
  };
}

Shade vertical(Rgba top, Rgba bottom, float h) {
  return [=](float, float y) { return mix(top, bottom, y / h); };
}

}  // namespace plat::sdl
