// Drive scripts: parsing and running the steps on the UI driver.
#include <cmath>
#include <filesystem>
#include <ostream>

#include "platform/display.h"
#include "platform/scene.h"
#include "platform/task.h"
#include "platform/ui_driver.h"

namespace plat {

namespace {

using Step = DriveScript::Step;
using Kind = DriveScript::Step::Kind;

// parse() matches a verb against these names exactly, upper and lower case apart, and verbList()
// prints them in this order. A step added here also needs its case in parseArguments() and in
// runStep().
constexpr std::pair<std::string_view, Kind> kVerbs[] = {
    {"frames", Kind::Frames}, {"wait", Kind::Wait},
    {"click", Kind::Click},   {"drag", Kind::Drag},
    {"type", Kind::Type},     {"key", Kind::Key},
    {"png", Kind::Png},       {"dump", Kind::Dump},
    {"expect-scene", Kind::ExpectScene}, {"expect-text", Kind::ExpectText},
    {"expect-log", Kind::ExpectLog},
};

// Longest text quoted back in a message.
constexpr std::size_t kQuoted = 200;

bool blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, not a copy. Only spaces and tabs are cut, so
// parse() takes the carriage return off a line itself.
std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Makes text fit on one line of a message. Quotes and backslashes inside it stay as they are, so
// the result is meant for reading and not for parsing back.
std::string shown(std::string_view s) {
  std::string out = "\"";
  // The limit counts characters of the input, before escapes widen them: a text of 201 shows its
  // first 200 and then "...".
  for (char c : s.substr(0, kQuoted)) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  if (s.size() > kQuoted) out += "...";
  return out + "\"";
}

// Cuts a comment: "#" first on the line, or after a blank outside quotes.
std::string_view withoutComment(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // The character after a backslash is skipped, so an escaped quote does not end the quoted
      // part and expose a later "#" to the cut.
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '#' && (i == 0 || blank(line[i - 1]))) {
      // In "click A#1 # note" the first "#" follows a letter and stays; the second follows a blank
      // and starts the comment. The blank left at the end is trimmed by parse().
      return line.substr(0, i);
    }
  }
  return line;
}

// A "quoted" string at the start of s: its value and what follows it.
struct Quoted {
  std::string value;
  std::string_view rest;
};
// The caller has already seen the opening quote, so reading starts at index 1 without checking
// index 0. The value is an unescaped copy, while rest points into s and lives only as long as that
// text. *why is written only on failure.
std::optional<Quoted> readQuoted(std::string_view s, std::string* why) {
  Quoted q;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      // A backslash as the very last character has nothing to escape; leaving the loop reports the
      // argument as not closed.
      if (i + 1 >= s.size()) break;
      char n = s[++i];
      if (n != '"' && n != '\\') {
        *why = "unknown escape \\" + std::string(1, n) + " in a quoted argument (only \\\" and \\\\)";
        return std::nullopt;
      }
      q.value += n;
    } else if (c == '"') {
      q.rest = s.substr(i + 1);
      return q;
    } else {
      q.value += c;
    }
  }
  *why = "a quoted argument is not closed";
  return std::nullopt;
}

// The whole of s as one argument: quoted (and then nothing may follow) or as written.
std::optional<std::string> wholeArgument(std::string_view s, std::string* why) {
  s = trim(s);
  // Without a leading quote the text is taken literally, inner quotes and backslashes included.
  // Empty input gives an empty string and not a failure, so callers that need a value check for
  // that themselves.
  if (s.empty() || s.front() != '"') return std::string(s);
  auto q = readQuoted(s, why);
  if (!q) return std::nullopt;
  if (!trim(q->rest).empty()) {
    *why = "text follows the closing quote";
    return std::nullopt;
  }
  return q->value;
}

