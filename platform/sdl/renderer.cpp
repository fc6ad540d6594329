#include "platform/sdl/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace plat::sdl {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kKeepFrames = 90;
constexpr std::size_t kBakeBudget = 384u << 20;  // bytes of baked textures kept at most
constexpr int kMaxBakeSide = 4096;
// A look an image left is dropped at the end of the frame from this size on (see evict).
constexpr std::size_t kKeptLeftBakeBytes = 256u << 10;

std::uint8_t to8(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Premultiplied float pixel.
struct PM {
  float r = 0, g = 0, b = 0, a = 0;
};

PM fetch(const Sprite& s, int x, int y) {
  x = std::clamp(x, 0, s.width - 1);
  y = std::clamp(y, 0, s.height - 1);
  const std::uint8_t* p = &s.pixels[(static_cast<std::size_t>(y) * s.width + x) * 4];
  float a = p[3] / 255.0f;
  return {p[0] / 255.0f * a, p[1] / 255.0f * a, p[2] / 255.0f * a, a};
}

// Bilinear sample at source position (u, v) in pixels (pixel centres at +0.5).
PM sample(const Sprite& s, float u, float v) {
  u -= 0.5f;
  v -= 0.5f;
  int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  float fx = u - x0, fy = v - y0;
  PM a = fetch(s, x0, y0), b = fetch(s, x0 + 1, y0), c = fetch(s, x0, y0 + 1), d = fetch(s, x0 + 1, y0 + 1);
  auto lerp = [](float p, float q, float t) { return p + (q - p) * t; };
  PM top{lerp(a.r, b.r, fx), lerp(a.g, b.g, fx), lerp(a.b, b.b, fx), lerp(a.a, b.a, fx)};
  PM bot{lerp(c.r, d.r, fx), lerp(c.g, d.g, fx), lerp(c.b, d.b, fx), lerp(c.a, d.a, fx)};
  return {lerp(top.r, bot.r, fy), lerp(top.g, bot.g, fy), lerp(top.b, bot.b, fy), lerp(top.a, bot.a, fy)};
}

// Source coordinate of a target coordinate along one axis, with 9-slice borders a and b
// (target pixels) standing for A and B source pixels.
struct AxisMap {
  float L = 1, S = 1, a = 0, b = 0, A = 0, B = 0;
  bool sliced = false;
  float tile = 0;  // tiled: target pixels per repeat of the middle (0: stretched)
  float operator()(float t) const {
    if (tile > 0 && t >= a && t <= L - b) {
      float mid = S - A - B;
      return A + std::fmod(t - a, tile) / tile * mid;
    }
    if (!sliced) return t * S / L;
    if (t < a) return a > 0 ? t / a * A : A;
    if (t > L - b) return b > 0 ? S - B + (t - (L - b)) / b * B : S - B;
    float mid = L - a - b;
    return mid > 0 ? A + (t - a) / mid * (S - A - B) : A;
  }
  // Source pixels per target pixel at t, for the filter width.
  float density(float t) const {
    if (tile > 0 && t >= a && t <= L - b) return (S - A - B) / tile;
    if (!sliced) return S / L;
    if (t < a) return a > 0 ? A / a : 1;
    if (t > L - b) return b > 0 ? B / b : 1;
    float mid = L - a - b;
    return mid > 0 ? (S - A - B) / mid : 1;
  }
};

AxisMap axis(float L, float S, int A, int B, bool sliced, float borderScale, bool tiled = false) {
  AxisMap m;
  m.L = L;
  m.S = S;
  m.sliced = sliced && (A > 0 || B > 0);
  if (m.sliced) {
    m.A = static_cast<float>(std::min(A, static_cast<int>(S)));
    m.B = static_cast<float>(std::min(B, static_cast<int>(S) - static_cast<int>(m.A)));
    m.a = m.A * borderScale;
    m.b = m.B * borderScale;
    if (m.a + m.b > L && m.a + m.b > 0) {
      float f = L / (m.a + m.b);
      m.a *= f;
      m.b *= f;
    }
  }
  if (tiled) {
    if (!m.sliced) m.A = m.B = m.a = m.b = 0;
    // The middle repeats at the sprite's own size (in target pixels).
    m.tile = std::max(1.0f, (S - m.A - m.B) * borderScale);
  }
  return m;
}

float wrapDegrees(float d) {
  d = std::fmod(d, 360.0f);
  return d < 0 ? d + 360.0f : d;
}

// Radial fill: pivot (0..1, y up) and the angle where a clockwise sweep starts.
void radialSetup(int sweep, int origin, float& px, float& py, float& startCw) {
  origin = ((origin % 4) + 4) % 4;
  if (sweep == 360) {
    px = py = 0.5f;
    startCw = -90.0f + 90.0f * origin;
  } else if (sweep == 180) {
    static const float pv[4][2] = {{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}};
    px = pv[origin][0];
    py = pv[origin][1];
    startCw = 180.0f + 90.0f * origin;
  } else {
    static const float pv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    px = pv[origin][0];
    py = pv[origin][1];
    startCw = 90.0f - 90.0f * origin;
  }
}

}  // namespace

