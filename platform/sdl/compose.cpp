/*
 * Draws fills, image copies, alpha blends and coloured triangles directly into ARGB memory. The
 * public drawing calls clip first, through within or placeCopy, then hand spans to row helpers
 * that do no bounds checks of their own. The blended row helpers take four pixels at a time with
 * SSE2 and leave the remainder to the one-pixel functions, so a change to the arithmetic of one
 * must be made in the other or the result would depend on a pixel's position in the row. Triangles
 * are tested pixel by pixel, except for a pair forming an upright rectangle of one colour, which
 * becomes a blended fill. No state is kept between calls.
 */
#include "platform/sdl/compose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat::sdl {
namespace {

// The rectangle within clip and the frame; false when nothing is left.
bool within(SDL_Rect& r, const SDL_Rect& clip, const PixelView& f) {
  // f.width and f.height are end coordinates, not sizes. r is written after the four bounds are
  // known, so a caller may pass the same rectangle as r and clip, as streamInto does; on false r
  // keeps its old value. Example: {-5, 0, 20, 10} in a view starting at 0 becomes {0, 0, 15, 10}.
  int x0 = std::max({r.x, clip.x, f.left}), y0 = std::max({r.y, clip.y, f.top});
  int x1 = std::min({r.x + r.w, clip.x + clip.w, f.width}), y1 = std::min({r.y + r.h, clip.y + clip.h, f.height});
  if (x1 <= x0 || y1 <= y0 || !f.pixels) return false;
  r = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

// Where a part of an image lands: the destination rectangle and the source corner it
// starts from, after clipping both sides.
bool placeCopy(const PixelView& f, const PixelImage& img, const SDL_Rect& src, int x, int y, const SDL_Rect& clip,
               SDL_Rect& dst, int& sx, int& sy) {
  if (!img.pixels) return false;
  // The source part within the image first: what lies outside it draws nothing.
  int s0x = std::max(src.x, 0), s0y = std::max(src.y, 0);
  int s1x = std::min(src.x + src.w, img.width), s1y = std::min(src.y + src.h, img.height);
  if (s1x <= s0x || s1y <= s0y) return false;
  dst = {x + (s0x - src.x), y + (s0y - src.y), s1x - s0x, s1y - s0y};
  // The offset is taken before clipping and stays true afterwards, so the source corner follows
  // from the clipped destination. Example: src.x = -4 drawn at x = 100 gives s0x = 0, dst.x = 104
  // and ox = 104; if the clip starts at 110, sx = 110 - 104 = 6.
  const int ox = dst.x - s0x, oy = dst.y - s0y;  // frame position of the image's origin
  if (!within(dst, clip, f)) return false;
  sx = dst.x - ox;
  sy = dst.y - oy;
  return true;
}

// Address of frame pixel (x, y), which must lie inside the view: left and top are taken off
// because pixels[0] may be in the middle of the frame.
std::uint32_t* row(const PixelView& f, int x, int y) {
  return f.pixels + static_cast<std::ptrdiff_t>(y - f.top) * f.pitch + (x - f.left);
}
const std::uint32_t* row(const PixelImage& f, int x, int y) {
  return f.pixels + static_cast<std::ptrdiff_t>(y) * f.pitch + x;
}

// ---- One pixel, as SDL computes it -------------------------------------------------

struct FillColour {
  unsigned r, g, b, a, inva;  // colour already multiplied by its alpha
};

// Doing the multiplication once per fill leaves one multiply per channel for the pixels. Red 200
// at alpha 128 gives 200 * 128 / 255 = 100, with inva = 127.
FillColour fillColour(Rgba c) {
  return {c.r * c.a / 255u, c.g * c.a / 255u, c.b * c.a / 255u, c.a, 255u - c.a};
}

// No channel can carry into its neighbour: a premultiplied colour is at most c.a and the scaled
// destination at most 255 - c.a. With the red 100 and inva 127 from above, a destination red of 50
// becomes 100 + 127 * 50 / 255 = 100 + 24 = 124.
inline std::uint32_t blendFillOne(std::uint32_t d, const FillColour& c) {
  unsigned da = d >> 24, dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
  return ((c.a + c.inva * da / 255) << 24) | ((c.r + c.inva * dr / 255) << 16) | ((c.g + c.inva * dg / 255) << 8) |
         (c.b + c.inva * db / 255);
}

// The per-pixel-alpha blit: fully clear and fully opaque pixels are special cases, the
// rest mixes each side scaled by 256.
inline std::uint32_t blendOne(std::uint32_t d, std::uint32_t s) {
  const unsigned a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  const unsigned ia = 255 - a;
  // Both halves are cut down separately, so the sum can fall short. At a = 128 over an opaque
  // pixel the alpha is (255 * 128 >> 8) + (255 * 127 >> 8) = 127 + 126 = 253, not 255.
  auto ch = [&](int shift, unsigned sc) { return ((sc * a) >> 8) + ((((d >> shift) & 0xFF) * ia) >> 8); };
  return (ch(24, 255) << 24) | (ch(16, (s >> 16) & 0xFF) << 16) | (ch(8, (s >> 8) & 0xFF) << 8) | ch(0, s & 0xFF);
}

// The blit with an alpha modulation below 255: the alpha is scaled, the colour
// multiplied by it, then laid over the destination.
inline std::uint32_t blendModOne(std::uint32_t d, std::uint32_t s, unsigned mod) {
  // Divides by 255 where blendOne shifts by 8, so the two differ even at mod 255: source alpha 128
  // over an opaque pixel gives 128 + 127 = 255 here and 253 there. Alpha 200 with mod 128 gives A
  // = 100.
  const unsigned A = (s >> 24) * mod / 255, iA = 255 - A;
  auto ch = [&](int shift) { return ((s >> shift) & 0xFF) * A / 255 + iA * ((d >> shift) & 0xFF) / 255; };
  return ((A + iA * (d >> 24) / 255) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// ---- Rows ------------------------------------------------------------------------------

#if defined(__SSE2__)
// x / 255 for every 16-bit lane up to 65535.
inline __m128i div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }
// Each pixel's alpha in all four of its 16-bit lanes (two pixels unpacked to 16 bits).
inline __m128i spreadAlpha(__m128i px16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF); }
// Takes the bits of a where mask is set and those of b elsewhere; the masks come from 32-bit
// compares, so whole pixels are chosen.
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
#endif

// Unaligned stores let a row start at any pixel; blocks of 16, then 4, then single pixels cover
// any n, and n = 0 writes nothing.
void fillRow(std::uint32_t* d, int n, std::uint32_t v) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi32(static_cast<int>(v));
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 12), w);
  }
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), w);
#endif
  for (; i < n; ++i) d[i] = v;
}