std::optional<double> readNumber(std::string_view s) {
  // strtod() needs a terminated string, which a view does not promise, hence the copy.
  std::string text(trim(s));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Trailing characters as in "12x" leave end short of the terminator. The finite check turns away
  // "inf", "nan" and numbers too large for a double, such as 1e999.
  if (!end || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Splits the last blank-separated word off s.
std::pair<std::string_view, std::string_view> lastWord(std::string_view s) {
  s = trim(s);
  auto cut = s.find_last_of(" \t");
  // A single word comes back as the second half with an empty first half, which is how the drag
  // step notices that its PATH is missing.
  if (cut == std::string_view::npos) return {std::string_view(), s};
  return {trim(s.substr(0, cut)), s.substr(cut + 1)};
}

std::string verbList() {
  std::string out;
  for (auto& [name, kind] : kVerbs) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Fills the step from its arguments; the reason when they do not fit.
std::optional<std::string> parseArguments(Step& st, std::string_view verb, std::string_view args) {
  std::string why;
  args = trim(args);
  auto needs = [&](const char* what) { return std::string(verb) + " needs " + what; };
  switch (st.kind) {
    case Kind::Frames: {
      auto n = readNumber(args);
      // 2.5 fails the floor test, while 1e3 passes as 1000. The upper bound also keeps the later
      // cast to int in runStep() within range.
      if (!n || *n < 0 || *n != std::floor(*n) || *n > 1e7) return needs("a whole number of frames (0 to 10000000)");
      st.amount = *n;
      return std::nullopt;
    }
    case Kind::Wait: {
      auto n = readNumber(args);
      if (!n || *n < 0 || *n > 1e6) return needs("a number of seconds (0 to 1000000)");
      st.amount = *n;
      return std::nullopt;
    }
    case Kind::Click: {
      auto p = wholeArgument(args, &why);
      if (!p) return why;
      // A quoted empty argument gets through wholeArgument() without an error, so emptiness is
      // tested on the value and not on args.
      if (p->empty()) return needs("a PATH");
      st.path = *p;
      return std::nullopt;
    }
    case Kind::Drag: {
      // The numbers are taken off the right end, so a PATH with blanks needs no quotes: "Main
      // Canvas/Bar 10 -5" gives dy "-5", then dx "10", and leaves "Main Canvas/Bar". With just "10
      // 5" nothing is left for the PATH and the step is refused.
      auto [head, dy] = lastWord(args);
      auto [pathText, dx] = lastWord(head);
      auto x = readNumber(dx), y = readNumber(dy);
      if (!x || !y || pathText.empty()) return needs("a PATH and two numbers DX DY");
      auto p = wholeArgument(pathText, &why);
      if (!p) return why;
      if (p->empty()) return needs("a PATH");
      st.path = *p;
      st.delta = {static_cast<float>(*x), static_cast<float>(*y)};
      return std::nullopt;
    }
    case Kind::Type:
    case Kind::ExpectText: {
      std::string_view rest;
      // A quoted PATH settles here where the TEXT begins. An unquoted one can't be split yet,
      // because where it ends depends on the objects that exist when the step runs.
      if (!args.empty() && args.front() == '"') {
        auto q = readQuoted(args, &why);
        if (!q) return why;
        st.path = q->value;
        rest = q->rest;
        // An empty rest is accepted and gives an empty TEXT, so expect-text with a quoted PATH
        // alone asks for an empty widget.
        if (!rest.empty() && !blank(rest.front())) return "a blank must follow the quoted PATH";
      } else {
        if (args.empty()) return needs("a PATH and a TEXT");
        // A non-empty pathAndText is the mark by which splitPathAndText() knows that the split is
        // still to be made; path and text stay empty in that case.
        st.pathAndText = std::string(args);
        return std::nullopt;
      }
      if (st.path.empty()) return needs("a PATH and a TEXT");
      auto t = wholeArgument(rest, &why);
      if (!t) return why;
      st.text = *t;
      return std::nullopt;
    }
    case Kind::Key: {
      auto k = keyFromName(args);
      if (!k) {
        std::string names;
        // The keys are listed by hand for this message alone, so a new key appears in it only once
        // it is added here too.
        for (Key key : {Key::Tab, Key::LeftShift, Key::RightShift, Key::LeftControl, Key::RightControl, Key::Space,
                        Key::Escape, Key::Back, Key::Return, Key::KeypadEnter, Key::Backspace, Key::Delete, Key::Left,
                        Key::Right, Key::Up, Key::Down, Key::Home, Key::End}) {
          if (!names.empty()) names += ", ";
          names += keyName(key);
        }
        return "unknown key " + shown(args) + " (keys: " + names + ")";
      }
      st.key = *k;
      return std::nullopt;
    }
    case Kind::Dump:
      if (!args.empty()) return "dump takes no arguments";
      return std::nullopt;
    case Kind::Png:
    case Kind::ExpectScene:
    case Kind::ExpectLog: {
      auto t = wholeArgument(args, &why);
      if (!t) return why;
      if (t->empty())
        return needs(st.kind == Kind::Png ? "a FILE" : st.kind == Kind::ExpectScene ? "a scene NAME" : "a TEXT");
      st.text = *t;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Walks up the parents starting with g itself, so an object counts as within itself. A null g
// gives false.
bool within(const GameObject* g, const GameObject& target) {
  for (; g; g = g->parent())
    if (g == &target) return true;
  return false;
}

// The object and text of a type or expect-text step.
struct PathAndText {
  GameObject* object = nullptr;
  std::string text;
};
std::optional<std::string> splitPathAndText(const UiDriver& driver, const Step& st, PathAndText& out) {
  if (st.pathAndText.empty()) {
    auto found = driver.resolve(st.path);
    if (!found.object) return found.error;
    out = {found.object, st.text};
    return std::nullopt;
  }
  // Every split at a blank (and the whole, with no text) whose leading part names an object.
  std::string_view all = st.pathAndText;
  std::vector<std::pair<std::string_view, GameObject*>> readings;
  std::string ambiguous;  // the longest leading part that leads to several objects
  // For "Form/Name Field Ann" the leading parts tried are "Form/Name", "Form/Name Field" and the
  // whole. The index i is the end of a part, and i == all.size() stands for the whole.
  for (std::size_t i = 1; i <= all.size(); ++i) {
    if (i < all.size() && !blank(all[i])) continue;
    // In a run of blanks only the first one ends a part; otherwise the same PATH would be tried
    // again with blanks at its end and could count as a second reading.
    if (blank(all[i - 1])) continue;
    std::string_view path = all.substr(0, i);
    auto found = driver.resolve(path);
    if (found.object)
      readings.push_back({path, found.object});
    else if (found.ambiguous)
      ambiguous = found.error;
  }
  if (readings.empty()) {
    // An ambiguous part matters only when no part names a single object, and its message says more
    // than a plain failure to find the whole text.
    if (!ambiguous.empty()) return ambiguous;
    return driver.resolve(all).error + "; nor does any shorter leading part (quote the PATH to say where it ends)";
  }
  // When both "Bar" and "Bar Top" name objects, "Bar Top x" has two meanings. The step fails
  // rather than preferring the longer or the shorter one.
  if (readings.size() > 1) {
    std::string list;
    for (auto& [path, g] : readings) {
      if (!list.empty()) list += " or ";
      list += shown(path);
    }
    return "the PATH can be read as " + list + "; quote it";
  }
  std::string why;
  // What follows the PATH still starts with its blank, which wholeArgument() trims. The TEXT may
  // be quoted to keep blanks at its edges; a badly quoted one is therefore reported when the step
  // runs and not by parse().
  auto text = wholeArgument(all.substr(readings[0].first.size()), &why);
  if (!text) return why;
  out = {readings[0].second, *text};
  return std::nullopt;
}

std::string point(Vec2 p) {
  char buf[64];
  // snprintf() cuts at the buffer's size, so huge coordinates shorten the message instead of
  // overrunning it.
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y));
  return buf;
}

// The object at a step's PATH, checked to be active and to take a press at its centre.
struct Target {
  GameObject* object = nullptr;
  Vec2 centre;
};
// The checks run from the general to the particular, so the message names the first thing in the
// way: no object, inactive, no rect transform, nothing hit, something else hit. The object and
// centre are filled in before the hit test, so callers use them only when no reason comes back.
std::optional<std::string> pressTarget(const UiDriver& driver, const std::string& path, Target& out) {
  auto found = driver.resolve(path);
  if (!found.object) return found.error;
  GameObject& g = *found.object;
  if (!g.activeInHierarchy()) return shown(UiDriver::pathOf(g)) + " is inactive";
  if (!g.getComponent<RectTransform>()) return shown(UiDriver::pathOf(g)) + " has no rect transform to press on";
  out.object = &g;
  out.centre = driver.centreOf(g);
  GameObject* top = driver.topmostAt(out.centre);
  if (!top) return "nothing takes a press at " + point(out.centre) + ", the centre of " + shown(UiDriver::pathOf(g));
  // The press holds when it lands on the object, inside it, or on an object that holds it
  // (a label that takes no hits presses its button).
  if (!within(top, g) && !within(&g, *top))
    return "a press at the centre of " + shown(UiDriver::pathOf(g)) + " " + point(out.centre) + " lands on " +
           shown(UiDriver::pathOf(*top));
  return std::nullopt;
}

// A script's frames run as fast as they can, far ahead of the backend's workers: each
// frame waits for the work already handed to them, so what a script sees does not depend
// on the machine's speed (a request that never completes still never does).
void stepSettled(UiDriver& driver, int frames) {
  for (int i = 0; i < frames; ++i) {
    // The wait stands before the step, so work handed out in one frame is finished when the next
    // begins. Work handed out in the last frame may still be running on return.
    Workers::waitIdle();
    driver.step();
  }
}

std::optional<std::string> runStep(const Step& st, UiDriver& driver, const LogCapture& log, std::ostream& out) {
  switch (st.kind) {
    case Kind::Frames:
      stepSettled(driver, static_cast<int>(st.amount));
      return std::nullopt;
    case Kind::Wait: {
      // Part of a frame counts as a whole one: with a frameTime of 0.02, 0.05 seconds is 2.5
      // frames and runs 3. The small subtraction keeps a quotient that rounding pushed just above
      // a whole number from adding a frame. A wait of 0 runs none.
      double frames = std::ceil(st.amount / driver.frameTime - 1e-9);
      stepSettled(driver, static_cast<int>(std::max(0.0, frames)));
      return std::nullopt;
    }
    case Kind::Click: {
      Target t;
      if (auto why = pressTarget(driver, st.path, t)) return why;
      driver.clickAt(t.centre);
      return std::nullopt;
    }
    case Kind::Drag: {
      Target t;
      if (auto why = pressTarget(driver, st.path, t)) return why;
      // Only the starting point has been checked for a hit; the end may lie anywhere, over another
      // object too.
      driver.drag(t.centre, t.centre + st.delta);
      return std::nullopt;
    }
    case Kind::Type: {
      PathAndText target;
      if (auto why = splitPathAndText(driver, st, target)) return why;
      GameObject& g = *target.object;
      auto* field = g.getComponent<InputField>();
      if (!field) return shown(UiDriver::pathOf(g)) + " has no input field";
      // An unfocused field is clicked through the same check as a click step, so a covered field
      // fails with the name of what covers it. A field that already has the focus skips both the
      // check and the click.
      if (!field->isFocused()) {
        Target t;
        if (auto why = pressTarget(driver, UiDriver::pathOf(g), t)) return why;
        driver.clickAt(t.centre);
        // typeText() receives the text but no field, so the focus has to be confirmed before
        // anything is typed.
        if (!field->isFocused())
          return shown(UiDriver::pathOf(g)) + " did not take the focus" +
                 (field->isInteractable() ? "" : " (it is not interactable)");
      }
      driver.typeText(target.text);
      return std::nullopt;
    }
    case Kind::Key:
      driver.pressKey(st.key);
      return std::nullopt;
    case Kind::Png: {
      if (!displayInstalled()) return std::string("no frame is drawn: the game runs without a display");
      std::filesystem::path file(st.text);
      std::error_code ec;
      // An error while making the folder is not reported here; the result of saveFramePng()
      // decides whether the step holds.
      if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
      if (!saveFramePng(file)) {
        std::string last;
        // Each error entry replaces the one before it, so the last one in the log is quoted as the
        // reason.
        for (const auto& e : log.entries())
          if (e.level == LogLevel::Error) last = e.text;
        return "the frame could not be saved to " + shown(st.text) + (last.empty() ? "" : ": " + last);
      }
      return std::nullopt;
    }
    case Kind::Dump:
      driver.dump(out);
      out.flush();
      return std::nullopt;
    case Kind::ExpectScene: {
      // Any loaded scene of that name satisfies the step, active or not. The list gathered on the
      // way is used only when none matches.
      std::string open;
      for (Scene* s : SceneManager::loadedScenes()) {
        if (s->name() == st.text) return std::nullopt;
        if (!open.empty()) open += ", ";
        open += shown(s->name());
        if (s == SceneManager::activeScene()) open += " (active)";
      }
      return shown(st.text) + " is not open; open scenes: " + (open.empty() ? std::string("none") : open);
    }
    case Kind::ExpectText: {
      PathAndText target;
      if (auto why = splitPathAndText(driver, st, target)) return why;
      GameObject& g = *target.object;
      auto* text = g.getComponent<Text>();
      if (!text) return shown(UiDriver::pathOf(g)) + " has no text widget";
      // The whole text must match, either with its markup or without it: a widget holding
      // "<b>VELMORA</b>" satisfies both that text and a bare VELMORA.
      if (text->text == target.text || text->plainText() == target.text) return std::nullopt;
      return "the text of " + shown(UiDriver::pathOf(g)) + " is " + shown(text->text) + ", not " +
             shown(target.text);
    }
    case Kind::ExpectLog:
      if (log.contains(st.text)) return std::nullopt;
      return "no line logged since the script began contains " + shown(st.text);
  }
  return std::nullopt;
}

}  // namespace

// Stops at the first line that does not fit and returns no script at all, so a mistake near the
// end is found before any step has run.
std::optional<DriveScript> DriveScript::parse(std::string_view text, Failure* failure) {
  DriveScript script;
  int number = 0;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a line break is read too: the view then becomes empty and ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Blank and comment lines are counted as well, so the number in a failure is the one an editor
    // shows.
    ++number;
    // Files with Windows line ends would otherwise carry a carriage return into the last argument,
    // as trim() does not remove it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view body = trim(withoutComment(line));
    if (body.empty()) continue;
    auto cut = body.find_first_of(" \t");
    std::string_view verb = body.substr(0, cut);
    std::string_view args = cut == std::string_view::npos ? std::string_view() : body.substr(cut);
    Step st;
    st.line = number;
    st.source = std::string(body);
    bool known = false;
    for (auto& [name, kind] : kVerbs)
      if (name == verb) {
        st.kind = kind;
        known = true;
      }
    std::optional<std::string> why;
    if (!known)
      why = "unknown step " + shown(verb) + " (steps: " + verbList() + ")";
    else
      why = parseArguments(st, verb, args);
    if (why) {
      if (failure) *failure = {number, st.source, *why};
      return std::nullopt;
    }
    script.steps_.push_back(std::move(st));
  }
  return script;
}

// Looks at the parsed steps alone, so it can be asked before run().
bool DriveScript::savesFrames() const {
  for (const auto& s : steps_)
    if (s.kind == Kind::Png) return true;
  return false;
}

// Runs the steps in order and stops at the first that does not hold, since later ones build on its
// effect. An empty result means that all of them held.
std::optional<DriveScript::Failure> DriveScript::run(UiDriver& driver, const LogCapture& log,
                                                     std::ostream& out) const {
  for (const auto& st : steps_) {
    // Asked before each step and not after, so a game that closes during the last step still
    // counts as a completed script.
    if (Engine::instance().quitRequested()) return Failure{st.line, st.source, "the game was closed before this step"};
    std::optional<std::string> why;
    // A standard exception from a step becomes an ordinary failure, which keeps the line number
    // and source of the step that raised it.
    try {
      why = runStep(st, driver, log, out);
    } catch (const std::exception& ex) {
      why = std::string("the step threw: ") + ex.what();
    }
    if (why) return Failure{st.line, st.source, *why};
  }
  return std::nullopt;
}

}  // namespace plat