Bitmap bakeImage(const Sprite* sprite, const BakeParams& p) {
  int W = std::clamp(p.width, 1, kMaxBakeSide), H = std::clamp(p.height, 1, kMaxBakeSide);
  Bitmap out(W, H);
  const bool hasSprite = sprite && sprite->width > 0 && sprite->height > 0 &&
                         sprite->pixels.size() >= static_cast<std::size_t>(sprite->width) * sprite->height * 4;
  // The drawn area inside the bitmap (preserveAspect letterboxes a simple image).
  float ox = 0, oy = 0, dw = static_cast<float>(W), dh = static_cast<float>(H);
  if (hasSprite && p.preserveAspect && !p.sliced) {
    float sa = sprite->width / static_cast<float>(sprite->height);
    if (dw / dh > sa) {
      dw = dh * sa;
      ox = (W - dw) / 2;
    } else {
      dh = dw / sa;
      oy = (H - dh) / 2;
    }
  }
  AxisMap mx, my;
  if (hasSprite) {
    // Border order: left, bottom, right, top; bitmap rows run top to bottom.
    mx = axis(dw, static_cast<float>(sprite->width), sprite->border[0], sprite->border[2], p.sliced, p.borderScale,
              p.tiled);
    my = axis(dh, static_cast<float>(sprite->height), sprite->border[3], sprite->border[1], p.sliced, p.borderScale,
              p.tiled);
  }
  float pivX = 0, pivY = 0, startCw = 0;
  if (p.radial) radialSetup(p.radial, p.fillOrigin, pivX, pivY, startCw);
  const float sweepLimit = std::clamp(p.fillAmount, 0.0f, 1.0f) * p.radial;
  const float a0 = p.clockwise ? startCw : startCw - p.radial;
  auto radialIn = [&](float x, float y) {  // bitmap coordinates
    float nx = (x - ox) / dw - pivX, ny = (1 - (y - oy) / dh) - pivY;
    float ang = std::atan2(ny * dh, nx * dw) * 180.0f / kPi;
    float d = p.clockwise ? wrapDegrees(a0 - ang) : wrapDegrees(ang - a0);
    return d <= sweepLimit;
  };
  const float tr = p.tint.r / 255.0f, tg = p.tint.g / 255.0f, tb = p.tint.b / 255.0f, ta = p.tint.a / 255.0f;

  // A uniform centre of a sliced sprite is written without sampling.
  bool uniformCentre = false;
  PM centre;
  if (hasSprite && mx.sliced && my.sliced) {
    int x0 = static_cast<int>(mx.A), x1 = sprite->width - static_cast<int>(mx.B);
    int y0 = static_cast<int>(my.A), y1 = sprite->height - static_cast<int>(my.B);
    if (x1 > x0 && y1 > y0) {
      uniformCentre = true;
      const std::uint8_t* first = &sprite->pixels[(static_cast<std::size_t>(y0) * sprite->width + x0) * 4];
      for (int y = y0; y < y1 && uniformCentre; ++y)
        for (int x = x0; x < x1; ++x)
          if (std::memcmp(first, &sprite->pixels[(static_cast<std::size_t>(y) * sprite->width + x) * 4], 4) != 0) {
            uniformCentre = false;
            break;
          }
      if (uniformCentre) centre = fetch(*sprite, x0, y0);
    }
  }

  for (int y = 0; y < H; ++y) {
    float ty = y + 0.5f - oy;
    if (ty < 0 || ty > dh) continue;
    float v = hasSprite ? my(ty) : 0;
    float dv = hasSprite ? my.density(ty) : 1;
    bool midY = my.sliced && ty >= my.a && ty <= dh - my.b;
    for (int x = 0; x < W; ++x) {
      float tx = x + 0.5f - ox;
      if (tx < 0 || tx > dw) continue;
      bool midX = mx.sliced && tx >= mx.a && tx <= dw - mx.b;
      if (midX && midY && !p.fillCenter) continue;
      PM c;
      float cover = 1;
      if (p.radial) {
        // 2x2 samples of the sweep for a smooth edge.
        int hits = radialIn(x + 0.25f, y + 0.25f) + radialIn(x + 0.75f, y + 0.25f) + radialIn(x + 0.25f, y + 0.75f) +
                   radialIn(x + 0.75f, y + 0.75f);
        if (hits == 0) continue;
        cover = hits / 4.0f;
      }
      if (!hasSprite) {
        c = {1, 1, 1, 1};
      } else if (uniformCentre && midX && midY) {
        c = centre;
      } else {
        float u = mx(tx);
        float du = mx.density(tx);
        int nx = std::clamp(static_cast<int>(std::ceil(du)), 1, 4), ny = std::clamp(static_cast<int>(std::ceil(dv)), 1, 4);
        if (nx == 1 && ny == 1) {
          c = sample(*sprite, u, v);
        } else {
          // Shrinking: average a few taps across the footprint.
          for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
              PM s = sample(*sprite, u + du * ((i + 0.5f) / nx - 0.5f), v + dv * ((j + 0.5f) / ny - 0.5f));
              c.r += s.r, c.g += s.g, c.b += s.b, c.a += s.a;
            }
          float k = 1.0f / (nx * ny);
          c.r *= k, c.g *= k, c.b *= k, c.a *= k;
        }
      }
      float a = c.a * ta * cover;
      if (a <= 0) continue;
      std::uint8_t* d = out.at(x, y);
      float inv = c.a > 0 ? 1.0f / c.a : 0;
      d[0] = to8(c.r * inv * tr);
      d[1] = to8(c.g * inv * tg);
      d[2] = to8(c.b * inv * tb);
      d[3] = to8(a);
    }
  }
  if (p.keepW > 0) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (x < p.keepX || x >= p.keepX + p.keepW || y < p.keepY || y >= p.keepY + p.keepH) out.setPixel(x, y, {});
  }
  if (p.angle == 0 && !p.flipX) return out;
  return rotateBitmap(out, p.angle, p.flipX);
}

Bitmap rotateBitmap(const Bitmap& src, float degrees, bool flipX) {
  const float a = degrees * kPi / 180.0f, cs = std::cos(a), sn = std::sin(a);
  const float W = static_cast<float>(src.width), H = static_cast<float>(src.height);
  int bw = static_cast<int>(std::ceil(std::fabs(W * cs) + std::fabs(H * sn))) + 2;
  int bh = static_cast<int>(std::ceil(std::fabs(W * sn) + std::fabs(H * cs))) + 2;
  bw = std::min(bw, kMaxBakeSide);
  bh = std::min(bh, kMaxBakeSide);
  Bitmap out(bw, bh);
  auto at = [&](int x, int y) -> PM {
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) return {};
    const std::uint8_t* q = src.at(x, y);
    float al = q[3] / 255.0f;
    return {q[0] / 255.0f * al, q[1] / 255.0f * al, q[2] / 255.0f * al, al};
  };
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      // Output pixel centre -> source position: turn back by the angle (screen, y down).
      float dx = x + 0.5f - bw / 2.0f, dy = y + 0.5f - bh / 2.0f;
      float sx = dx * cs + dy * sn + W / 2, sy = -dx * sn + dy * cs + H / 2;
      if (flipX) sx = W - sx;
      sx -= 0.5f;
      sy -= 0.5f;
      int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      if (x0 < -1 || y0 < -1 || x0 >= src.width || y0 >= src.height) continue;
      float fx = sx - x0, fy = sy - y0;
      PM p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
      float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
      PM c{p00.r * w00 + p10.r * w10 + p01.r * w01 + p11.r * w11, p00.g * w00 + p10.g * w10 + p01.g * w01 + p11.g * w11,
           p00.b * w00 + p10.b * w10 + p01.b * w01 + p11.b * w11, p00.a * w00 + p10.a * w10 + p01.a * w01 + p11.a * w11};
      if (c.a <= 0) continue;
      std::uint8_t* d = out.at(x, y);
      d[0] = to8(c.r / c.a);
      d[1] = to8(c.g / c.a);
      d[2] = to8(c.b / c.a);
      d[3] = to8(c.a);
    }
  return out;
}

// -------------------------------------------------------------------------------------

namespace {

void release(SDL_Texture* t) {
  if (t) SDL_DestroyTexture(t);
}

struct Placement {
  bool axisAligned = true;
  int x = 0, y = 0, w = 0, h = 0;  // pixel rectangle (axis-aligned) or unrotated size
  float cx = 0, cy = 0;            // centre in pixels
  double angle = 0;                // degrees clockwise on screen
  SDL_RendererFlip flip = SDL_FLIP_NONE;
  float pxScaleX = 1, pxScaleY = 1;  // target pixels per local unit
};

// world: the transform's world matrix, as worldMatrix() gives it.
Placement place(const RectTransform& rt, const Affine2& world, const ScreenFit& f) {
  Placement pl;
  // The corners as worldCorners() gives them: bottom-left, top-left, top-right, bottom-right.
  const Rect local = rt.rect();
  const std::array<Vec2, 4> c{world.apply({local.xMin(), local.yMin()}), world.apply({local.xMin(), local.yMax()}),
                              world.apply({local.xMax(), local.yMax()}), world.apply({local.xMax(), local.yMin()})};
  auto px = [&](Vec2 v) { return Vec2{f.offsetX + v.x * f.scale, f.offsetY + (kReferenceHeight - v.y) * f.scale}; };
  Vec2 bl = px(c[0]), tl = px(c[1]), tr = px(c[2]), br = px(c[3]);
  Vec2 lossy = rt.lossyScale();
  pl.pxScaleX = std::fabs(lossy.x) * f.scale;
  pl.pxScaleY = std::fabs(lossy.y) * f.scale;
  constexpr float eps = 0.02f;
  pl.axisAligned = std::fabs(bl.x - tl.x) < eps && std::fabs(bl.y - br.y) < eps && tr.x > bl.x && bl.y > tr.y;
  pl.cx = (bl.x + tr.x) / 2;
  pl.cy = (bl.y + tr.y) / 2;
  if (pl.axisAligned) {
    pl.x = static_cast<int>(std::lround(bl.x));
    pl.y = static_cast<int>(std::lround(tr.y));
    pl.w = static_cast<int>(std::lround(tr.x)) - pl.x;
    pl.h = static_cast<int>(std::lround(bl.y)) - pl.y;
  } else {
    Rect r = rt.rect();
    pl.w = static_cast<int>(std::lround(r.width * pl.pxScaleX));
    pl.h = static_cast<int>(std::lround(r.height * pl.pxScaleY));
    const Affine2& m = world;
    float det = m.a * m.d - m.b * m.c;
    // A mirrored map is a left-right flip followed by a turn; the turn is where the
    // flipped x axis ends up.
    double deg = det < 0 ? std::atan2(-m.b, -m.a) * 180.0 / kPi : std::atan2(m.b, m.a) * 180.0 / kPi;
    if (det < 0) pl.flip = SDL_FLIP_HORIZONTAL;
    pl.angle = -deg;
    pl.x = static_cast<int>(std::lround(pl.cx - pl.w / 2.0f));
    pl.y = static_cast<int>(std::lround(pl.cy - pl.h / 2.0f));
  }
  return pl;
}

Rgba rgba(Color c) { return {to8(c.r), to8(c.g), to8(c.b), to8(c.a)}; }

// A small sprite whose pixels are all one colour: drawn as a filled rectangle.
bool plainColour(const Sprite& s) {
  const std::size_t n = static_cast<std::size_t>(s.width) * s.height * 4;
  if (s.width <= 0 || s.height <= 0 || s.width * s.height > 4096 || s.pixels.size() < n) return false;
  for (std::size_t i = 4; i < n; i += 4)
    if (std::memcmp(&s.pixels[0], &s.pixels[i], 4) != 0) return false;
  return true;
}

// A hash of what a graphic's pixels depend on.
class Signature {
 public:
  template <class T>
  void add(const T& v) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
    for (std::size_t i = 0; i < sizeof v; ++i) mix(p[i]);
  }
  void add(const std::string& text) {
    add(text.size());
    for (unsigned char c : text) mix(c);
  }
  std::uint64_t value() const { return h_; }

