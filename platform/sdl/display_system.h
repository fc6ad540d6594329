#pragma once
// The engine system behind platform/display.h: owns the frame target and the renderer,
// draws in the render phase and turns SDL events into the event system's input.
#include <SDL_events.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/engine.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/target.h"

namespace plat {
enum class Key;
}

namespace plat::sdl {

class DisplaySystem : public EngineSystem {
 public:
  DisplaySystem();
  ~DisplaySystem() override;

  bool open(bool headless, int width, int height, const std::string& title);

  void render() override;
  // After everything else, so the frame shows the finished state.
  int order() const override { return 1000; }

  // Reads the window's pending events (windowed only).
  void pumpEvents();
  // One SDL event: quit, window size, pointer, touch, keys and text.
  void handleEvent(const SDL_Event& e);

  FrameTarget& target() { return target_; }
  UiRenderer& renderer() { return *renderer_; }

 private:
  void pointerAt(float windowX, float windowY, int phase, int pointerId);
  void followTextInput();
  FrameTarget target_;
  std::unique_ptr<UiRenderer> renderer_;
  std::map<std::int64_t, int> fingers_;  // finger id -> pointer id
};

// Reads the window's events first in the input phase, before the event system handles
// them in the same frame.
class DisplayInput : public EngineSystem {
 public:
  explicit DisplayInput(DisplaySystem* display) : display_(display) {}
  void input() override { display_->pumpEvents(); }
  int order() const override { return -1000; }

 private:
  DisplaySystem* display_;
};

// The installed display, or nullptr.
DisplaySystem* activeDisplay();

// The toolkit's key for an SDL key, if it has one.
std::optional<Key> toolkitKey(SDL_Keycode key);

}  // namespace plat::sdl
