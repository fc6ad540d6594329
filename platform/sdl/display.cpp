/*
 * Connects the toolkit to an SDL window or a headless frame: it turns SDL events into toolkit
 * input, runs the renderer, and offers the public calls for installing, saving, measuring and
 * sprites. installDisplay opens a DisplaySystem, makes it the current one and registers it with
 * the engine beside a DisplayInput; shutdownDisplay takes these steps back. Pointer positions pass
 * from window or touch coordinates to frame pixels and then to reference units before they reach
 * the EventSystem. The public calls that need a display look it up through activeDisplay and cope
 * with its absence.
 */
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/display.h"
#include "platform/log.h"
#include "platform/sdl/display_system.h"
#include "platform/sdl/sprite_gen.h"
#include "platform/ui.h"

namespace plat {
namespace sdl {
namespace {

// Function-local statics are built on first use, so they do not depend on the start-up order of
// other globals. They hold the references that keep the display and its input alive while
// installed.
std::shared_ptr<DisplaySystem>& current() {
  static std::shared_ptr<DisplaySystem> d;
  return d;
}

std::shared_ptr<DisplayInput>& currentInput() {
  static std::shared_ptr<DisplayInput> d;
  return d;
}

}  // namespace

// Borrowed pointer, null when nothing is installed; do not keep it across shutdownDisplay or
// another installDisplay.
DisplaySystem* activeDisplay() { return current().get(); }

// Keys not listed give nothing and handleEvent drops them; printable characters arrive as
// SDL_TEXTINPUT instead.
std::optional<Key> toolkitKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_TAB: return Key::Tab;
    case SDLK_LSHIFT: return Key::LeftShift;
    case SDLK_RSHIFT: return Key::RightShift;
    case SDLK_LCTRL: return Key::LeftControl;
    case SDLK_RCTRL: return Key::RightControl;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: return Key::Return;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_AC_BACK: return Key::Back;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    default: return std::nullopt;
  }
}

DisplaySystem::DisplaySystem() = default;

DisplaySystem::~DisplaySystem() {
  renderer_.reset();  // its textures go before the renderer they belong to
  target_.close();
}

// The renderer is built on the target, so it comes after a successful open. After a failure
// renderer_ stays null, which render and handleEvent check for.
bool DisplaySystem::open(bool headless, int width, int height, const std::string& title) {
  bool ok = headless ? target_.openHeadless(width, height) : target_.openWindow(title, width, height);
  if (!ok) return false;
  renderer_ = std::make_unique<UiRenderer>(target_);
  return true;
}

void DisplaySystem::pumpEvents() {
  if (target_.headless() || !target_.window()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handleEvent(e);
  // Runs once the queue is empty, so a burst of events leads to at most one start or stop of text
  // input.
  followTextInput();
}

void DisplaySystem::followTextInput() {
  // Typed text (and a touch screen's keyboard) only while an input field has the focus.
  bool editing = false;
  if (EventSystem* es = EventSystem::existing())
    if (GameObject* sel = es->currentSelectedGameObject())
      if (auto* f = sel->getComponent<InputField>()) editing = f->isFocused();
  // Comparing with SDL's own state means start and stop are called on a change, not on each pass.
  if (editing != static_cast<bool>(SDL_IsTextInputActive())) {
    if (editing)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }
}

void DisplaySystem::render() {
  if (renderer_) renderer_->drawFrame();
}

void DisplaySystem::pointerAt(float wx, float wy, int phase, int pointerId) {
  // Window coordinates -> frame pixels (they differ on high-density screens) -> reference.
  float sx = 1, sy = 1;
  // Example: an 800x600 window with a 1600x1200 frame has a scale of 2, so a click at (100, 50) is
  // frame pixel (200, 100). Without a window, or with one reported as empty, the scale stays 1 and
  // nothing is divided by zero.
  if (SDL_Window* w = target_.window()) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    if (ww > 0 && wh > 0) {
      sx = static_cast<float>(target_.width()) / ww;
      sy = static_cast<float>(target_.height()) / wh;
    }
  }
  float rx = 0, ry = 0;
  UiRenderer::pixelToReference(fitReference(target_.width(), target_.height()), wx * sx, wy * sy, rx, ry);
  EventSystem::current().injectPointer(static_cast<PointerPhase>(phase), {rx, ry}, pointerId);
}