 private:
  void mix(unsigned char c) {
    h_ ^= c;
    h_ *= 1099511628211ull;
  }
  std::uint64_t h_ = 1469598103934665603ull;
};

void addPlacement(Signature& sig, const Placement& pl) {
  sig.add(pl.axisAligned);
  sig.add(pl.x), sig.add(pl.y), sig.add(pl.w), sig.add(pl.h);
  sig.add(pl.cx), sig.add(pl.cy), sig.add(pl.angle), sig.add(pl.flip);
  sig.add(pl.pxScaleX), sig.add(pl.pxScaleY);
}

// How an image is drawn: its placement, what it bakes from and the part a straight fill
// shows.
struct ImagePlan {
  bool draws = false;
  Placement pl;
  BakeParams p;
  SDL_Rect part{0, 0, 0, 0};
  bool plain = false;  // a plain rectangle: no sprite, or a single-colour one
  Rgba plainColour{255, 255, 255, 255};
  Rgba fillColour{0, 0, 0, 0};  // a plain rectangle's colour as drawn, its fade included
  Color own;
  std::uint8_t alphaMod = 255;
};

ImagePlan planImage(const Image& img, const Affine2& world, float fade, const ScreenFit& fit) {
  ImagePlan ip;
  const RectTransform& rt = img.rectTransform();
  ip.pl = place(rt, world, fit);
  const Placement& pl = ip.pl;
  if (pl.w <= 0 || pl.h <= 0) return ip;

  // The groups' fade is applied when drawing, so a fade does not re-bake.
  ip.own = img.color * img.tint;
  ip.alphaMod = to8(fade);
  if (ip.alphaMod == 0 || ip.own.a <= 0) return ip;

  const std::shared_ptr<Sprite>& sprite = img.activeSprite();
  const bool filled = img.type == Image::Type::Filled;
  const bool straightFill =
      filled && (img.fillMethod == Image::FillMethod::Horizontal || img.fillMethod == Image::FillMethod::Vertical);
  const float amount = img.fill();
  if (filled && amount <= 0) return ip;

  BakeParams& p = ip.p;
  p.width = pl.w;
  p.height = pl.h;
  p.sliced = (img.type == Image::Type::Sliced || img.type == Image::Type::Tiled) && sprite && sprite->sliced();
  p.tiled = img.type == Image::Type::Tiled && sprite;
  p.fillCenter = img.fillCenter;
  p.preserveAspect = img.preserveAspect && img.type == Image::Type::Simple;
  p.borderScale = pl.pxScaleY;
  p.tint = rgba(ip.own);
  if (filled && !straightFill) {
    p.radial = img.fillMethod == Image::FillMethod::Radial90 ? 90 : img.fillMethod == Image::FillMethod::Radial180 ? 180 : 360;
    p.fillOrigin = img.fillOrigin;
    p.fillAmount = std::round(amount * 1024.0f) / 1024.0f;
    p.clockwise = img.fillClockwise;
  }

  // The part of the full image a straight fill shows (source = destination offsets).
  SDL_Rect& part = ip.part;
  part = {0, 0, pl.w, pl.h};
  if (straightFill && amount < 1.0f) {
    if (img.fillMethod == Image::FillMethod::Horizontal) {
      part.w = static_cast<int>(std::lround(pl.w * amount));
      if (img.fillOrigin == 1) part.x = pl.w - part.w;
    } else {
      part.h = static_cast<int>(std::lround(pl.h * amount));
      if (img.fillOrigin != 1) part.y = pl.h - part.h;  // from the bottom
    }
    if (part.w <= 0 || part.h <= 0) return ip;
  }

  if (pl.axisAligned && !p.radial && !p.preserveAspect) {
    ip.plain = !sprite || plainColour(*sprite);
    if (sprite && ip.plain) ip.plainColour = {sprite->pixels[0], sprite->pixels[1], sprite->pixels[2], sprite->pixels[3]};
    if (ip.plain) {
      const Rgba& sc = ip.plainColour;
      ip.fillColour = {to8(ip.own.r * sc.r / 255.0f), to8(ip.own.g * sc.g / 255.0f), to8(ip.own.b * sc.b / 255.0f),
                       to8(ip.own.a * sc.a / 255.0f * fade)};
    }
  }
  if (!pl.axisAligned) {
    // Turned images are baked turned and then drawn like any other, without the slow
    // rotating copy; the angle is kept to a quarter degree so a still knob bakes once.
    p.angle = static_cast<float>(std::round(pl.angle * 4.0) / 4.0);
    p.flipX = pl.flip == SDL_FLIP_HORIZONTAL;
    if (part.w != pl.w || part.h != pl.h) p.keepX = part.x, p.keepY = part.y, p.keepW = part.w, p.keepH = part.h;
  }
  ip.draws = true;
  return ip;
}

SDL_Rect rotatedBounds(const Placement& pl) {
  // A turned bitmap is at most its diagonal across, plus the bake's margin.
  int side = static_cast<int>(std::ceil(std::sqrt(float(pl.w) * pl.w + float(pl.h) * pl.h))) + 4;
  return {static_cast<int>(std::floor(pl.cx - side / 2.0f)), static_cast<int>(std::floor(pl.cy - side / 2.0f)),
          side + 1, side + 1};
}

template <class T>
void put(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The smallest corner size c such that every pixel outside the four c x c corner squares
// is opaque (rounded panels and buttons), or 0 when there is none worth using.
int opaqueCorner(const Bitmap& bmp) {
  const int w = bmp.width, h = bmp.height;
  if (w < 16 || h < 16) return 0;
  // Per row: how far in from each side its non-opaque pixels reach.
  std::vector<int> left(h, 0), right(h, 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = bmp.at(0, y);
    for (int x = 0; x < w; ++x)
      if (row[x * 4 + 3] != 255) {
        if (x < w / 2) left[y] = x + 1;
        else if (right[y] == 0) right[y] = w - x;
      }
  }
  const int limit = std::min(w, h) / 4;
  for (int c = 1; c <= limit; ++c) {
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
      bool edgeRow = y < c || y >= h - c;
      int allowed = edgeRow ? c : 0;
      ok = left[y] <= allowed && right[y] <= allowed;
    }
    if (ok) return c;
  }
  return 0;
}

