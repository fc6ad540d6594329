#pragma once
// Drives the UI from tests and scripts: finds widgets by object path, clicks, drags and
// types through the real event system (so raycasts, blocking groups and interactable
// flags apply), and steps frames through the engine. DriveScript runs the same steps from
// a plain-text script (the app's --drive).
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace plat {

class UiDriver {
 public:
  // Installs the event, tween and animator systems when missing.
  UiDriver();
  static void installSystems();

  double frameTime = 1.0 / 60.0;
  // Called after every frame the driver steps (pacing, letting workers run).
  std::function<void()> afterFrame;

  // Object paths. "Main Canvas/Panel/Button": the first name is a root object of an open
  // scene (or of the kept objects), the rest names children below it. When no root has
  // that name, the first name may be any object's, as long as the whole path then leads
  // to exactly one object ("Play Button", "Play Button/Text"). Among siblings of the same
  // name, "Row[2]" is the third (counted from 0) unless an object is named "Row[2]".
  // Inactive objects count, destroyed ones do not. A path that leads to several objects
  // finds none.
  struct Lookup {
    GameObject* object = nullptr;
    std::string error;  // why nothing was found: absent (with what is there) or ambiguous
    bool ambiguous = false;  // the path leads to several objects
  };
  Lookup resolve(std::string_view path) const;
  // resolve().object: nullptr when absent or ambiguous.
  GameObject* find(std::string_view path) const;
  // As find, but throws std::runtime_error with resolve's error when nothing is found.
  GameObject& require(std::string_view path) const;
  // The path that finds this object (with [k] where same-named siblings need it).
  static std::string pathOf(const GameObject& go);
  // Every object of the open scenes and the kept objects, one line each in hierarchy
  // order, tab-separated: path, active=0|1 (in the hierarchy), interactable=0|1 (takes
  // pointer input now), the rectangle "x,y,w,h" in reference units ("-" without a rect
  // transform) and, when the object has a text widget, its text (tabs, line breaks and
  // backslashes written as \t, \n, \r and \\).
  void dump(std::ostream& out) const;
  // Whether the object takes pointer input now (the dump's interactable column).
  static bool takesInput(const GameObject& go);
  // The topmost raycast target at a point after a layout pass (nullptr: none).
  GameObject* topmostAt(Vec2 position) const;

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

// Key by its name ("Return", "Escape", "Tab", ...; case does not matter).
std::optional<Key> keyFromName(std::string_view name);
std::string_view keyName(Key key);

// A plain-text script of UI steps, one a line; "#" starts a comment, blank lines are
// skipped. Steps:
//   frames N            step N frames
//   wait SECONDS        step frames for that much game time (at normal speed)
//   click PATH          press and release on the object's centre
//   drag PATH DX DY     press on the centre, move by DX, DY reference units, release
//   type PATH TEXT      focus the input field and type TEXT
//   key NAME            press and release a key
//   png FILE            save the last drawn frame as PNG
//   dump                print the objects (UiDriver::dump)
//   expect-scene NAME   NAME is an open scene
//   expect-text PATH TEXT   the object's text is TEXT (as written, or without markup)
//   expect-log TEXT     a line logged since the script began contains TEXT
// A PATH or TEXT runs to the end of the line. In "type" and "expect-text" the PATH may be
// "quoted"; unquoted, it is the leading part of the arguments, ending at a blank, that
// names an object (the step fails when none or several do), and the rest is the TEXT. A
// "quoted" argument may use \" and \\. A "#" first on a line or after a blank (outside
// quotes) starts a comment.
class DriveScript {
 public:
  struct Step {
    enum class Kind { Frames, Wait, Click, Drag, Type, Key, Png, Dump, ExpectScene, ExpectText, ExpectLog };
    Kind kind = Kind::Frames;
    int line = 0;         // 1-based line of the script
    std::string source;   // the line as written, without its comment
    std::string path;     // click, drag, type, expect-text
    // type and expect-text with an unquoted PATH: PATH and TEXT together, split when run.
    std::string pathAndText;
    std::string text;     // type, expect-text, expect-log; the file of png; the scene
    double amount = 0;    // frames, seconds
    Vec2 delta;           // drag
    Key key = Key::Unknown;
  };
  struct Failure {
    int line = 0;
    std::string step;  // the step as written
    std::string why;
  };

  // The script's steps, or nullopt with the first malformed line in failure.
  static std::optional<DriveScript> parse(std::string_view text, Failure* failure);
  const std::vector<Step>& steps() const { return steps_; }
  bool savesFrames() const;

  // Runs the steps in order and stops at the first that does not hold. log is what has
  // been logged since the script began; dump prints to out. Stops too when the engine is
  // asked to quit (the window was closed).
  std::optional<Failure> run(UiDriver& driver, const LogCapture& log, std::ostream& out) const;

 private:
  std::vector<Step> steps_;
};

}  // namespace plat