void blendFillRow(std::uint32_t* d, int n, const FillColour& c) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Lanes run blue, green, red, alpha because that is the byte order of an ARGB word in
  // little-endian memory; unpacking keeps this order for both pixels of a half.
  const __m128i add = _mm_setr_epi16(static_cast<short>(c.b), static_cast<short>(c.g), static_cast<short>(c.r),
                                     static_cast<short>(c.a), static_cast<short>(c.b), static_cast<short>(c.g),
                                     static_cast<short>(c.r), static_cast<short>(c.a));
  const __m128i inv = _mm_set1_epi16(static_cast<short>(c.inva));
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    // The product is at most 255 * 255 = 65025, which fits an unsigned 16-bit lane, so keeping its
    // low half loses nothing and div255 is exact for it.
    lo = _mm_add_epi16(div255(_mm_mullo_epi16(lo, inv)), add);
    hi = _mm_add_epi16(div255(_mm_mullo_epi16(hi, inv)), add);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) d[i] = blendFillOne(d[i], c);
}

void blendRow(std::uint32_t* d, const std::uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i full = _mm_set1_epi32(255);
  const __m128i c255 = _mm_set1_epi16(255);
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i a32 = _mm_srli_epi32(sv, 24);
    __m128i isClear = _mm_cmpeq_epi32(a32, zero), isOpaque = _mm_cmpeq_epi32(a32, full);
    // Four clear pixels leave the destination untouched, without even reading it; four opaque ones
    // below are stored as they are. Only mixed groups pay for the arithmetic.
    if (_mm_movemask_epi8(isClear) == 0xFFFF) continue;
    if (_mm_movemask_epi8(isOpaque) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);
      continue;
    }
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    // The alpha lane mixes 255 (the source's own alpha counts as opaque there).
    __m128i s1 = _mm_or_si128(sv, alphaBits);
    __m128i alo = spreadAlpha(_mm_unpacklo_epi8(sv, zero)), ahi = spreadAlpha(_mm_unpackhi_epi8(sv, zero));
    __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s1, zero), alo), 8),
                               _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), _mm_sub_epi16(c255, alo)), 8));
    __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s1, zero), ahi), 8),
                               _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), _mm_sub_epi16(c255, ahi)), 8));
    __m128i r = _mm_packus_epi16(lo, hi);
    // The mix is not exact at the two ends, so those pixels are put back from their inputs. At
    // alpha 255 a channel of 255 would become 255 * 255 >> 8 = 254, and at alpha 0 a destination
    // of 200 would become 199.
    r = select(isOpaque, sv, r);
    r = select(isClear, dv, r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
  }