std::string bakeKey(const std::shared_ptr<Sprite>& sprite, const BakeParams& p) {
  std::string key;
  key.reserve(64);
  put(key, static_cast<const void*>(sprite.get()));
  put(key, sprite ? sprite->version : 0u);
  put(key, p.width);
  put(key, p.height);
  put(key, static_cast<char>(p.sliced | (p.fillCenter << 1) | (p.preserveAspect << 2) | (p.clockwise << 3) |
                             (p.tiled << 4)));
  put(key, p.borderScale);
  put(key, p.radial);
  put(key, p.fillOrigin);
  put(key, p.radial ? p.fillAmount : 1.0f);
  put(key, p.tint);
  put(key, p.angle);
  put(key, p.flipX);
  put(key, p.keepX);
  put(key, p.keepY);
  put(key, p.keepW);
  put(key, p.keepH);
  return key;
}

// The part of a inside b (empty when none).
SDL_Rect overlap(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Past this many pieces a graphic is drawn over a little more than it shows: cutting
// further costs more than it saves.
constexpr std::size_t kMaxPieces = 24;
// Rows of a band (see drawArea): a band of a 1080p frame fits a core's second-level cache.
constexpr int kBandRows = 32;

}  // namespace

// A laid-out text as drawn: its texture and where, and the caret of a focused field.
struct TextDraw {
  const TextCache::Entry* entry = nullptr;
  SDL_Rect dest{0, 0, 0, 0};
  std::uint8_t alpha = 255;
  bool caret = false;
  SDL_Rect caretRect{0, 0, 0, 0};
  Rgba caretColour{0, 0, 0, 0};
};

// What one graphic draws this frame: enough to tell whether its pixels changed, and to
// draw it without working it out again.
struct UiRenderer::DrawRecord {
  enum class Kind : std::uint8_t { Image, Text, Line };
  Graphic* graphic = nullptr;
  Kind kind = Kind::Image;
  float fade = 1;
  bool redrawn = false;  // drawn in some area this frame
  std::uint64_t signature = 0;  // everything its pixels depend on
  SDL_Rect bounds{0, 0, 0, 0};  // the pixels it may touch, within its clip
  SDL_Rect clip{0, 0, 0, 0};
  // An image: its plan, and its baked pixels once this frame needed them.
  ImagePlan image;
  std::shared_ptr<Sprite> sprite;
  const Baked* baked = nullptr;
  // A text's layout, worked out once for the frame (the cache keeps it until the end).
  TextDraw text;
  // A line's triangles.
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};

// How a text is drawn: what it asks the text cache for, and the outcome.
struct TextPlan : TextDraw {
  bool draws = false;
  TextRequest req;
};

UiRenderer::UiRenderer(FrameTarget& target) : target_(target), text_(kKeepFrames) {}

UiRenderer::~UiRenderer() {
  for (auto& [_, b] : baked_) {
    release(b.texture);
    release(b.solid);
  }
}

ScreenFit UiRenderer::fit() const { return fitReference(target_.width(), target_.height()); }

void UiRenderer::pixelToReference(const ScreenFit& f, float px, float py, float& rx, float& ry) {
  float s = f.scale > 0 ? f.scale : 1;
  rx = (px - f.offsetX) / s;
  ry = kReferenceHeight - (py - f.offsetY) / s;
}

namespace {
// Root canvases are the first canvases down each branch; the walk stops at them.
void scaleRootCanvases(GameObject* g, float scale) {
  if (auto* c = g->getComponent<Canvas>(); c && c->enabled()) {
    c->scaleFactor = scale;
    return;
  }
  for (std::size_t i = 0; i < g->childCount(); ++i) scaleRootCanvases(g->child(i), scale);
}
}  // namespace

void UiRenderer::applyCanvasScale() {
  ScreenFit f = fit();
  for (Scene* s : SceneManager::allScenes())
    for (auto& root : s->roots()) scaleRootCanvases(root.get(), f.scale);
}

const std::optional<Rect>& UiRenderer::clipBelow(const GameObject* obj) {
  static const std::optional<Rect> none;
  if (!obj) return none;
  auto it = clips_.find(obj);
  if (it != clips_.end()) return it->second;
  std::optional<Rect> clip = clipThrough(clipBelow(obj->parent()), *obj);
  return clips_.emplace(obj, clip).first->second;
}

const Affine2& UiRenderer::worldOf(const RectTransform& rt) {
  auto it = worlds_.find(&rt);
  if (it != worlds_.end()) return it->second;
  // The same products in the same order as worldMatrix(), each level worked out once.
  Affine2 m = rt.localMatrix();
  if (RectTransform* p = rt.parentRectTransform()) m = worldOf(*p) * m;
  return worlds_.emplace(&rt, m).first->second;
}

SDL_Rect UiRenderer::clipOf(const Graphic& g) {
  SDL_Rect r{clipX_, clipY_, clipW_, clipH_};
  if (const std::optional<Rect>& c = clipBelow(g.gameObject().parent())) {
    float x0 = fit_.offsetX + c->x * fit_.scale, x1 = fit_.offsetX + c->xMax() * fit_.scale;
    float y0 = fit_.offsetY + (kReferenceHeight - c->yMax()) * fit_.scale;
    float y1 = fit_.offsetY + (kReferenceHeight - c->y) * fit_.scale;
    int ix0 = std::max(r.x, static_cast<int>(std::lround(x0))), iy0 = std::max(r.y, static_cast<int>(std::lround(y0)));
    int ix1 = std::min(r.x + r.w, static_cast<int>(std::lround(x1)));
    int iy1 = std::min(r.y + r.h, static_cast<int>(std::lround(y1)));
    r = {ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0)};
  }
  return r;
}

void UiRenderer::useSdlClip(const SDL_Rect& r) {
  if (sdlClipSet_ && SDL_RectEquals(&r, &sdlClip_)) return;
  SDL_RenderSetClipRect(target_.renderer(), &r);
  sdlClip_ = r;
  sdlClipSet_ = true;
}

void UiRenderer::drawFrame() {
  SDL_Renderer* R = target_.renderer();
  if (!R) return;
  fit_ = fit();
  applyCanvasScale();
  clipX_ = static_cast<int>(std::lround(fit_.offsetX));
  clipY_ = static_cast<int>(std::lround(fit_.offsetY));
  clipW_ = static_cast<int>(std::lround(kReferenceWidth * fit_.scale));
  clipH_ = static_cast<int>(std::lround(kReferenceHeight * fit_.scale));
  // Every pixel of the frame is drawn below (the clear only where nothing opaque lies).
  target_.beginFrame(false);
  direct_ = directDraw_ && target_.pixels(frame_);
  sdlClipSet_ = false;

  carets_.clear();
  for (Selectable* s : Selectable::all())
    if (auto* f = dynamic_cast<InputField*>(s); f && f->isFocused() && f->textComponent)
      carets_[f->textComponent.get()] = f;

  stats_.graphicsRedrawn = 0;
  clips_.clear();
  worlds_.clear();

  // What each graphic draws this frame, in draw order.
  records_.clear();
  for (Graphic* g : Canvas::drawList()) {
    // Faded-out groups draw nothing.
    float fade = g->fadeAlpha * effectiveGroupAlpha(g->gameObject());
    if (fade <= 0.0f) continue;
    SDL_Rect clip = clipOf(*g);
    if (clip.w <= 0 || clip.h <= 0) continue;
    DrawRecord& r = records_.emplace_back();
    r.graphic = g;
    r.fade = fade;
    r.clip = clip;
    if (!measure(*g, fade, r)) records_.pop_back();
  }
  stats_.graphicsDrawn = records_.size();

  std::vector<SDL_Rect> dirty;
  bool whole = !partialRedraw_ || !lastValid_ || !target_.keepsFrame() || target_.generation() != lastGeneration_ ||
               target_.width() != lastWidth_ || target_.height() != lastHeight_ || fit_.scale != lastFit_.scale ||
               fit_.offsetX != lastFit_.offsetX || fit_.offsetY != lastFit_.offsetY || !collectDirty(dirty);
  stats_.pixelsRedrawn = 0;
  if (whole) {
    drawArea({0, 0, target_.width(), target_.height()});
    stats_.pixelsRedrawn = static_cast<std::uint64_t>(target_.width()) * target_.height();
  } else {
    // Only the changed areas: each is drawn again from the bottom up, every graphic
    // clipped to it; everything else keeps the last frame's pixels.
    for (const SDL_Rect& d : dirty) {
      drawArea(d);
      stats_.pixelsRedrawn += static_cast<std::uint64_t>(d.w) * d.h;
    }
    ++stats_.partialFrames;
  }
  for (DrawRecord& r : records_) r.baked = nullptr;  // the cache may drop them before the next frame
  lastRecords_.swap(records_);
  lastValid_ = true;
  lastFit_ = fit_;
  lastWidth_ = target_.width();
  lastHeight_ = target_.height();
  lastGeneration_ = target_.generation();

  SDL_RenderSetClipRect(R, nullptr);
  target_.present();
  text_.endFrame();
  ++stats_.frames;
  evict();
  stats_.bakedImages = baked_.size();
}

