// The frame compositor against SDL's software renderer: every operation, over every
// destination value, gives exactly the pixels SDL gives.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/sdl/compose.h"

using namespace plat::sdl;

namespace {

// Two identical 256x256 frames: one drawn through SDL, one by the compositor.
class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (SDL_Surface*& s : surfaces) {
      // Both surfaces use one 32-bit format, so a pixel can be compared as a single integer, alpha
      // included.
      s = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
      ASSERT_NE(s, nullptr);
    }
    renderer = SDL_CreateSoftwareRenderer(surfaces[0]);
    ASSERT_NE(renderer, nullptr);
  }
  void TearDown() override {
    // Textures belong to the renderer and the renderer draws into the first surface, so they are
    // released in that order. A failed ASSERT in SetUp still leads here, which is why the renderer
    // may be null.
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    if (renderer) SDL_DestroyRenderer(renderer);
    for (SDL_Surface* s : surfaces) SDL_FreeSurface(s);
  }
  std::uint32_t* pixels(int i) { return static_cast<std::uint32_t*>(surfaces[i]->pixels); }
  // The surface's pitch is in bytes; dividing by 4 gives the row stride in pixels.
  PixelView view() { return {pixels(1), surfaces[1]->pitch / 4, kSide, kSide}; }
  // Both frames take the same content.
  void fill(const std::function<std::uint32_t(int, int)>& f) {
    // Writes straight into surface memory without telling the renderer, so no earlier draw may
    // still be queued. The differing() call that ends each round sees to that.
    for (int i = 0; i < 2; ++i)
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels(i)[y * surfaces[i]->pitch / 4 + x] = f(x, y);
  }
  // Pixels where the frames differ, with the first few described.
  int differing(std::string* first = nullptr) {
    // SDL may hold draw calls back in a queue; without the flush the first surface could still
    // lack them when it is read.
    SDL_RenderFlush(renderer);
    int n = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        std::uint32_t a = pixels(0)[y * surfaces[0]->pitch / 4 + x], b = pixels(1)[y * surfaces[1]->pitch / 4 + x];
        if (a == b) continue;
        if (first && n == 0) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "at %d,%d SDL %08x, ours %08x", x, y, a, b);
          *first = buf;
        }
        ++n;
      }
    return n;
  }
  // The texture gets its own copy of px, whose rows must be packed at w * 4 bytes. The fixture
  // destroys it, so callers must not.
  SDL_Texture* texture(const std::vector<std::uint32_t>& px, int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    textures.push_back(t);
    return t;
  }
  static constexpr int kSide = 256;
  SDL_Surface* surfaces[2] = {nullptr, nullptr};
  SDL_Renderer* renderer = nullptr;
  std::vector<SDL_Texture*> textures;
};

// Column x holds destination value x in every channel (alpha its complement), so a row
// meets all 256 values.
std::uint32_t rampOf(int x, int) {
  // Column 200 gives alpha 55 and 200 in each colour channel, 0x37C8C8C8.
  std::uint32_t v = static_cast<std::uint32_t>(x);
  return ((255 - v) << 24) | (v << 16) | (v << 8) | v;
}

TEST_F(ComposeTest, BlendedFillsMatchForEveryAlphaColourAndDestination) {
  const SDL_Rect all{0, 0, kSide, kSide};
  // The frames are refilled for each alpha, since blending over the previous round's result would
  // lose the known destination values.
  for (int a = 0; a < 256; ++a) {
    fill(rampOf);
    // Row y takes colour y (its green and blue differ so channels cannot swap).
    for (int y = 0; y < kSide; ++y) {
      // Row 100 takes red 100, green 155 and blue 50, with the alpha of the current round.
      Rgba c{static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(255 - y), static_cast<std::uint8_t>(y / 2),
             static_cast<std::uint8_t>(a)};
      SDL_Rect line{0, y, kSide, 1};
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
      SDL_RenderFillRect(renderer, &line);
      blendFillPixels(view(), line, all, c);
    }
    std::string where;
    ASSERT_EQ(differing(&where), 0) << "alpha " << a << ": " << where;
  }
}

