/*
 * Converts between PNG data and RGBA bitmaps through libpng, in memory, with file wrappers on top.
 * Decoding first reads the size straight from the header bytes, allocates the bitmap and row
 * table, and only then lets libpng fill them; encoding points the rows at the existing pixels and
 * collects the output in a vector. libpng reports errors by a long jump, so buffers belong to the
 * outer functions and the inner ones only clean up libpng's structs and return false.
 */
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/sdl/bitmap.h"

namespace plat::sdl {
namespace {

// State shared with libpng's callbacks. Everything that owns memory lives here, outside
// the frames that longjmp crosses.
struct PngIo {
  const std::uint8_t* in = nullptr;
  std::size_t inSize = 0;
  std::size_t inPos = 0;
  std::vector<std::uint8_t>* out = nullptr;
  char message[256] = {0};
};

// Must not return to libpng: it stores the message, cut to fit the buffer, and jumps to the setjmp
// of the running decode or encode.
void onError(png_structp png, png_const_charp msg) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  if (io) std::snprintf(io->message, sizeof io->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep dst, png_size_t n) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  // inPos never passes inSize, so the subtraction cannot wrap, as inPos + n might.
  if (n > io->inSize - io->inPos) png_error(png, "truncated data");
  std::memcpy(dst, io->in + io->inPos, n);
  io->inPos += n;
}

void writeBytes(png_structp png, png_bytep src, png_size_t n) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  io->out->insert(io->out->end(), src, src + n);
}

void flushBytes(png_structp) {}

// Returns false with io.message set on failure. rows is sized by the caller once the
// header is known, so no allocation happens in this frame after setjmp.
bool decodeInto(PngIo& io, Bitmap& bmp, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning);
  if (!png) {
    std::snprintf(io.message, sizeof io.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(io.message, sizeof io.message, "out of memory");
    return false;
  }
  // Errors raised by libpng from here on land in this branch. png and info are set before setjmp
  // and not changed after it, so they still hold valid values here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &io, readBytes);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  int colorType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds opaque alpha only where neither the colour type nor a tRNS chunk supplies one. A 4-bit
  // grey image thus becomes 8-bit grey, then RGB, then RGBA.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Has to follow the conversions above, so that the row size checked next is the converted one.
  // Rows must be exactly w * 4 bytes, or libpng would write outside the slices set up below.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "unsupported pixel layout");
  // The caller sized the buffers from the header bytes; libpng must agree.
  if (rows.size() != h || w != static_cast<png_uint_32>(bmp.width)) {
    std::snprintf(io.message, sizeof io.message, "image header mismatch");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = bmp.pixels.data() + static_cast<std::size_t>(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool encodeInto(PngIo& io, const Bitmap& bmp, std::vector<png_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &io, writeBytes, flushBytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bmp.width), static_cast<png_uint_32>(bmp.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Reads just the header to learn the size, so buffers are allocated before decoding.
bool peekSize(const std::uint8_t* data, std::size_t size, png_uint_32& w, png_uint_32& h, std::string* error) {
  // 24 bytes cover the 8-byte signature, the chunk's length and type at 4 each, and width and
  // height at 4 each.
  if (size < 24 || png_sig_cmp(data, 0, 8) != 0) {
    if (error) *error = "not a PNG image";
    return false;
  }
  if (std::memcmp(data + 12, "IHDR", 4) != 0) {
    if (error) *error = "missing image header";
    return false;
  }
  // PNG stores numbers with the high byte first: 0, 0, 1, 0 is 256.
  w = (png_uint_32(data[16]) << 24) | (png_uint_32(data[17]) << 16) | (png_uint_32(data[18]) << 8) | data[19];
  h = (png_uint_32(data[20]) << 24) | (png_uint_32(data[21]) << 16) | (png_uint_32(data[22]) << 8) | data[23];
  if (w == 0 || h == 0 || w > static_cast<png_uint_32>(kMaxPngSide) || h > static_cast<png_uint_32>(kMaxPngSide) ||
      static_cast<long long>(w) * h > kMaxPngPixels) {
    if (error) *error = "image size out of range (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    return false;
  }
  return true;
}

}  // namespace

std::optional<Bitmap> decodePng(const std::uint8_t* data, std::size_t size, std::string* error) {
  png_uint_32 w = 0, h = 0;
  if (!data || !peekSize(data, size, w, h, error)) return std::nullopt;
  Bitmap bmp(static_cast<int>(w), static_cast<int>(h));
  std::vector<png_bytep> rows(h, nullptr);
  PngIo io;
  io.in = data;
  io.inSize = size;
  if (!decodeInto(io, bmp, rows)) {
    if (error) *error = io.message[0] ? io.message : "corrupt image";
    return std::nullopt;
  }
  return bmp;
}

std::vector<std::uint8_t> encodePng(const Bitmap& bmp) {
  std::vector<std::uint8_t> out;
  // The row pointers below rely on the pixel buffer matching the stated size. An empty result is
  // how callers learn of failure.
  if (bmp.empty() || bmp.pixels.size() != static_cast<std::size_t>(bmp.width) * bmp.height * 4) return out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(bmp.height));
  // The cast is needed because libpng takes non-const rows; writing only reads them.
  for (int y = 0; y < bmp.height; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(bmp.at(0, y));
  out.reserve(static_cast<std::size_t>(bmp.width) * bmp.height + 1024);
  PngIo io;
  io.out = &out;
  if (!encodeInto(io, bmp, rows)) {
    logError(std::string("PNG encoding failed: ") + io.message);
    // Drops whatever was written before the error, so a partial image is not mistaken for a
    // finished one.
    out.clear();
  }
  return out;
}

bool writePngFile(const std::filesystem::path& path, const Bitmap& bitmap) {
  std::vector<std::uint8_t> bytes = encodePng(bitmap);
  if (bytes.empty()) return false;
  return writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Bitmap> readPngFile(const std::filesystem::path& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot open " + path.string();
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return decodePng(bytes.data(), bytes.size(), error);
}

}  // namespace plat::sdl