void UiRenderer::drawArea(const SDL_Rect& area) {
  // Straight into memory, in bands of a few rows: every layer over a band is drawn while
  // its rows are still in the cache, so the frame's memory is written about once, not once
  // per layer. Through SDL, whose every call costs, the area is drawn at once.
  // Each band is drawn in a small buffer that stays in the cache, then written out once.
  const int rows = direct_ ? kBandRows : area.h;
  for (int y = area.y; y < area.y + area.h; y += rows) {
    const SDL_Rect band{area.x, y, area.w, std::min(rows, area.y + area.h - y)};
    if (!direct_) {
      drawBand(band);
      continue;
    }
    bandPixels_.resize(static_cast<std::size_t>(band.w) * band.h);
    const PixelView whole = frame_;
    frame_ = {bandPixels_.data(), band.w, band.x + band.w, band.y + band.h, band.x, band.y};
    drawBand(band);
    streamInto(whole, frame_);
    frame_ = whole;
  }
}

void UiRenderer::drawBand(const SDL_Rect& area) {
  // From the top down: each graphic shows where no opaque graphic above it covers it;
  // the pixels it would draw under one are overwritten anyway, so they are skipped. The
  // cover kept is what opaque graphics hide over the band's full height (spans of
  // columns); whatever covers only some of its rows is drawn over, which changes nothing.
  const std::size_t n = records_.size();
  pieces_.clear();
  spans_.assign(n, {0, 0});
  cover_.clear();
  bandY0_ = area.y;
  bandY1_ = area.y + area.h;
  for (std::size_t k = n; k-- > 0;) {
    DrawRecord& r = records_[k];
    const SDL_Rect b = overlap(r.bounds, area);
    if (b.w <= 0 || b.h <= 0) continue;
    const std::size_t start = pieces_.size();
    if (skipHidden_)
      addUncovered(b);
    else
      pieces_.push_back(b);
    spans_[k] = {start, pieces_.size() - start};
    if (skipHidden_ && pieces_.size() > start) addOccluders(r, b);
  }
  // What nothing opaque covers starts black.
  const std::size_t clearStart = pieces_.size();
  addUncovered(area);
  for (std::size_t i = clearStart; i < pieces_.size(); ++i) clearRect(pieces_[i]);
  for (std::size_t k = 0; k < n; ++k) {
    if (spans_[k].second == 0) continue;
    for (std::size_t i = spans_[k].first; i < spans_[k].first + spans_[k].second; ++i) draw(records_[k], pieces_[i]);
    if (!records_[k].redrawn) ++stats_.graphicsRedrawn;
    records_[k].redrawn = true;
  }
}

void UiRenderer::addOccluders(DrawRecord& r, const SDL_Rect& within) {
  if (r.kind != DrawRecord::Kind::Image) return;
  const ImagePlan& ip = r.image;
  const Placement& pl = ip.pl;
  if (!pl.axisAligned || ip.alphaMod != 255) return;
  const SDL_Rect shown{pl.x + ip.part.x, pl.y + ip.part.y, ip.part.w, ip.part.h};
  auto add = [&](const SDL_Rect& rect) {
    const SDL_Rect o = overlap(overlap(rect, shown), within);
    // Only what covers every row of the band counts (see drawBand).
    if (o.w > 0 && o.y <= bandY0_ && o.y + o.h >= bandY1_) addCover(o.x, o.x + o.w);
  };
  if (ip.plain) {
    if (ip.fillColour.a == 255) add(shown);
    return;
  }
  const Baked* b = bakedFor(r);
  if (!b) return;
  if (b->opaque) {
    add({pl.x, pl.y, b->width, b->height});
  } else if (b->corner > 0) {
    // The opaque cross between the rounded corners.
    const int c = b->corner;
    add({pl.x + c, pl.y, b->width - 2 * c, b->height});
    add({pl.x, pl.y + c, b->width, b->height - 2 * c});
  }
}

void UiRenderer::addCover(int x0, int x1) {
  // Spans stay sorted and apart: the new one swallows those it overlaps or touches.
  auto first = std::lower_bound(cover_.begin(), cover_.end(), x0,
                                [](const std::pair<int, int>& c, int x) { return c.second < x; });
  auto last = first;
  while (last != cover_.end() && last->first <= x1) {
    x0 = std::min(x0, last->first);
    x1 = std::max(x1, last->second);
    ++last;
  }
  first = cover_.erase(first, last);
  cover_.insert(first, {x0, x1});
}

void UiRenderer::addUncovered(const SDL_Rect& b) {
  const int end = b.x + b.w;
  int x = b.x;
  std::size_t added = 0;
  auto it = std::upper_bound(cover_.begin(), cover_.end(), x,
                             [](int v, const std::pair<int, int>& c) { return v < c.second; });
  for (; it != cover_.end() && it->first < end && x < end; ++it) {
    // Past this many pieces the rest is drawn whole: cutting further costs more than it saves.
    if (added == kMaxPieces) break;
    if (it->first > x) pieces_.push_back({x, b.y, it->first - x, b.h}), ++added;
    x = std::max(x, it->second);
  }
  if (x < end) pieces_.push_back({x, b.y, end - x, b.h});
}

void UiRenderer::clearRect(const SDL_Rect& r) {
  if (direct_) {
    fillPixels(frame_, r, r, {0, 0, 0, 255});
    return;
  }
  SDL_Renderer* R = target_.renderer();
  useSdlClip(r);
  SDL_SetRenderDrawBlendMode(R, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(R, 0, 0, 0, 255);
  SDL_RenderFillRect(R, &r);
}

bool UiRenderer::collectDirty(std::vector<SDL_Rect>& out) const {
  auto same = [](const DrawRecord& a, const DrawRecord& b) {
    return a.signature == b.signature && SDL_RectEquals(&a.bounds, &b.bounds) && SDL_RectEquals(&a.clip, &b.clip);
  };
  auto add = [&out](const SDL_Rect& r) {
    if (r.w > 0 && r.h > 0) out.push_back(r);
  };
  // Index by index: a graphic that changed, appeared or went dirties where it was and
  // where it is; any pixel outside those is covered by the same graphics as before.
  const std::size_t n = std::max(records_.size(), lastRecords_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const DrawRecord* now = i < records_.size() ? &records_[i] : nullptr;
    const DrawRecord* before = i < lastRecords_.size() ? &lastRecords_[i] : nullptr;
    if (now && before && same(*now, *before)) continue;
    if (now) add(now->bounds);
    if (before) add(before->bounds);
  }
  // Overlapping areas become one, so nothing is drawn twice.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < out.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        SDL_Rect grown{out[i].x - 1, out[i].y - 1, out[i].w + 2, out[i].h + 2};
        if (!SDL_HasIntersection(&grown, &out[j])) continue;
        SDL_UnionRect(&out[i], &out[j], &out[i]);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
        break;
      }
  }
  const SDL_Rect area{clipX_, clipY_, clipW_, clipH_};
  std::uint64_t total = 0;
  for (SDL_Rect& r : out) {
    SDL_Rect c;
    if (!SDL_IntersectRect(&r, &area, &c)) c = {0, 0, 0, 0};
    r = c;
    total += static_cast<std::uint64_t>(r.w) * r.h;
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }), out.end());
  // Most of the frame changed: drawing it whole is cheaper than in pieces.
  return total * 2 <= static_cast<std::uint64_t>(clipW_) * clipH_ && out.size() <= 256;
}