TEST_F(ComposeTest, BlendedCopiesMatchForEveryPixelAlphaModulationAndDestination) {
  // Source pixel (x, y): alpha y, colour from x, so the texture holds every alpha with a
  // spread of colours.
  std::vector<std::uint32_t> src(kSide * kSide);
  // Pixel (10, 200), for instance, has alpha 200, red 10, green 245 and blue 10 ^ 200 = 194.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      src[y * kSide + x] = (std::uint32_t(y) << 24) | (std::uint32_t(x) << 16) | (std::uint32_t(255 - x) << 8) |
                           std::uint32_t(x ^ y);
  SDL_Texture* t = texture(src, kSide, kSide);
  const PixelImage img{src.data(), kSide, kSide, kSide};
  const SDL_Rect all{0, 0, kSide, kSide};
  for (int mod : {255, 254, 200, 128, 77, 1}) {
    SDL_SetTextureAlphaMod(t, static_cast<Uint8>(mod));
    // Full modulation meets each of the 256 destination values; the others take every fifth, 0 to
    // 255, which is 52 rounds apiece.
    for (int d = 0; d < 256; d += mod == 255 ? 1 : 5) {
      // One flat value for the whole frame. For d = 100 it is alpha 155, red 100, green 700 & 255
      // = 188 and blue 155.
      std::uint32_t dv = (std::uint32_t(255 - d) << 24) | (std::uint32_t(d) << 16) |
                         (std::uint32_t(d * 7 & 255) << 8) | std::uint32_t(255 - d);
      fill([dv](int, int) { return dv; });
      // Null rectangles mean the whole texture onto the whole target; both are 256x256, so no
      // scaling enters the comparison.
      SDL_RenderCopy(renderer, t, nullptr, nullptr);
      blendPixels(view(), img, all, 0, 0, all, static_cast<std::uint8_t>(mod));
      std::string where;
      ASSERT_EQ(differing(&where), 0) << "modulation " << mod << ", destination " << d << ": " << where;
    }
  }
}

