#pragma once
// Drives the UI from tests: finds widgets by object path, clicks, drags and types through
// the real event system (so raycasts, blocking groups and interactable flags apply), and
// steps frames through the engine.
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/ui.h"

namespace plat {

class UiDriver {
 public:
  // Installs the event, tween and animator systems when missing.
  UiDriver();
  static void installSystems();

  double frameTime = 1.0 / 60.0;

  // "Main Canvas/Panel/Button": the first name is a root of a loaded scene (or of the
  // kept objects), the rest a path below it; inactive objects count. nullptr when absent.
  GameObject* find(std::string_view path) const;
  // As find, but throws std::runtime_error naming the path when absent.
  GameObject& require(std::string_view path) const;

  // World (reference) centre of the object's rectangle.
  Vec2 centreOf(const GameObject& go) const;
  // Presses and releases at the object's centre (one frame each). Returns whether the
  // topmost raycast target there is the object or one of its children.
  bool click(std::string_view path);
  bool click(const GameObject& go);
  void clickAt(Vec2 position);
  // Press at from, move to to in `frames` equal steps (one frame each), release.
  void drag(Vec2 from, Vec2 to, int frames = 5);
  void dragBy(std::string_view path, Vec2 delta, int frames = 5);
  void scroll(Vec2 position, Vec2 delta);
  // Clicks the field (focusing it) and types the text; one frame.
  void type(std::string_view path, std::string_view utf8);
  void typeText(std::string_view utf8);
  // Key down in one frame, up in the next.
  void pressKey(Key k);
  void keyDown(Key k);
  void keyUp(Key k);
  void step(int frames = 1);

  // What is shown.
  std::string text(std::string_view path) const;        // the Text's text ("" if none)
  float fillAmount(std::string_view path) const;        // the Image's clamped fill (0 if none)
  std::string spriteName(std::string_view path) const;  // the Image's drawn sprite's name
  Color color(std::string_view path) const;             // the graphic's colour as drawn
  // Active in the hierarchy and effective alpha > 0 (through canvas groups).
  bool isVisible(std::string_view path) const;
};

}  // namespace plat