void UiRenderer::evict() {
  // Only the graphics drawn this frame keep their history.
  bakeOf_.swap(bakeOfNow_);
  bakeOfNow_.clear();
  for (const std::string& key : replacedBakes_) {
    auto it = baked_.find(key);
    // Small looks cost little to keep and are the ones that come back (a pressed button).
    if (it == baked_.end() || it->second.bytes < kKeptLeftBakeBytes || it->second.lastUsed + 1 >= stats_.frames) continue;
    release(it->second.texture);
    release(it->second.solid);
    bakedBytes_ -= it->second.bytes;
    baked_.erase(it);
  }
  replacedBakes_.clear();
  for (auto it = baked_.begin(); it != baked_.end();) {
    // Unused for a while, or its sprite is gone.
    bool stale = stats_.frames - it->second.lastUsed > static_cast<std::uint64_t>(kKeepFrames) ||
                 (it->second.hadSprite && it->second.sprite.expired());
    if (stale) {
      release(it->second.texture);
      release(it->second.solid);
      bakedBytes_ -= it->second.bytes;
      it = baked_.erase(it);
    } else {
      ++it;
    }
  }
  // Over budget (say, a long tween of a big panel): drop the oldest.
  while (bakedBytes_ > kBakeBudget && !baked_.empty()) {
    auto oldest = std::min_element(baked_.begin(), baked_.end(),
                                   [](auto& a, auto& b) { return a.second.lastUsed < b.second.lastUsed; });
    release(oldest->second.texture);
    release(oldest->second.solid);
    bakedBytes_ -= oldest->second.bytes;
    baked_.erase(oldest);
  }
}

void UiRenderer::touchBake(const Graphic* g, const std::shared_ptr<Sprite>& sprite, const BakeParams& p) {
  std::string key = bakeKey(sprite, p);
  auto it = baked_.find(key);
  if (it != baked_.end() && it->second.sprite.lock() == sprite) it->second.lastUsed = stats_.frames;
  // An image whose look changed (a size or turn in an animation) seldom comes back to the
  // one before: that bake goes at the end of the frame unless something else drew it.
  auto last = bakeOf_.find(g);
  if (last != bakeOf_.end() && last->second != key) replacedBakes_.push_back(std::move(last->second));
  bakeOfNow_.emplace(g, std::move(key));
}

const UiRenderer::Baked* UiRenderer::bake(const std::shared_ptr<Sprite>& sprite, const BakeParams& p) {
  std::string key = bakeKey(sprite, p);
  auto it = baked_.find(key);
  // A hit holds what this frame draws from: pixels when drawing straight into the frame,
  // textures when drawing through SDL.
  if (it != baked_.end() && it->second.sprite.lock() == sprite &&
      (direct_ ? !it->second.pixels.empty() : it->second.texture != nullptr)) {
    it->second.lastUsed = stats_.frames;
    return &it->second;
  }
  if (it != baked_.end()) {
    release(it->second.texture);
    release(it->second.solid);
    bakedBytes_ -= it->second.bytes;
    baked_.erase(it);
  }
  ++stats_.imageBakes;
  Bitmap bmp = bakeImage(sprite.get(), p);
  Baked b;
  b.sprite = sprite;
  b.hadSprite = sprite != nullptr;
  b.lastUsed = stats_.frames;
  b.width = bmp.width;
  b.height = bmp.height;
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(bmp.width) * bmp.height);
  bool opaque = true;
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const std::uint8_t* q = &bmp.pixels[i * 4];
    opaque = opaque && q[3] == 255;
    argb[i] = (std::uint32_t(q[3]) << 24) | (std::uint32_t(q[0]) << 16) | (std::uint32_t(q[1]) << 8) | q[2];
  }
  b.opaque = opaque;
  // Everything but the corners opaque: that part is copied without blending.
  if (!opaque) b.corner = opaqueCorner(bmp);
  b.bytes = argb.size() * 4;
  if (direct_) {
    b.pixels = std::move(argb);
    if (b.opaque || b.corner > 0) {
      b.runs = rowRuns({b.pixels.data(), b.width, b.width, b.height});
      b.bytes += b.runs.size() * sizeof(RowRun);
    }
  } else {
    b.texture = SDL_CreateTexture(target_.renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, bmp.width,
                                  bmp.height);
    if (!b.texture) return nullptr;
    SDL_UpdateTexture(b.texture, nullptr, argb.data(), bmp.width * 4);
    if (b.corner > 0) {
      // The same pixels without blending, for the opaque part; a texture of its own keeps
      // each one's blend mode fixed (switching it costs the software blitter a re-map).
      b.solid = SDL_CreateTexture(target_.renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, b.width,
                                  b.height);
      if (b.solid) {
        SDL_UpdateTexture(b.solid, nullptr, argb.data(), b.width * 4);
        SDL_SetTextureBlendMode(b.solid, SDL_BLENDMODE_NONE);
        b.bytes += argb.size() * 4;
      } else {
        b.corner = 0;
      }
    }
  }
  bakedBytes_ += b.bytes;
  auto [pos, _] = baked_.emplace(std::move(key), std::move(b));
  return &pos->second;
}

const UiRenderer::Baked* UiRenderer::bakedFor(DrawRecord& r) {
  if (!r.baked) r.baked = bake(r.sprite, r.image.p);
  return r.baked;
}

