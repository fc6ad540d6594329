#pragma once
// Where frames are drawn: a resizable window with its renderer, or, headless, a software
// renderer on a plain surface (no video subsystem needed). Either way the last drawn
// frame can be read back.
#include <optional>
#include <string>

#include "platform/sdl/bitmap.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace plat::sdl {

struct PixelView;

// How the 1920x1080 reference area sits in a target: scaled to fit, centred.
struct ScreenFit {
  float scale = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
};
constexpr float kReferenceWidth = 1920.0f;
constexpr float kReferenceHeight = 1080.0f;
ScreenFit fitReference(int width, int height);

class FrameTarget {
 public:
  FrameTarget() = default;
  ~FrameTarget();
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;

  bool openHeadless(int width, int height);
  bool openWindow(const std::string& title, int width, int height);
  void close();
  bool isOpen() const { return renderer_ != nullptr; }
  bool headless() const { return surface_ != nullptr; }
  bool software() const { return software_; }

  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  // Pixel size of what is drawn (the window's drawable size when windowed).
  int width() const { return width_; }
  int height() const { return height_; }

  // Follows a change of the window's size.
  void refreshSize() { syncSize(); }
  // Starts a frame: follows a window resize, points drawing at the frame and, unless
  // the caller covers it all itself, clears it to black.
  void beginFrame(bool clear = true);
  void clear();
  // Shows the frame (windowed).
  void present();
  // The last drawn frame, or nothing when it cannot be read.
  std::optional<Bitmap> readFrame();
  // True when a frame starts from the pixels of the one before (an offscreen surface or a
  // kept frame texture), so only what changed needs drawing.
  bool keepsFrame() const { return surface_ != nullptr || frame_ != nullptr; }
  // The frame's pixels when they lie in memory this process may write directly (the
  // offscreen frame); false otherwise. Valid until the target is closed or reopened.
  bool pixels(PixelView& out) const;
  // Changes whenever the kept pixels are lost (a new surface or frame texture).
  std::uint64_t generation() const { return generation_; }

 private:
  void syncSize();
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Texture* frame_ = nullptr;  // windowed: the frame is kept here so it can be read back
  bool software_ = false;
  bool videoInit_ = false;
  int width_ = 0;
  int height_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace plat::sdl