TEST_F(ComposeTest, ClippedAndOffsetOperationsTouchOnlyTheirShare) {
  std::vector<std::uint32_t> src(64 * 48);
  // 37 is odd, so the alpha runs through all 256 values before repeating. The colour product wraps
  // in unsigned arithmetic, which scatters neighbouring pixels.
  for (int i = 0; i < 64 * 48; ++i)
    src[i] = (std::uint32_t((i * 37) & 255) << 24) | std::uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
  SDL_Texture* t = texture(src, 64, 48);
  const PixelImage img{src.data(), 64, 64, 48};
  struct Case {
    const char* what;
    SDL_Rect clip;
    SDL_Rect part;  // of the source
    SDL_Rect at;    // destination (its size is the part's)
  };
  // The edge cases need the source start or the size trimmed: at (-20, -30) only 44x18 pixels from
  // source (20, 30) on are visible, and 60x44 at (230, 240) leaves 26x16 inside the frame.
  const Case cases[] = {
      {"inside", {0, 0, 256, 256}, {0, 0, 64, 48}, {40, 50, 64, 48}},
      {"clipped on all sides", {50, 60, 30, 20}, {0, 0, 64, 48}, {40, 50, 64, 48}},
      {"part of the source", {0, 0, 256, 256}, {10, 5, 31, 17}, {100, 100, 31, 17}},
      {"over the frame's top-left", {0, 0, 256, 256}, {0, 0, 64, 48}, {-20, -30, 64, 48}},
      {"over the frame's bottom-right", {0, 0, 256, 256}, {3, 4, 60, 44}, {230, 240, 60, 44}},
      {"clip outside the frame", {-50, -50, 400, 400}, {0, 0, 64, 48}, {200, 220, 64, 48}},
      {"empty clip", {10, 10, 0, 0}, {0, 0, 64, 48}, {0, 0, 64, 48}},
  };
  const Rgba colours[] = {{200, 30, 90, 255}, {10, 220, 140, 100}};
  for (const Case& c : cases) {
    // Operations 0 and 1 are the plain and the blended fill, 2 is the plain copy, 3 the blended
    // copy and 4 the blended copy with alpha modulation 140.
    for (int op = 0; op < 5; ++op) {
      // The shift leaves 24 bits, so the alpha stays 255. The pattern varies from pixel to pixel,
      // so a write outside the expected area is likely to show.
      fill([](int x, int y) { return 0xFF000000u | std::uint32_t(x * 3 + y * 5) * 2654435761u >> 8; });
      SDL_RenderSetClipRect(renderer, &c.clip);
      const bool skipSdl = c.clip.w == 0;  // the renderer skips graphics with nothing left to draw
      if (op < 2) {
        const Rgba col = colours[op];
        SDL_SetRenderDrawBlendMode(renderer, op == 0 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, col.r, col.g, col.b, col.a);
        // With the empty clip the first frame keeps just its fill, while the compositor is still
        // called and must change nothing.
        if (!skipSdl) SDL_RenderFillRect(renderer, &c.at);
        if (op == 0)
          fillPixels(view(), c.at, c.clip, col);
        else
          blendFillPixels(view(), c.at, c.clip, col);
      } else {
        const Uint8 mod = op == 4 ? 140 : 255;
        // Blend mode and modulation stay with the texture, so both are set for each operation;
        // otherwise the plain copy of one case would inherit 140 from the last operation of the
        // case before.
        SDL_SetTextureBlendMode(t, op == 2 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(t, mod);
        if (!skipSdl) SDL_RenderCopy(renderer, t, &c.part, &c.at);
        if (op == 2)
          copyPixels(view(), img, c.part, c.at.x, c.at.y, c.clip);
        else
          blendPixels(view(), img, c.part, c.at.x, c.at.y, c.clip, mod);
      }
      std::string where;
      EXPECT_EQ(differing(&where), 0) << c.what << ", operation " << op << ": " << where;
    }
  }
}

// Geometry as lines are made of: strips of quads whose outer edges fade out, fans, upright
// rectangles of one colour (which the renderer fills as rectangles), and loose triangles
// of every orientation with fractional and off-frame corners, each set under several clips.
TEST_F(ComposeTest, TrianglesMatchTheRenderersGeometry) {
  // A fixed seed repeats the same meshes on each run with the same C library, so a failure can be
  // reproduced.
  std::srand(7);
  auto rnd = [](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); };
  // The casts wrap modulo 256: i = 5 gives red 265 - 256 = 9, green 100, blue 485 - 256 = 229 and
  // alpha 205. Multiples of 3 are opaque.
  auto colour = [](int i) {
    return SDL_Color{static_cast<Uint8>(i * 53), static_cast<Uint8>(255 - i * 31), static_cast<Uint8>(i * 97),
                     static_cast<Uint8>(i % 3 == 0 ? 255 : i * 41)};
  };
  struct Mesh {
    const char* what;
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
  };
  std::vector<Mesh> meshes;
  for (int m = 0; m < 6; ++m) {
    // A strip like a drawn line: core quads solid, edge quads fading to clear; every other
    // mesh has level and upright runs.
    Mesh mesh{"line strip", {}, {}};
    // The clear colour keeps the solid one's red, green and blue, so only alpha changes across the
    // fading edge.
    const SDL_Color solid = colour(m + 1), clear{solid.r, solid.g, solid.b, 0};
    float x = rnd(-20, 60), y = rnd(20, 230);
    for (int s = 0; s < 12; ++s) {
      float nx = x + rnd(5, 30), ny = m % 2 && s % 3 == 0 ? y : y + rnd(-25, 25);
      if (m % 2 && s % 4 == 1) nx = x;  // upright
      const float half = m < 3 ? 2.5f : 1.0f;
      const int base = static_cast<int>(mesh.v.size());
      // Adds eight vertices per segment, a start and an end at each of four heights; with half =
      // 2.5 these are 3.5, 2.5, -2.5 and -3.5. The offset runs along y alone, so an upright
      // segment's vertices share one x and its triangles have no area, a case that must match as
      // well.
      for (float o : {half + 1, half, -half, -half - 1})
        for (auto [px, py] : {std::pair{x, y}, std::pair{nx, ny}}) mesh.v.push_back({{px, py + o}, std::abs(o) > half ? clear : solid, {0, 0}});
      // vertices: a0 b0 a1 b1 a2 b2 a3 b3
      auto quad = [&](int a, int b, int c, int d) { mesh.idx.insert(mesh.idx.end(), {a, b, c, a, c, d}); };
      // Each quad becomes two triangles split along its first-to-third corner. The three calls
      // make one fading edge, the solid core and the other fading edge.
      quad(base + 0, base + 1, base + 3, base + 2);
      quad(base + 2, base + 3, base + 5, base + 4);
      quad(base + 4, base + 5, base + 7, base + 6);
      if (s % 2) {  // a round join
        const int centre = static_cast<int>(mesh.v.size());
        mesh.v.push_back({{x, y}, solid, {0, 0}});
        // Eleven rim points at steps of about a tenth of a turn, so the last nearly meets the
        // first and closes the circle.
        for (int k = 0; k <= 10; ++k) {
          mesh.v.push_back({{x + std::cos(k * 0.6283f) * half, y + std::sin(k * 0.6283f) * half}, solid, {0, 0}});
          // Rim point k sits at centre + k + 1, so this joins it to the one before; the first
          // point has none and is skipped.
          if (k) mesh.idx.insert(mesh.idx.end(), {centre, centre + k, centre + k + 1});
        }
      }
      x = nx, y = ny;
    }
    meshes.push_back(std::move(mesh));
  }
  {
    Mesh mesh{"rectangles", {}, {}};
    for (int r = 0; r < 8; ++r) {
      // Odd rectangles are 0.2 to 3 pixels wide, so some may be thinner than a pixel, and
      // positions near the limits reach over the frame's edge.
      const float x = rnd(-10, 240), y = rnd(-10, 240), w = r % 2 ? rnd(0.2f, 3) : rnd(3, 60), h = rnd(0.3f, 40);
      const SDL_Color c = colour(r + 2);
      const int b = static_cast<int>(mesh.v.size());
      for (auto [px, py] : {std::pair{x, y}, std::pair{x + w, y}, std::pair{x + w, y + h}, std::pair{x, y + h}})
        mesh.v.push_back({{px, py}, c, {0, 0}});
      mesh.idx.insert(mesh.idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    meshes.push_back(std::move(mesh));
  }
  for (int t = 0; t < 4; ++t) {
    Mesh mesh{"loose triangles", {}, {}};
    for (int i = 0; i < 40; ++i) {
      const int b = static_cast<int>(mesh.v.size());
      for (int k = 0; k < 3; ++k)
        mesh.v.push_back({{rnd(-40, 300), rnd(-40, 300)}, colour(i * 3 + k + t), {0, 0}});
      // Odd triangles list their last two corners the other way round (b, b + 2, b + 1), which
      // reverses their winding.
      mesh.idx.insert(mesh.idx.end(), {b, b + 1 + (i % 2), b + 2 - (i % 2)});
    }
    meshes.push_back(std::move(mesh));
  }
  const SDL_Rect clips[] = {{0, 0, kSide, kSide}, {37, 41, 90, 33}, {0, 120, kSide, 32}};
  for (const Mesh& mesh : meshes)
    for (const SDL_Rect& clip : clips) {
      fill([](int x, int y) { return (std::uint32_t((x * 7 + y) & 255) << 24) | std::uint32_t(x * 2654435761u ^ y * 40503u) >> 8; });
      SDL_RenderSetClipRect(renderer, &clip);
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
      // No texture is given, so SDL uses the vertex colours alone and the zero texture coordinates
      // have no effect.
      SDL_RenderGeometry(renderer, nullptr, mesh.v.data(), static_cast<int>(mesh.v.size()), mesh.idx.data(),
                         static_cast<int>(mesh.idx.size()));
      blendTriangles(view(), mesh.v.data(), static_cast<int>(mesh.v.size()), mesh.idx.data(),
                     static_cast<int>(mesh.idx.size()), clip);
      std::string where;
      EXPECT_EQ(differing(&where), 0) << mesh.what << ", clip " << clip.x << "," << clip.y << " " << clip.w << "x"
                                      << clip.h << ": " << where;
    }
}

}  // namespace