bool UiRenderer::measure(Graphic& g, float fade, DrawRecord& r) {
  Signature sig;
  SDL_Rect bounds{0, 0, 0, 0};
  sig.add(r.clip.x), sig.add(r.clip.y), sig.add(r.clip.w), sig.add(r.clip.h);
  sig.add(fade);
  if (auto* img = dynamic_cast<Image*>(&g)) {
    r.kind = DrawRecord::Kind::Image;
    r.image = planImage(*img, worldOf(img->rectTransform()), fade, fit_);
    const ImagePlan& ip = r.image;
    if (!ip.draws) return false;
    sig.add('i');
    addPlacement(sig, ip.pl);
    const BakeParams& p = ip.p;
    sig.add(p.width), sig.add(p.height), sig.add(p.sliced), sig.add(p.tiled), sig.add(p.fillCenter);
    sig.add(p.preserveAspect), sig.add(p.borderScale), sig.add(p.radial), sig.add(p.fillOrigin);
    sig.add(p.fillAmount), sig.add(p.clockwise), sig.add(p.tint), sig.add(p.angle), sig.add(p.flipX);
    sig.add(p.keepX), sig.add(p.keepY), sig.add(p.keepW), sig.add(p.keepH);
    sig.add(ip.part.x), sig.add(ip.part.y), sig.add(ip.part.w), sig.add(ip.part.h);
    sig.add(ip.plain), sig.add(ip.plainColour), sig.add(ip.alphaMod);
    r.sprite = img->activeSprite();
    sig.add(static_cast<const void*>(r.sprite.get()));
    sig.add(r.sprite ? r.sprite->version : 0u);
    if (ip.pl.axisAligned)
      bounds = {ip.pl.x + ip.part.x, ip.pl.y + ip.part.y, ip.part.w, ip.part.h};
    else
      bounds = rotatedBounds(ip.pl);
    // Keep the baked look of a graphic that is not redrawn, so it is ready when it is.
    if (!ip.plain) touchBake(&g, r.sprite, p);
  } else if (auto* t = dynamic_cast<Text*>(&g)) {
    r.kind = DrawRecord::Kind::Text;
    TextPlan tp;
    auto caret = carets_.find(t);
    const InputField* field = caret == carets_.end() ? nullptr : caret->second;
    if (!planText(*t, fade, field, &tp)) return false;
    sig.add('t');
    for (const StyledRun& run : tp.req.runs) {
      sig.add(run.text);
      sig.add(run.bold), sig.add(run.italic), sig.add(run.colour), sig.add(run.pixelSize);
    }
    sig.add(tp.req.wrapWidth), sig.add(tp.req.maxHeight), sig.add(tp.req.align), sig.add(tp.req.lineSpacing);
    sig.add(tp.req.angle), sig.add(tp.req.flipX);
    sig.add(tp.entry ? tp.entry->serial : 0u);
    sig.add(tp.dest.x), sig.add(tp.dest.y), sig.add(tp.dest.w), sig.add(tp.dest.h), sig.add(tp.alpha);
    sig.add(tp.caret), sig.add(tp.caretRect.x), sig.add(tp.caretRect.y), sig.add(tp.caretRect.w);
    sig.add(tp.caretRect.h), sig.add(tp.caretColour);
    r.text = tp;
    if (tp.entry) bounds = tp.dest;
    if (tp.caret) {
      if (bounds.w > 0 && bounds.h > 0)
        SDL_UnionRect(&bounds, &tp.caretRect, &bounds);
      else
        bounds = tp.caretRect;
    }
  } else if (auto* l = dynamic_cast<LineRenderer*>(&g)) {
    r.kind = DrawRecord::Kind::Line;
    std::vector<SDL_Vertex>& v = r.vertices;
    if (!planLine(*l, fade, v, r.indices)) return false;
    sig.add('l');
    float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
    for (const SDL_Vertex& q : v) {
      sig.add(q.position.x), sig.add(q.position.y), sig.add(q.color);
      x0 = std::min(x0, q.position.x), x1 = std::max(x1, q.position.x);
      y0 = std::min(y0, q.position.y), y1 = std::max(y1, q.position.y);
    }
    sig.add(r.indices.size());
    bounds = {static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
              static_cast<int>(std::ceil(x1 - x0)) + 3, static_cast<int>(std::ceil(y1 - y0)) + 3};
  } else {
    return false;
  }
  r.signature = sig.value();
  SDL_Rect clipped;
  if (!SDL_IntersectRect(&bounds, &r.clip, &clipped)) return false;
  r.bounds = clipped;
  return true;
}

void UiRenderer::draw(DrawRecord& r, const SDL_Rect& clip) {
  switch (r.kind) {
    case DrawRecord::Kind::Image: drawImage(r, clip); break;
    case DrawRecord::Kind::Text: drawText(r, clip); break;
    case DrawRecord::Kind::Line: drawLine(r, clip); break;
  }
}

