#pragma once
// RGBA bitmaps (straight alpha, 8 bits per channel, rows top to bottom) and their PNG
// form. Sprites, rasterised text and saved frames all pass through this type.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat::sdl {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, RGBA

  Bitmap() = default;
  Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  Rgba pixel(int x, int y) const {
    const std::uint8_t* p = at(x, y);
    return {p[0], p[1], p[2], p[3]};
  }
  void setPixel(int x, int y, Rgba c) {
    std::uint8_t* p = at(x, y);
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
};

// The bitmap turned by degrees (clockwise on screen) about its centre, on a canvas just
// big enough for it, bilinearly sampled; mirrored left to right first when flipX.
Bitmap rotateBitmap(const Bitmap& source, float degrees, bool flipX);

// Largest image accepted from a PNG (a side, and the whole); larger ones are refused
// before anything is allocated.
constexpr int kMaxPngSide = 8192;
constexpr long long kMaxPngPixels = 4096LL * 4096LL;

// PNG bytes of the bitmap; empty on failure.
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);
// Decodes any PNG (palette, grey, 16-bit, interlaced) to RGBA. On a corrupt or oversized
// image returns nothing and, when error is given, a description.
std::optional<Bitmap> decodePng(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
// Writes the bitmap as a PNG file, atomically (temporary file, then rename).
bool writePngFile(const std::filesystem::path& path, const Bitmap& bitmap);
std::optional<Bitmap> readPngFile(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace plat::sdl