void DisplaySystem::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      Engine::instance().requestQuit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        Engine::instance().requestQuit();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        // The target learns its new size before the renderer adapts the canvas scale.
        target_.refreshSize();
        if (renderer_) renderer_->applyCanvasScale();
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches arrive as finger events; their mouse copies are ignored.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      pointerAt(static_cast<float>(e.button.x), static_cast<float>(e.button.y),
                static_cast<int>(e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up), 0);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      pointerAt(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), static_cast<int>(PointerPhase::Move), 0);
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // SDL reports a flipped wheel with reversed signs; turning them back gives the same scroll
      // direction for both settings. The event is placed at the last known pointer position.
      float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      EventSystem& es = EventSystem::current();
      es.injectScroll(es.lastPointerPosition(), {e.wheel.preciseX * dir, e.wheel.preciseY * dir});
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      std::int64_t id = static_cast<std::int64_t>(e.tfinger.fingerId);
      auto it = fingers_.find(id);
      if (it == fingers_.end()) {
        // A move or release from a finger whose press was not seen is ignored.
        if (e.type != SDL_FINGERDOWN) break;
        int next = 1;
        // The mouse uses pointer 0, so fingers count from 1. A new finger gets one more than the
        // highest number in use: with 1 and 2 down it is 3, and still 3 after finger 1 lifts.
        // Numbering restarts at 1 once no finger is down.
        for (auto& [_, p] : fingers_) next = std::max(next, p + 1);
        it = fingers_.emplace(id, next).first;
      }
      int pointerId = it->second;
      PointerPhase phase = e.type == SDL_FINGERDOWN   ? PointerPhase::Down
                           : e.type == SDL_FINGERUP   ? PointerPhase::Up
                                                      : PointerPhase::Move;
      // The pointer number was copied out beforehand, since erasing invalidates the iterator.
      if (e.type == SDL_FINGERUP) fingers_.erase(it);
      // Finger positions are fractions of the window.
      float px = e.tfinger.x * target_.width(), py = e.tfinger.y * target_.height();
      float rx = 0, ry = 0;
      UiRenderer::pixelToReference(fitReference(target_.width(), target_.height()), px, py, rx, ry);
      EventSystem::current().injectPointer(phase, {rx, ry}, pointerId);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // SDL's automatic repeats are key-down events too, so a held key is injected repeatedly.
      if (auto k = toolkitKey(e.key.keysym.sym)) EventSystem::current().injectKey(*k, e.type == SDL_KEYDOWN);
      break;
    case SDL_TEXTINPUT:
      EventSystem::current().injectText(e.text.text);
      break;
    default:
      break;
  }
}

}  // namespace sdl

// ---- public entry points ---------------------------------------------------------------

bool installDisplay(const DisplayOptions& options) {
  // The old display goes first, so if opening the new one fails there is no display at all.
  // Nothing is registered until open has succeeded.
  shutdownDisplay();
  auto d = std::make_shared<sdl::DisplaySystem>();
  if (!d->open(options.headless, options.width, options.height, options.title)) return false;
  sdl::current() = d;
  sdl::currentInput() = std::make_shared<sdl::DisplayInput>(d.get());
  Engine::instance().addSystem(d);
  Engine::instance().addSystem(sdl::currentInput());
  installDefaultSprites();
  Text::setMeasurer([](std::string_view text, float size, bool bold, bool italic) {
    int w = 0, h = 0;
    // Fonts are measured at whole pixel sizes of at least 1 and the result is scaled back. Size
    // 12.4 is measured at 12 with k = 12.4 / 12, so a width of 60 becomes 62; size 0.3 is measured
    // at 1 with k = 0.3.
    int px = std::max(1, static_cast<int>(std::lround(size)));
    sdl::measureText(text, px, bold, italic, w, h);
    // Sizes are in reference units: the font size's own pixels, scaled back.
    float k = size / px;
    return Vec2{w * k, h * k};
  });
  return true;
}

