#include "platform/sdl/compose.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat::sdl {
namespace {

// The rectangle within clip and the frame; false when nothing is left.
bool within(SDL_Rect& r, const SDL_Rect& clip, const PixelView& f) {
  int x0 = std::max({r.x, clip.x, 0}), y0 = std::max({r.y, clip.y, 0});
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
  const int ox = dst.x - s0x, oy = dst.y - s0y;  // frame position of the image's origin
  if (!within(dst, clip, f)) return false;
  sx = dst.x - ox;
  sy = dst.y - oy;
  return true;
}

std::uint32_t* row(const PixelView& f, int x, int y) {
  return f.pixels + static_cast<std::ptrdiff_t>(y) * f.pitch + x;
}
const std::uint32_t* row(const PixelImage& f, int x, int y) {
  return f.pixels + static_cast<std::ptrdiff_t>(y) * f.pitch + x;
}

// ---- One pixel, as SDL computes it -------------------------------------------------

struct FillColour {
  unsigned r, g, b, a, inva;  // colour already multiplied by its alpha
};

FillColour fillColour(Rgba c) {
  return {c.r * c.a / 255u, c.g * c.a / 255u, c.b * c.a / 255u, c.a, 255u - c.a};
}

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
  auto ch = [&](int shift, unsigned sc) { return ((sc * a) >> 8) + ((((d >> shift) & 0xFF) * ia) >> 8); };
  return (ch(24, 255) << 24) | (ch(16, (s >> 16) & 0xFF) << 16) | (ch(8, (s >> 8) & 0xFF) << 8) | ch(0, s & 0xFF);
}

// The blit with an alpha modulation below 255: the alpha is scaled, the colour
// multiplied by it, then laid over the destination.
inline std::uint32_t blendModOne(std::uint32_t d, std::uint32_t s, unsigned mod) {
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
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
#endif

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
  const __m128i add = _mm_setr_epi16(static_cast<short>(c.b), static_cast<short>(c.g), static_cast<short>(c.r),
                                     static_cast<short>(c.a), static_cast<short>(c.b), static_cast<short>(c.g),
                                     static_cast<short>(c.r), static_cast<short>(c.a));
  const __m128i inv = _mm_set1_epi16(static_cast<short>(c.inva));
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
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

}  // namespace

std::uint32_t blendFillPixel(std::uint32_t dst, Rgba c) { return blendFillOne(dst, fillColour(c)); }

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
      if (p[x] >> 24 == 255 && e - x > best.x1 - best.x0) best = {x, e, p[x]};
      x = e;
    }
    if (best.x1 - best.x0 >= minLength) runs[y] = best;
  }
  return runs;
}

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
    if (alphaMod == 255)
      blendRow(out, in, d.w);
    else
      blendModRow(out, in, d.w, alphaMod);
  }
}

}  // namespace plat::sdl