#endif
  for (; i < n; ++i) d[i] = blendOne(d[i], s[i]);
}

void blendModRow(std::uint32_t* d, const std::uint32_t* s, int n, unsigned mod) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i modv = _mm_set1_epi16(static_cast<short>(mod));
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // Single clear pixels in a mixed group need no mask, unlike in blendRow: their scaled alpha is
    // 0, and 255 * d / 255 returns the destination exactly.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(sv, 24), zero)) == 0xFFFF) continue;
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    // Scaled alpha per pixel; an opaque alpha lane gives that alpha back after the multiply.
    __m128i Alo = div255(_mm_mullo_epi16(spreadAlpha(_mm_unpacklo_epi8(sv, zero)), modv));
    __m128i Ahi = div255(_mm_mullo_epi16(spreadAlpha(_mm_unpackhi_epi8(sv, zero)), modv));
    __m128i s1 = _mm_or_si128(sv, alphaBits);
    __m128i lo = _mm_add_epi16(div255(_mm_mullo_epi16(_mm_unpacklo_epi8(s1, zero), Alo)),
                               div255(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), _mm_sub_epi16(c255, Alo))));
    __m128i hi = _mm_add_epi16(div255(_mm_mullo_epi16(_mm_unpackhi_epi8(s1, zero), Ahi)),
                               div255(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), _mm_sub_epi16(c255, Ahi))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) d[i] = blendModOne(d[i], s[i], mod);
}

// ---- Triangles ----------------------------------------------------------------------

// Vertex positions in half pixels, so pixel centres fall on whole numbers.
struct HalfPoint {
  int x, y;
};

// The fraction is cut off towards zero before doubling: 3.9 becomes 6, and -0.5 becomes 0. Corners
// are therefore even, and the centre of pixel i is the odd number 2i + 1.
HalfPoint halfPoint(const SDL_FPoint& p) { return {static_cast<int>(p.x) * 2, static_cast<int>(p.y) * 2}; }