void shutdownDisplay() {
  // A reference to the static itself, so the reset below also clears what activeDisplay returns.
  // The engine lets go of both systems while these pointers still keep them alive, and the input,
  // which was built with a raw pointer to the display, is released before it. Calling this with
  // nothing installed does nothing.
  auto& d = sdl::current();
  if (!d) return;
  Engine::instance().removeSystem(d.get());
  if (auto& in = sdl::currentInput()) Engine::instance().removeSystem(in.get());
  sdl::currentInput().reset();
  Text::setMeasurer(nullptr);
  d.reset();
  sdl::closeFonts();
}

bool displayInstalled() { return sdl::current() != nullptr; }

bool saveFramePng(const std::filesystem::path& path) {
  sdl::DisplaySystem* d = sdl::activeDisplay();
  // A missing display and one that has not drawn yet share this message.
  if (!d || d->renderer().stats().frames == 0) {
    logError("Cannot save a frame to " + path.string() + ": no frame has been drawn");
    return false;
  }
  auto frame = d->target().readFrame();
  if (!frame) return false;
  return sdl::writePngFile(path, *frame);
}

DisplayStats displayStats() {
  DisplayStats s;
  sdl::DisplaySystem* d = sdl::activeDisplay();
  if (!d) return s;
  const sdl::RenderStats& r = d->renderer().stats();
  s.framesDrawn = r.frames;
  s.imageBakes = r.imageBakes;
  s.graphicsDrawn = r.graphicsDrawn;
  s.graphicsRedrawn = r.graphicsRedrawn;
  s.pixelsRedrawn = r.pixelsRedrawn;
  s.partialFrames = r.partialFrames;
  s.textRasterisations = d->renderer().textCache().rasterisations();
  s.textCacheEntries = d->renderer().textCache().size();
  s.width = d->target().width();
  s.height = d->target().height();
  // Worked out from the present size, so it can differ from the scale of the last drawn frame if a
  // resize came in between.
  s.scale = sdl::fitReference(s.width, s.height).scale;
  return s;
}

void setPartialRedraw(bool on) {
  // Without a display the setting is dropped, not remembered for the next one.
  if (sdl::DisplaySystem* d = sdl::activeDisplay()) d->renderer().setPartialRedraw(on);
}

void installDefaultSprites() {
  // The generator builds a sprite from its name. An empty name gives null without a warning, while
  // an unknown one is logged and gets the fallback bitmap, so the caller still has something to
  // draw.
  SpriteRegistry::instance().setGenerator([](std::string_view name) -> std::shared_ptr<Sprite> {
    if (name.empty()) return nullptr;
    std::optional<sdl::GeneratedSprite> g = sdl::generateSprite(name);
    if (!g) {
      logWarning("Sprite \"" + std::string(name) + "\" is not one of the built-in sprites; it is drawn as a plain panel");
      g = sdl::fallbackSprite();
    }
    auto s = std::make_shared<Sprite>();
    s->name = std::string(name);
    s->width = g->bitmap.width;
    s->height = g->bitmap.height;
    s->pixels = std::move(g->bitmap.pixels);
    s->border = {g->border[0], g->border[1], g->border[2], g->border[3]};
    return s;
  });
}

std::shared_ptr<Sprite> loadSpritePng(std::string_view name, const std::vector<std::uint8_t>& bytes,
                                      const std::array<int, 4>& border) {
  if (name.empty()) {
    logError("A sprite without a name cannot be registered");
    return nullptr;
  }
  std::string error;
  auto bmp = sdl::decodePng(bytes.data(), bytes.size(), &error);
  if (!bmp) {
    logError("Sprite \"" + std::string(name) + "\" could not be read: " + error);
    return nullptr;
  }
  auto s = std::make_shared<Sprite>();
  s->name = std::string(name);
  s->width = bmp->width;
  s->height = bmp->height;
  s->pixels = std::move(bmp->pixels);
  // Borders that do not fit the image are reduced so the slices stay inside it.
  int l = std::clamp(border[0], 0, s->width), r = std::clamp(border[2], 0, s->width - l);
  int b = std::clamp(border[1], 0, s->height), t = std::clamp(border[3], 0, s->height - b);
  s->border = {l, b, r, t};
  // The registry receives the same sprite object that the caller gets back, and it does so after
  // the borders have been limited.
  SpriteRegistry::instance().addOverride(s);
  return s;
}

}  // namespace plat