void UiRenderer::drawImage(DrawRecord& r, const SDL_Rect& clip) {
  SDL_Renderer* R = target_.renderer();
  const ImagePlan& ip = r.image;
  const Placement& pl = ip.pl;
  const SDL_Rect& part = ip.part;
  const std::uint8_t alphaMod = ip.alphaMod;

  if (ip.plain) {
    const Rgba& c = ip.fillColour;
    SDL_Rect d{pl.x + part.x, pl.y + part.y, part.w, part.h};
    if (direct_) {
      if (c.a == 255)
        fillPixels(frame_, d, clip, c);
      else
        blendFillPixels(frame_, d, clip, c);
      return;
    }
    useSdlClip(clip);
    SDL_SetRenderDrawBlendMode(R, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(R, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(R, &d);
    return;
  }

  const Baked* b = bakedFor(r);
  if (!b) return;
  const PixelImage px{b->pixels.data(), b->width, b->width, b->height};
  if (!pl.axisAligned) {
    SDL_Rect d{static_cast<int>(std::lround(pl.cx - b->width / 2.0f)),
               static_cast<int>(std::lround(pl.cy - b->height / 2.0f)), b->width, b->height};
    if (direct_) {
      blendPixels(frame_, px, {0, 0, b->width, b->height}, d.x, d.y, clip, alphaMod);
      return;
    }
    useSdlClip(clip);
    SDL_SetTextureAlphaMod(b->texture, alphaMod);
    SDL_SetTextureBlendMode(b->texture, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(R, b->texture, nullptr, &d);
    return;
  }
  if (!direct_) useSdlClip(clip);
  // A mostly opaque image: its opaque cross is copied, only the corners are blended.
  if (b->corner > 0 && alphaMod == 255) {
    const int c = b->corner, w = b->width, h = b->height;
    const SDL_Rect solid[3] = {{c, 0, w - 2 * c, h}, {0, c, c, h - 2 * c}, {w - c, c, c, h - 2 * c}};
    const SDL_Rect corners[4] = {{0, 0, c, c}, {w - c, 0, c, c}, {0, h - c, c, c}, {w - c, h - c, c, c}};
    auto copy = [&](bool blend, SDL_Rect s) {
      SDL_Rect q;
      if (!SDL_IntersectRect(&s, &part, &q)) return;  // within the part a straight fill shows
      if (direct_) {
        if (blend)
          blendPixels(frame_, px, q, pl.x + q.x, pl.y + q.y, clip, 255);
        else
          copyPixels(frame_, px, q, pl.x + q.x, pl.y + q.y, clip, b->runs.data());
        return;
      }
      SDL_Rect d{pl.x + q.x, pl.y + q.y, q.w, q.h};
      SDL_RenderCopy(R, blend ? b->texture : b->solid, &q, &d);
    };
    if (!direct_) SDL_SetTextureAlphaMod(b->texture, 255), SDL_SetTextureBlendMode(b->texture, SDL_BLENDMODE_BLEND);
    for (const SDL_Rect& s : solid) copy(false, s);
    for (const SDL_Rect& s : corners) copy(true, s);
    return;
  }
  const bool replace = b->opaque && alphaMod == 255;
  if (direct_) {
    if (replace)
      copyPixels(frame_, px, part, pl.x + part.x, pl.y + part.y, clip, b->runs.data());
    else
      blendPixels(frame_, px, part, pl.x + part.x, pl.y + part.y, clip, alphaMod);
    return;
  }
  SDL_SetTextureAlphaMod(b->texture, alphaMod);
  SDL_SetTextureBlendMode(b->texture, replace ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_Rect d{pl.x + part.x, pl.y + part.y, part.w, part.h};
  SDL_RenderCopy(R, b->texture, &part, &d);
}

void UiRenderer::drawText(DrawRecord& r, const SDL_Rect& clip) {
  SDL_Renderer* R = target_.renderer();
  // Laid out when measured this frame.
  const TextDraw& t = r.text;
  if (const auto* e = t.entry) {
    if (direct_) {
      const PixelImage px{e->pixels.data(), e->inkW, e->inkW, e->inkH};
      blendPixels(frame_, px, {0, 0, e->inkW, e->inkH}, t.dest.x, t.dest.y, clip, t.alpha);
    } else if (e->texture) {
      useSdlClip(clip);
      SDL_SetTextureAlphaMod(e->texture, t.alpha);
      SDL_RenderCopy(R, e->texture, nullptr, &t.dest);
    }
  }
  if (t.caret) {
    if (direct_) {
      blendFillPixels(frame_, t.caretRect, clip, t.caretColour);
      return;
    }
    useSdlClip(clip);
    SDL_SetRenderDrawBlendMode(R, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(R, t.caretColour.r, t.caretColour.g, t.caretColour.b, t.caretColour.a);
    SDL_RenderFillRect(R, &t.caretRect);
  }
}

bool UiRenderer::planText(Text& t, float fade, const InputField* field, TextPlan* out) {
  TextPlan& tp = *out;
  const RectTransform& rt = t.rectTransform();
  Placement pl = place(rt, worldOf(rt), fit_);
  if (pl.w <= 0 || pl.h <= 0) return false;
  const std::vector<TextRun>& runs = t.runs();

  TextRequest& req = tp.req;
  const float pxScale = pl.pxScaleY;
  for (const TextRun& r : runs) {
    Color c = r.color * t.tint;
    req.runs.push_back({r.text, r.bold, r.italic, rgba(c), std::max(1, static_cast<int>(std::lround(r.size * pxScale)))});
  }
  int col = static_cast<int>(t.alignment) % 3, row = static_cast<int>(t.alignment) / 3;
  req.align = col == 0 ? HAlign::Left : col == 1 ? HAlign::Center : HAlign::Right;
  // A pixel of slack so text measured to fit its box exactly is not wrapped.
  if (t.horizontalOverflow == Text::HorizontalWrap::Wrap) req.wrapWidth = pl.w + 1;
  if (t.verticalOverflow == Text::VerticalWrap::Truncate) req.maxHeight = pl.h + 1;
  req.lineSpacing = t.lineSpacing;
  if (!pl.axisAligned) {
    req.angle = static_cast<float>(std::round(pl.angle * 4.0) / 4.0);
    req.flipX = pl.flip == SDL_FLIP_HORIZONTAL;
  }

  int baseSize = std::max(1, static_cast<int>(std::lround(t.fontSize * pxScale)));
  // Drawing straight into the frame needs the text's pixels, not a texture.
  const TextCache::Entry* e = req.runs.empty() ? nullptr : text_.get(direct_ ? nullptr : target_.renderer(), req);
  tp.entry = e;
  int bw = e ? e->width - 2 : 0;  // without the italic slack
  int bh = e ? e->height : 0;
  if (!e && field) {
    int w = 0;
    measureText("", baseSize, false, false, w, bh);
  }
  int bx = col == 0 ? 0 : col == 1 ? (pl.w - bw) / 2 : pl.w - bw;
  int by = row == 0 ? 0 : row == 1 ? (pl.h - bh) / 2 : pl.h - bh;
  tp.alpha = to8(fade);
  if (e) {
    if (pl.axisAligned) {
      tp.dest = {pl.x + bx + e->inkX, pl.y + by + e->inkY, e->inkW, e->inkH};
    } else {
      // The block's centre, placed in the unturned box, turned about the box's centre.
      float ox = bx + e->width / 2.0f - pl.w / 2.0f, oy = by + e->height / 2.0f - pl.h / 2.0f;
      if (req.flipX) ox = -ox;
      double a = req.angle * kPi / 180.0;
      float cx = pl.cx + static_cast<float>(ox * std::cos(a) - oy * std::sin(a));
      float cy = pl.cy + static_cast<float>(ox * std::sin(a) + oy * std::cos(a));
      tp.dest = {static_cast<int>(std::lround(cx - e->turnedW / 2.0f)) + e->inkX,
                 static_cast<int>(std::lround(cy - e->turnedH / 2.0f)) + e->inkY, e->inkW, e->inkH};
    }
  }
  // The caret blinks on game time: shown for the first half of every second.
  if (field && pl.axisAligned && std::fmod(Engine::instance().time(), 1.0) < 0.5) {
    // It sits after the characters before it, on a single line.
    std::string shown = field->displayText();
    int n = std::max(0, field->caretPosition());
    std::size_t cut = 0;
    for (int i = 0; i < n && cut < shown.size(); ++i) {
      ++cut;
      while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) ++cut;
    }
    bool bold = t.fontStyle == FontStyle::Bold || t.fontStyle == FontStyle::BoldAndItalic;
    bool italic = t.fontStyle == FontStyle::Italic || t.fontStyle == FontStyle::BoldAndItalic;
    int pw = 0, lh = 0;
    measureText(shown.substr(0, cut), baseSize, bold, italic, pw, lh);
    if (bh <= 0) bh = lh;
    Color c = t.color * t.tint;
    tp.caret = true;
    tp.caretColour = {to8(c.r), to8(c.g), to8(c.b), to8(c.a * fade)};
    int w = std::max(1, static_cast<int>(std::lround(2 * fit_.scale)));
    tp.caretRect = {pl.x + bx + pw, pl.y + by, w, std::min(lh, std::max(bh, lh))};
  }
  tp.draws = e != nullptr || tp.caret;
  return tp.draws;
}

bool UiRenderer::planLine(LineRenderer& line, float fade, std::vector<SDL_Vertex>& v, std::vector<int>& idx) const {
  std::vector<Vec2> pts = line.worldPoints();
  if (pts.size() < 2) return false;
  if (line.loop) pts.push_back(pts.front());
  Color c = line.color * line.tint;
  c.a *= fade;
  if (c.a <= 0) return false;
  Vec2 lossy = line.useWorldSpace ? Vec2{1, 1} : line.rectTransform().lossyScale();
  float half = std::max(0.5f, line.width * fit_.scale * (std::fabs(lossy.x) + std::fabs(lossy.y)) / 4);
  SDL_Color solid{to8(c.r), to8(c.g), to8(c.b), to8(c.a)};
  SDL_Color clear{solid.r, solid.g, solid.b, 0};
  auto vert = [&](float x, float y, SDL_Color col) {
    v.push_back({{x, y}, col, {0, 0}});
    return static_cast<int>(v.size()) - 1;
  };
  auto quad = [&](int a, int b, int cc, int d) { idx.insert(idx.end(), {a, b, cc, a, cc, d}); };
  // Core width plus a one-pixel feather on each side for a smooth edge.
  float core = std::max(0.0f, half - 0.5f), outer = half + 0.5f;
  std::vector<Vec2> px;
  for (Vec2 p : pts) px.push_back({fit_.offsetX + p.x * fit_.scale, fit_.offsetY + (kReferenceHeight - p.y) * fit_.scale});
  for (std::size_t i = 0; i + 1 < px.size(); ++i) {
    Vec2 a = px[i], b = px[i + 1];
    Vec2 d = b - a;
    float len = d.length();
    if (len < 1e-4f) continue;
    Vec2 n{-d.y / len, d.x / len};
    int a0 = vert(a.x + n.x * outer, a.y + n.y * outer, clear), a1 = vert(a.x + n.x * core, a.y + n.y * core, solid);
    int a2 = vert(a.x - n.x * core, a.y - n.y * core, solid), a3 = vert(a.x - n.x * outer, a.y - n.y * outer, clear);
    int b0 = vert(b.x + n.x * outer, b.y + n.y * outer, clear), b1 = vert(b.x + n.x * core, b.y + n.y * core, solid);
    int b2 = vert(b.x - n.x * core, b.y - n.y * core, solid), b3 = vert(b.x - n.x * outer, b.y - n.y * outer, clear);
    quad(a0, b0, b1, a1);
    if (core > 0) quad(a1, b1, b2, a2);
    quad(a2, b2, b3, a3);
    // Round joins: a small fan at each inner point.
    if (i > 0 && core > 0.75f) {
      int centre = vert(a.x, a.y, solid);
      const int segs = 10;
      int first = -1, prev = -1;
      for (int k = 0; k <= segs; ++k) {
        float ang = 2 * kPi * k / segs;
        int q = vert(a.x + std::cos(ang) * core, a.y + std::sin(ang) * core, solid);
        if (prev >= 0) idx.insert(idx.end(), {centre, prev, q});
        if (first < 0) first = q;
        prev = q;
      }
    }
  }
  return !idx.empty();
}

void UiRenderer::drawLine(DrawRecord& r, const SDL_Rect& clip) {
  if (direct_) {
    blendTriangles(frame_, r.vertices.data(), static_cast<int>(r.vertices.size()), r.indices.data(),
                   static_cast<int>(r.indices.size()), clip);
    return;
  }
  SDL_Renderer* R = target_.renderer();
  useSdlClip(clip);
  SDL_SetRenderDrawBlendMode(R, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(R, nullptr, r.vertices.data(), static_cast<int>(r.vertices.size()), r.indices.data(),
                     static_cast<int>(r.indices.size()));
}

}  // namespace plat::sdl