// (b - a) x (c - a)
inline int edge(const HalfPoint& a, const HalfPoint& b, int cx, int cy) {
  // Twice the signed area of a, b and c. With y pointing down it is positive when the three run
  // clockwise on screen, which is what blendTriangle takes its winding from.
  return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

// Pixels on an edge belong to the triangle only on its top or left side.
bool topOrLeft(const HalfPoint& a, const HalfPoint& b, bool clockwise) {
  // Following the corners clockwise, a top edge runs rightwards and a left edge runs upwards; the
  // other winding reverses both tests.
  if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
  return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

std::uint32_t argbOf(const SDL_Color& c) {
  return (std::uint32_t(c.a) << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
}

void blendTriangle(const PixelView& f, const SDL_Vertex& v0, const SDL_Vertex& v1, const SDL_Vertex& v2,
                   const SDL_Rect& clip) {
  const HalfPoint p0 = halfPoint(v0.position), p1 = halfPoint(v1.position), p2 = halfPoint(v2.position);
  int area = edge(p0, p1, p2.x, p2.y);
  // Corners that fall on one line, perhaps only after losing their fractions, cover nothing.
  // Returning here also keeps area from being a zero divisor in mix.
  if (area == 0) return;
  const int minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
  const int minY = std::min({p0.y, p1.y, p2.y}), maxY = std::max({p0.y, p1.y, p2.y});
  // The box of whole pixels from the lowest corner up to, not including, the highest.
  SDL_Rect box{minX >> 1, minY >> 1, (maxX - minX) >> 1, (maxY - minY) >> 1};
  if (!within(box, clip, f)) return;
  const bool clockwise = area > 0;
  area = std::abs(area);
  // Flipping the edge values of one winding makes inside mean non-negative for both, so the pixel
  // loop needs a single test.
  const int sign = clockwise ? 1 : -1;
  // Steps of the three edge values per pixel across and down.
  const int dx0 = sign * (p1.y - p2.y) * 2, dx1 = sign * (p2.y - p0.y) * 2, dx2 = sign * (p0.y - p1.y) * 2;
  // One pixel is two half-pixel units, hence the factor 2 in these steps. They are the change of
  // edge() when cy, or cx above, grows by 2.
  const int dy0 = sign * (p2.x - p1.x) * 2, dy1 = sign * (p0.x - p2.x) * 2, dy2 = sign * (p1.x - p0.x) * 2;
  // Starts from the centre of the clipped box's first pixel, so clipping moves the starting values
  // and not the shape.
  const int cx = box.x * 2 + 1, cy = box.y * 2 + 1;
  int row0 = sign * edge(p1, p2, cx, cy), row1 = sign * edge(p2, p0, cx, cy), row2 = sign * edge(p0, p1, cx, cy);
  // A bias of -1 turns away an edge value of exactly 0, and a bias of 0 lets it in. Two triangles
  // sharing an edge then blend a pixel centred on it once, not twice.
  const int bias0 = topOrLeft(p1, p2, clockwise) ? 0 : -1, bias1 = topOrLeft(p2, p0, clockwise) ? 0 : -1;
  const int bias2 = topOrLeft(p0, p1, clockwise) ? 0 : -1;
  const SDL_Color &c0 = v0.color, &c1 = v1.color, &c2 = v2.color;
  const bool uniform = std::memcmp(&c0, &c1, sizeof c0) == 0 && std::memcmp(&c1, &c2, sizeof c1) == 0;
  const std::uint32_t flat = argbOf(c0);
  for (int j = 0; j < box.h; ++j, row0 += dy0, row1 += dy1, row2 += dy2) {
    std::uint32_t* out = row(f, box.x, box.y + j);
    int w0 = row0, w1 = row1, w2 = row2;
    for (int i = 0; i < box.w; ++i, w0 += dx0, w1 += dx1, w2 += dx2) {
      if (w0 + bias0 < 0 || w1 + bias1 < 0 || w2 + bias2 < 0) continue;
      std::uint32_t src = flat;
      if (!uniform) {
        // The weights are the unbiased edge values, which add up to area; w0 belongs to v0 because
        // its edge lies opposite that corner. The products are taken in 64 bits as they can
        // outgrow an int.
        auto mix = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
          return static_cast<std::uint32_t>((std::int64_t(w0) * a + std::int64_t(w1) * b + std::int64_t(w2) * c) / area);
        };
        src = (mix(c0.a, c1.a, c2.a) << 24) | (mix(c0.r, c1.r, c2.r) << 16) | (mix(c0.g, c1.g, c2.g) << 8) |
              mix(c0.b, c1.b, c2.b);
      }
      out[i] = blendOne(out[i], src);
    }
  }
}

}  // namespace

// Each triangle is compared with the one held in prev. A rectangle consumes both; otherwise the
// held one is drawn and the new one takes its place, which keeps the drawing order. Indices left
// over after the last full three are ignored.
void blendTriangles(const PixelView& f, const SDL_Vertex* v, int vertexCount, const int* idx, int indexCount,
                    const SDL_Rect& clip) {
  for (int i = 0; i < indexCount; ++i)
    if (idx[i] < 0 || idx[i] >= vertexCount) return;  // refused whole, as the renderer does
  // Each triangle is held back until the next shows whether the two make a rectangle.
  int prev[3] = {-1, -1, -1};
  auto drawPrev = [&] {
    if (prev[0] >= 0) blendTriangle(f, v[prev[0]], v[prev[1]], v[prev[2]], clip);
  };
  for (int i = 0; i + 2 < indexCount; i += 3) {
    const int k[3] = {idx[i], idx[i + 1], idx[i + 2]};
    if (prev[0] < 0) {
      std::copy(k, k + 3, prev);
      continue;
    }
    // Counts the corners of the held triangle that recur in this one, by index and not by
    // position: equal points stored as separate vertices do not count. Two halves of a rectangle
    // share exactly the two ends of its diagonal.
    int shared = 0;
    for (int p : prev) shared += p == k[0] || p == k[1] || p == k[2];
    bool rect = shared == 2;
    int A = -1, B = -1;
    if (rect) {
      auto X = [&](int n) { return v[n].position.x; };
      auto Y = [&](int n) { return v[n].position.y; };
      // The top-left and bottom-right corners among this triangle's, then the third
      // corner of each triangle: both must close an upright rectangle on A and B.
      if (X(k[0]) <= X(k[1]) && Y(k[0]) <= Y(k[1]))
        A = X(k[0]) <= X(k[2]) && Y(k[0]) <= Y(k[2]) ? k[0] : k[2];
      else
        A = X(k[1]) <= X(k[2]) && Y(k[1]) <= Y(k[2]) ? k[1] : k[2];
      if (X(k[0]) >= X(k[1]) && Y(k[0]) >= Y(k[1]))
        B = X(k[0]) >= X(k[2]) && Y(k[0]) >= Y(k[2]) ? k[0] : k[2];
      else
        B = X(k[1]) >= X(k[2]) && Y(k[1]) >= Y(k[2]) ? k[1] : k[2];
      // Example: corners 0 (10,10), 1 (30,10), 2 (30,20), 3 (10,20) with indices 0,1,2 and 0,2,3.
      // The second triangle gives A = 0 and B = 2, the third corners are 3 and 1, both close the
      // rectangle, and the pair becomes a 20 by 10 fill at (10,10).
      auto third = [&](const int* t) { return t[0] != A && t[0] != B ? t[0] : t[1] != A && t[1] != B ? t[1] : t[2]; };
      const int C = third(k), C2 = third(prev);
      auto closes = [&](int c) { return (X(A) == X(c) && Y(B) == Y(c)) || (Y(A) == Y(c) && X(B) == X(c)); };
      auto same = [&](int a, int b) { return std::memcmp(&v[a].color, &v[b].color, sizeof(SDL_Color)) == 0; };
      rect = closes(C) && closes(C2) && same(A, B) && same(A, C) && same(A, C2);
    }
    if (!rect) {
      drawPrev();
      std::copy(k, k + 3, prev);
      continue;
    }
    const float w = v[B].position.x - v[A].position.x, h = v[B].position.y - v[A].position.y;
    // A rectangle without width or height draws nothing, yet its pair is still used up. A side
    // between 0 and 1 is drawn as one whole pixel by the max below.
    if (w != 0.0f && h != 0.0f) {
      const SDL_Color& c = v[k[0]].color;
      const SDL_Rect r{static_cast<int>(v[A].position.x), static_cast<int>(v[A].position.y),
                       std::max(static_cast<int>(w), 1), std::max(static_cast<int>(h), 1)};
      blendFillPixels(f, r, clip, {c.r, c.g, c.b, c.a});
    }
    // Nothing is held now, so the next triangle starts a new pair.
    prev[0] = -1;
  }
  // The last triangle may still be waiting for a partner.
  drawPrev();
}

void streamInto(const PixelView& frame, const PixelView& part) {
  SDL_Rect r{part.left, part.top, part.width - part.left, part.height - part.top};
  if (!part.pixels || !within(r, r, frame)) return;
  for (int y = r.y; y < r.y + r.h; ++y) {
    std::uint32_t* d = row(frame, r.x, y);
    const std::uint32_t* s = row(part, r.x, y);
    int i = 0;
#if defined(__SSE2__)
    // Streaming stores need a 16-byte aligned address, so up to three pixels are copied singly
    // first. The source may have any alignment.
    for (; i < r.w && (reinterpret_cast<std::uintptr_t>(d + i) & 15) != 0; ++i) d[i] = s[i];
    for (; i + 4 <= r.w; i += 4)
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
#endif
    for (; i < r.w; ++i) d[i] = s[i];
  }
#if defined(__SSE2__)
  // Streaming stores are weakly ordered; the fence makes them visible before any later store, such
  // as one telling another thread that the frame is ready.
  _mm_sfence();
#endif
}

std::uint32_t blendFillPixel(std::uint32_t dst, Rgba c) { return blendFillOne(dst, fillColour(c)); }

// Chooses between the formulas as blendPixels does, but without its early exit at alphaMod 0;
// there the scaled alpha is 0 and dst comes back unchanged.
std::uint32_t blendPixel(std::uint32_t dst, std::uint32_t src, std::uint8_t alphaMod) {
  return alphaMod == 255 ? blendOne(dst, src) : blendModOne(dst, src, alphaMod);
}

void fillPixels(const PixelView& f, const SDL_Rect& rect, const SDL_Rect& clip, Rgba c) {
  SDL_Rect r = rect;
  if (!within(r, clip, f)) return;
  const std::uint32_t v = argbOf(c);
  for (int y = 0; y < r.h; ++y) fillRow(row(f, r.x, r.y + y), r.w, v);
}

void blendFillPixels(const PixelView& f, const SDL_Rect& rect, const SDL_Rect& clip, Rgba c) {
  SDL_Rect r = rect;
  // Leaving early at alpha 0 saves work and changes no pixel: inva would be 255 and the added
  // colour 0.
  if (c.a == 0 || !within(r, clip, f)) return;
  const FillColour fc = fillColour(c);
  for (int y = 0; y < r.h; ++y) blendFillRow(row(f, r.x, r.y + y), r.w, fc);
}

std::vector<RowRun> rowRuns(const PixelImage& img, int minLength) {
  std::vector<RowRun> runs(img.pixels ? static_cast<std::size_t>(std::max(img.height, 0)) : 0);
  for (int y = 0; y < static_cast<int>(runs.size()); ++y) {
    const std::uint32_t* p = row(img, 0, y);
    RowRun best;
    for (int x = 0; x < img.width;) {
      int e = x + 1;
      while (e < img.width && p[e] == p[x]) ++e;
      // The comparison is strict, so the first of several equally long stretches is kept.
      // Stretches that are not fully opaque are passed over.
      if (p[x] >> 24 == 255 && e - x > best.x1 - best.x0) best = {x, e, p[x]};
      x = e;
    }
    if (best.x1 - best.x0 >= minLength) runs[y] = best;
  }
  return runs;
}

// runs, when given, must hold an entry for each image row that can be copied, and must come from
// the image as it is now: a run's colour is written without looking at the pixels.
void copyPixels(const PixelView& f, const PixelImage& img, const SDL_Rect& src, int x, int y, const SDL_Rect& clip,
                const RowRun* runs) {
  SDL_Rect d;
  int sx = 0, sy = 0;
  if (!placeCopy(f, img, src, x, y, clip, d, sx, sy)) return;
  for (int j = 0; j < d.h; ++j) {
    std::uint32_t* out = row(f, d.x, d.y + j);
    const std::uint32_t* in = row(img, sx, sy + j);
    // The row's run within the copied span is filled; the rest is copied.
    const RowRun* r = runs ? &runs[sy + j] : nullptr;
    // a and b are the run's ends counted from the start of the copied span. A run 40 to 200 with
    // sx = 50 and a width of 100 gives a = 0 and b = 100, so the row is filled whole. A run 0 to
    // 40 gives b = -10, which the length test turns into a plain copy.
    const int a = r ? std::max(r->x0, sx) - sx : 0, b = r ? std::min(r->x1, sx + d.w) - sx : 0;
    if (b - a < 16) {
      std::memcpy(out, in, static_cast<std::size_t>(d.w) * 4);
      continue;
    }
    std::memcpy(out, in, static_cast<std::size_t>(a) * 4);
    fillRow(out + a, b - a, r->colour);
    std::memcpy(out + b, in + b, static_cast<std::size_t>(d.w - b) * 4);
  }
}

void blendPixels(const PixelView& f, const PixelImage& img, const SDL_Rect& src, int x, int y, const SDL_Rect& clip,
                 std::uint8_t alphaMod) {
  SDL_Rect d;
  int sx = 0, sy = 0;
  if (alphaMod == 0 || !placeCopy(f, img, src, x, y, clip, d, sx, sy)) return;
  for (int j = 0; j < d.h; ++j) {
    std::uint32_t* out = row(f, d.x, d.y + j);
    const std::uint32_t* in = row(img, sx, sy + j);
    // 255 has to take the unmodulated path, because blendModRow rounds differently and would
    // change the pixels.
    if (alphaMod == 255)
      blendRow(out, in, d.w);
    else
      blendModRow(out, in, d.w, alphaMod);
  }
}

}  // namespace plat::sdl
