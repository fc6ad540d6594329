/*
 * Opens and sizes the surface that frames are drawn on, shows each frame and reads it back.
 * Headless, a software renderer draws straight into a memory surface; windowed, drawing goes to a
 * target texture, where the renderer supports one, that present() copies to the window. After an
 * open call succeeds, a frame is beginFrame, drawing, then present. The generation counter goes up
 * when the kept pixels are replaced, so that callers know to redraw everything.
 */
#include "platform/sdl/target.h"

#include "platform/sdl/compose.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/log.h"

namespace plat::sdl {

// The smaller of the two ratios wins, so the whole area fits and the rest becomes equal margins. A
// 1280x1024 target gives min(0.667, 0.948) = 0.667, a picture of 1280x720 and an offsetY of 152. A
// size of zero or less yields the defaults.
ScreenFit fitReference(int width, int height) {
  ScreenFit f;
  if (width <= 0 || height <= 0) return f;
  f.scale = std::min(width / kReferenceWidth, height / kReferenceHeight);
  f.offsetX = (width - kReferenceWidth * f.scale) * 0.5f;
  f.offsetY = (height - kReferenceHeight * f.scale) * 0.5f;
  return f;
}

FrameTarget::~FrameTarget() { close(); }

// The order matters: the texture belongs to the renderer, and the renderer draws on the surface or
// window, so owners go last. Cleared pointers make a second call harmless. The generation is not
// reset, so a reopened target does not repeat an earlier value.
void FrameTarget::close() {
  if (frame_) SDL_DestroyTexture(frame_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) SDL_DestroyWindow(window_);
  frame_ = nullptr;
  renderer_ = nullptr;
  surface_ = nullptr;
  window_ = nullptr;
  if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  videoInit_ = false;
  width_ = height_ = 0;
}

bool FrameTarget::openHeadless(int width, int height) {
  close();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    logError("Display size out of range: " + std::to_string(width) + "x" + std::to_string(height));
    return false;
  }
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) {
    logError(std::string("Could not create the offscreen frame: ") + SDL_GetError());
    return false;
  }
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    logError(std::string("Could not create the software renderer: ") + SDL_GetError());
    close();
    return false;
  }
  software_ = true;
  width_ = width;
  height_ = height;
  ++generation_;
  return true;
}

bool FrameTarget::openWindow(const std::string& title, int width, int height) {
  close();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    logError(std::string("Could not start the video subsystem: ") + SDL_GetError());
    return false;
  }
  // Recorded at once so that close() on a later failure gives the subsystem back.
  videoInit_ = true;
  // Landscape: a portrait request is turned on its side.
  if (height > width) std::swap(width, height);
  // Both hints have to come before what they affect: the orientation is read when the window is
  // made, the scale quality when a texture is created.
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    // Fit the window to the desktop, keeping the requested shape.
    float s = std::min({1.0f, mode.w * 0.9f / width, mode.h * 0.9f / height});
    // A 1920x1080 request on a desktop of the same size gets s = 0.9 and becomes 1728x972. The
    // minimums apply to each side separately, so very small results may change shape.
    width = std::max(320, static_cast<int>(width * s));
    height = std::max(180, static_cast<int>(height * s));
  }
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    logError(std::string("Could not open the window: ") + SDL_GetError());
    close();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  software_ = false;
  if (!renderer_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    software_ = true;
  }
  if (!renderer_) {
    logError(std::string("Could not create a renderer: ") + SDL_GetError());
    close();
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_StopTextInput();  // until an input field takes the focus
  syncSize();
  return true;
}

void FrameTarget::syncSize() {
  if (!window_) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (w <= 0 || h <= 0) return;
  // An unchanged size is not enough to stop here: if the texture could be made but is missing,
  // creation is tried again.
  if (w == width_ && h == height_ && (frame_ || !SDL_RenderTargetSupported(renderer_))) return;
  width_ = w;
  height_ = h;
  if (frame_) SDL_DestroyTexture(frame_);
  frame_ = nullptr;
  if (SDL_RenderTargetSupported(renderer_))
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  ++generation_;
}

void FrameTarget::beginFrame(bool clear) {
  if (!renderer_) return;
  syncSize();
  if (frame_) SDL_SetRenderTarget(renderer_, frame_);
  if (clear) this->clear();
}

// Leaves clipping off, blending off and black as the draw colour, so drawing that needs other
// settings has to set them afterwards.
void FrameTarget::clear() {
  if (!renderer_) return;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
}

void FrameTarget::present() {
  if (!renderer_) return;
  if (!window_) {
    SDL_RenderFlush(renderer_);  // the surface holds the whole frame from here on
    return;
  }
  // Leaves the window as the render target, so the next frame has to go through beginFrame to draw
  // into the texture again.
  if (frame_) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
  }
  SDL_RenderPresent(renderer_);
}

bool FrameTarget::pixels(PixelView& out) const {
  if (!surface_ || !renderer_ || SDL_MUSTLOCK(surface_)) return false;
  out = {static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch / 4, surface_->w, surface_->h};
  return true;
}

std::optional<Bitmap> FrameTarget::readFrame() {
  if (!renderer_ || width_ <= 0 || height_ <= 0) return std::nullopt;
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(width_) * height_);
  if (surface_) {
    SDL_LockSurface(surface_);
    for (int y = 0; y < height_; ++y)
      std::memcpy(&argb[static_cast<std::size_t>(y) * width_],
                  static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch, width_ * 4);
    SDL_UnlockSurface(surface_);
  } else {
    if (!frame_) {
      logError("This renderer cannot read back its frames");
      return std::nullopt;
    }
    // The previous target is put back so that a read in the middle of a frame does not redirect
    // the drawing that follows.
    SDL_Texture* before = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, frame_);
    int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(), width_ * 4);
    SDL_SetRenderTarget(renderer_, before);
    if (rc != 0) {
      logError(std::string("Could not read the frame: ") + SDL_GetError());
      return std::nullopt;
    }
  }
  Bitmap bmp(width_, height_);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    std::uint32_t p = argb[i];
    std::uint8_t* d = &bmp.pixels[i * 4];
    d[0] = (p >> 16) & 0xFF;
    d[1] = (p >> 8) & 0xFF;
    d[2] = p & 0xFF;
    d[3] = 255;  // a frame is opaque
  }
  return bmp;
}

}  // namespace plat::sdl
