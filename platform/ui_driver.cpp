// The test driver for the UI.
#include "platform/ui_driver.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "platform/animator.h"
#include "platform/scene.h"
#include "platform/tween.h"

namespace plat {

// Finds UI objects by path, feeds them input through the event system, and reads back what is
// shown. Lookups go through resolve(), which matches the first name among the roots, or failing
// that anywhere, and then follows the rest downwards. Input methods inject an event into the
// current event system and step the engine so that a frame can handle it. Methods that hit-test or
// dump run a layout pass first. pathOf() numbers same-named siblings the way resolve() counts
// them, so both must change together. A table at the end converts between keys and names.
UiDriver::UiDriver() { installSystems(); }

void UiDriver::installSystems() {
  EventSystem::install();
  TweenSystem::current();
  AnimatorSystem::current();
}

namespace {

bool live(const GameObject* g) { return g && !g->destroyed(); }

// Destroyed roots are left out here and destroyed children in childrenOf(), so they do not shift
// the [k] numbering.
std::vector<GameObject*> rootObjects() {
  std::vector<GameObject*> out;
  for (Scene* s : SceneManager::allScenes())
    for (auto& r : s->roots())
      if (live(r.get())) out.push_back(r.get());
  return out;
}

std::vector<GameObject*> childrenOf(const GameObject& g) {
  std::vector<GameObject*> out;
  out.reserve(g.childCount());
  for (std::size_t i = 0; i < g.childCount(); ++i)
    if (live(g.child(i))) out.push_back(g.child(i));
  return out;
}

// The siblings an object is counted among: its parent's children, or every root.
std::vector<GameObject*> siblingGroup(const GameObject& g) {
  return g.parent() ? childrenOf(*g.parent()) : rootObjects();
}

// "Row[2]" -> ("Row", 2).
std::optional<std::pair<std::string_view, std::size_t>> indexedName(std::string_view part) {
  // The shortest indexed form has four characters, as in "A[0]".
  if (part.size() < 4 || part.back() != ']') return std::nullopt;
  auto open = part.rfind('[');
  // Refuses an empty name and empty brackets: in "Row[]" open is 3, and 5 > 4.
  if (open == std::string_view::npos || open == 0 || open + 2 > part.size() - 1) return std::nullopt;
  std::size_t k = 0;
  for (std::size_t i = open + 1; i + 1 < part.size(); ++i) {
    char c = part[i];
    // Checking k before it is multiplied keeps it at 1000009 or below, so a long run of digits
    // cannot overflow.
    if (c < '0' || c > '9' || k > 100000) return std::nullopt;
    k = k * 10 + static_cast<std::size_t>(c - '0');
  }
  return std::make_pair(part.substr(0, open), k);
}

// The objects of one sibling group that a path part names.
void matchPart(const std::vector<GameObject*>& group, std::string_view part, std::vector<GameObject*>& out) {
  // out may already hold matches from other groups, so growth is measured from here. A literal
  // name wins; the index is read when no literal match exists.
  std::size_t before = out.size();
  for (GameObject* g : group)
    if (g->name() == part) out.push_back(g);
  if (out.size() > before) return;
  if (auto ix = indexedName(part)) {
    std::size_t k = 0;
    for (GameObject* g : group)
      if (g->name() == ix->first && k++ == ix->second) {
        out.push_back(g);
        return;
      }
  }
}

// Empty parts are kept so that resolve() can reject them: "A//B" gives "A", "" and "B". The views
// point into path, which must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (true) {
    auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return parts;
}

std::string quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Up to a few names, quoted.
std::string nameList(const std::vector<GameObject*>& objs) {
  constexpr std::size_t kShown = 10;
  std::string out;
  for (std::size_t i = 0; i < objs.size() && i < kShown; ++i) {
    if (i) out += ", ";
    out += quote(objs[i]->name());
  }
  if (objs.size() > kShown) out += ", ... (" + std::to_string(objs.size()) + " in all)";
  return out;
}

std::string pathList(const std::vector<GameObject*>& objs) {
  constexpr std::size_t kShown = 5;
  std::string out;
  for (std::size_t i = 0; i < objs.size() && i < kShown; ++i) {
    if (i) out += ", ";
    out += quote(UiDriver::pathOf(*objs[i]));
  }
  if (objs.size() > kShown) out += ", ...";
  return out;
}

// Follows parts[from..] below each start. On a dead end, says where it stopped.
std::vector<GameObject*> walk(std::vector<GameObject*> current, const std::vector<std::string_view>& parts,
                              std::size_t from, std::string* deadEnd) {
  // The candidates move down one level together. Those without a match drop out silently as long
  // as another one continues.
  for (std::size_t i = from; i < parts.size() && !current.empty(); ++i) {
    std::vector<GameObject*> next;
    for (GameObject* g : current) matchPart(childrenOf(*g), parts[i], next);
    if (next.empty() && deadEnd) {
      if (current.size() == 1) {
        auto kids = childrenOf(*current[0]);
        *deadEnd = quote(UiDriver::pathOf(*current[0])) + " has no child " + quote(parts[i]) +
                   (kids.empty() ? " (it has no children)" : " (its children: " + nameList(kids) + ")");
      } else {
        *deadEnd = "none of the " + std::to_string(current.size()) + " objects at " + pathList(current) +
                   " has a child " + quote(parts[i]);
      }
    }
    current = std::move(next);
  }
  return current;
}

// Searches below g and does not test g itself. An index applies within each sibling group, so
// "Row[1]" can match under several parents.
void collectNamed(GameObject& g, std::string_view part, std::vector<GameObject*>& out) {
  auto kids = childrenOf(g);
  matchPart(kids, part, out);
  for (GameObject* k : kids) collectNamed(*k, part, out);
}

}  // namespace

UiDriver::Lookup UiDriver::resolve(std::string_view path) const {
  Lookup r;
  if (path.empty()) {
    r.error = "the path is empty";
    return r;
  }
  auto parts = splitPath(path);
  for (auto p : parts)
    if (p.empty()) {
      r.error = "the path " + quote(path) + " has an empty name (a leading, trailing or doubled \"/\")";
      return r;
    }
  auto roots = rootObjects();
  std::vector<GameObject*> starts;
  matchPart(roots, parts[0], starts);
  bool fromRoot = !starts.empty();
  // A matching root settles the choice: if the rest of the path then fails below it, deeper
  // objects of the same name are not tried.
  if (!fromRoot) {
    // Any object of that name, wherever it is.
    for (GameObject* root : roots) collectNamed(*root, parts[0], starts);
    if (starts.empty()) {
      r.error = "no object at " + quote(path) + ": no root object and no object anywhere is named " +
                quote(parts[0]) + " (root objects: " + (roots.empty() ? std::string("none") : nameList(roots)) + ")";
      return r;
    }
  }
  std::string deadEnd;
  // Part 0 is already matched, so the walk starts at 1; a path of one name returns the starts
  // unchanged.
  auto found = walk(std::move(starts), parts, 1, &deadEnd);
  if (found.size() == 1) {
    r.object = found[0];
  } else if (found.empty()) {
    r.error = "no object at " + quote(path) + ": " + deadEnd;
  } else {
    // object stays null here, so find() returns nullptr and require() throws with this text.
    r.error = quote(path) + " leads to " + std::to_string(found.size()) + " objects: " + pathList(found);
    r.ambiguous = true;
  }
  return r;
}

GameObject* UiDriver::find(std::string_view path) const { return resolve(path).object; }

GameObject& UiDriver::require(std::string_view path) const {
  Lookup r = resolve(path);
  if (!r.object) throw std::runtime_error(r.error);
  return *r.object;
}

namespace {
// The part of a path that names g among its siblings.
std::string pathPart(const GameObject& g, const std::vector<GameObject*>& group) {
  // The index counts same-named siblings before g, and is written when there is more than one. The
  // second of three "Row" objects becomes "Row[1]", a lone one stays "Row".
  std::size_t same = 0, index = 0;
  for (GameObject* s : group) {
    if (s->name() != g.name()) continue;
    if (s == &g) index = same;
    ++same;
  }
  return same > 1 ? g.name() + "[" + std::to_string(index) + "]" : g.name();
}
}  // namespace

// The chain is gathered from the object upwards and then read backwards, so the root comes first.
std::string UiDriver::pathOf(const GameObject& go) {
  std::vector<const GameObject*> chain;
  for (const GameObject* g = &go; g; g = g->parent()) chain.push_back(g);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += pathPart(**it, siblingGroup(**it));
  }
  return out;
}

bool UiDriver::takesInput(const GameObject& go) {
  if (go.destroyed() || !go.activeInHierarchy()) return false;
  for (auto& c : go.components()) {
    if (c->destroyed() || !c->enabled()) continue;
    if (auto* sel = dynamic_cast<const Selectable*>(c.get())) {
      if (sel->isInteractable()) return true;
      // A selectable that is not interactable is not tested as a plain handler, but the object's
      // other components still can qualify it.
      continue;
    }
    const Component* p = c.get();
    bool handler = dynamic_cast<const PointerDownHandler*>(p) || dynamic_cast<const PointerUpHandler*>(p) ||
                   dynamic_cast<const PointerClickHandler*>(p) || dynamic_cast<const BeginDragHandler*>(p) ||
                   dynamic_cast<const DragHandler*>(p) || dynamic_cast<const EndDragHandler*>(p) ||
                   dynamic_cast<const ScrollHandler*>(p);
    // Plain handlers are not asked about interactability themselves, so the group flags are
    // checked here.
    if (handler && groupsAllowInteraction(go) && groupsAllowRaycast(go)) return true;
  }
  return false;
}

namespace {

std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
  std::string s = buf;
  // Whole numbers lose their decimal: 12.04 prints as "12.0" and becomes "12". A tiny negative
  // such as -0.04 ends as "-0", which the next step turns into "0".
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

// Keeps a dump entry on one line with its tabs as separators. Backslashes are doubled so that a
// written \n differs from a real line break.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// The path is extended on the way down, which avoids climbing to the root for each object as
// pathOf() would.
void dumpTree(std::ostream& out, const GameObject& g, const std::string& path) {
  out << path << "\tactive=" << (g.activeInHierarchy() ? 1 : 0) << "\tinteractable=" << (UiDriver::takesInput(g) ? 1 : 0)
      << '\t';
  if (auto* rt = g.getComponent<RectTransform>()) {
    Rect r = rt->worldRect();
    out << number(r.x) << ',' << number(r.y) << ',' << number(r.width) << ',' << number(r.height);
  } else {
    out << '-';
  }
  if (auto* t = g.getComponent<Text>()) out << '\t' << escaped(t->text);
  out << '\n';
  auto kids = childrenOf(g);
  for (GameObject* k : kids) dumpTree(out, *k, path + "/" + pathPart(*k, kids));
}

}  // namespace

void UiDriver::dump(std::ostream& out) const {
  // Layout must run before the rectangles are read, or pending changes would be missing from the
  // output.
  runLayoutPass();
  auto roots = rootObjects();
  for (GameObject* r : roots) dumpTree(out, *r, pathPart(*r, roots));
}

GameObject* UiDriver::topmostAt(Vec2 position) const {
  runLayoutPass();
  return EventSystem::current().raycast(position);
}

Vec2 UiDriver::centreOf(const GameObject& go) const {
  auto* rt = go.getComponent<RectTransform>();
  if (!rt) return {};
  auto c = rt->worldCorners();
  // Corners 0 and 2 are opposite, so their midpoint is the centre even when the object is rotated
  // or scaled.
  return (c[0] + c[2]) * 0.5f;
}

// Zero or negative frames do nothing. afterFrame may be empty, and is called once per frame after
// the engine step.
void UiDriver::step(int frames) {
  for (int i = 0; i < frames; ++i) {
    Engine::instance().step(frameTime);
    if (afterFrame) afterFrame();
  }
}

void UiDriver::clickAt(Vec2 p) {
  EventSystem& es = EventSystem::current();
  es.injectPointer(PointerPhase::Down, p);
  // The press gets a frame of its own, so the release arrives in a later one.
  step();
  es.injectPointer(PointerPhase::Up, p);
  step();
}

bool UiDriver::click(const GameObject& go) {
  runLayoutPass();
  Vec2 p = centreOf(go);
  // The target is looked up before the click, since the click's effects may move, hide or destroy
  // objects.
  GameObject* top = EventSystem::current().raycast(p);
  bool reached = false;
  // Climbing from the hit object lets a label inside a button count as the button.
  for (GameObject* g = top; g; g = g->parent())
    if (g == &go) reached = true;
  // The click is sent even if something else lies on top; the return value is how a caller learns
  // of that.
  clickAt(p);
  return reached;
}

bool UiDriver::click(std::string_view path) { return click(require(path)); }

void UiDriver::drag(Vec2 from, Vec2 to, int frames) {
  EventSystem& es = EventSystem::current();
  // At least one move is made, which also avoids dividing by zero below.
  if (frames < 1) frames = 1;
  es.injectPointer(PointerPhase::Down, from);
  step();
  for (int i = 1; i <= frames; ++i) {
    // t reaches exactly 1, so the last move lands on the end point: from 0 to 100 in 5 frames
    // gives 20, 40, 60, 80, 100. With press and release, the drag takes frames + 2 steps.
    float t = static_cast<float>(i) / static_cast<float>(frames);
    es.injectPointer(PointerPhase::Move, from + (to - from) * t);
    step();
  }
  es.injectPointer(PointerPhase::Up, to);
  step();
}

void UiDriver::dragBy(std::string_view path, Vec2 delta, int frames) {
  // The centre is read once before the press, so an object that follows the pointer does not shift
  // the end point.
  Vec2 from = centreOf(require(path));
  drag(from, from + delta, frames);
}

void UiDriver::scroll(Vec2 position, Vec2 delta) {
  EventSystem::current().injectScroll(position, delta);
  step();
}

void UiDriver::typeText(std::string_view utf8) {
  EventSystem::current().injectText(utf8);
  step();
}

void UiDriver::type(std::string_view path, std::string_view utf8) {
  GameObject& go = require(path);
  auto* f = go.getComponent<InputField>();
  // A field that already has focus is not clicked again. The text goes to the event system and not
  // to this object, so where it lands depends on the focus.
  if (!f || !f->isFocused()) click(go);
  typeText(utf8);
}

void UiDriver::keyDown(Key k) {
  EventSystem::current().injectKey(k, true);
  step();
}

void UiDriver::keyUp(Key k) {
  EventSystem::current().injectKey(k, false);
  step();
}

void UiDriver::pressKey(Key k) {
  keyDown(k);
  keyUp(k);
}

// A missing object, an ambiguous path and an object without text all give "", so use resolve() to
// tell them apart.
std::string UiDriver::text(std::string_view path) const {
  GameObject* g = find(path);
  Text* t = g ? g->getComponent<Text>() : nullptr;
  return t ? t->text : std::string();
}

float UiDriver::fillAmount(std::string_view path) const {
  GameObject* g = find(path);
  Image* im = g ? g->getComponent<Image>() : nullptr;
  return im ? im->fill() : 0.0f;
}

std::string UiDriver::spriteName(std::string_view path) const {
  GameObject* g = find(path);
  Image* im = g ? g->getComponent<Image>() : nullptr;
  return im ? im->spriteName() : std::string();
}

Color UiDriver::color(std::string_view path) const {
  GameObject* g = find(path);
  Graphic* gr = g ? g->getComponent<Graphic>() : nullptr;
  return gr ? gr->drawColor() : Color::clear();
}

bool UiDriver::isVisible(std::string_view path) const {
  GameObject* g = find(path);
  if (!g || g->destroyed() || !g->activeInHierarchy()) return false;
  // Group alphas multiply, so one group at 0 hides the object whatever the others say, unless
  // ignoreParentGroups cuts that group off.
  if (effectiveGroupAlpha(*g) <= 0) return false;
  // A graphic must also be enabled and not fully transparent. Objects without one count as visible
  // from the checks above; being covered by something else is not considered.
  if (Graphic* gr = g->getComponent<Graphic>()) return gr->enabled() && gr->drawColor().a > 0;
  return true;
}

}  // namespace plat

namespace plat {

namespace {
// Both lookups below read this table, so a new entry works in both directions.
constexpr std::pair<Key, std::string_view> kKeyNames[] = {
    {Key::Tab, "Tab"},
    {Key::LeftShift, "LeftShift"},
    {Key::RightShift, "RightShift"},
    {Key::LeftControl, "LeftControl"},
    {Key::RightControl, "RightControl"},
    {Key::Space, "Space"},
    {Key::Escape, "Escape"},
    {Key::Back, "Back"},
    {Key::Return, "Return"},
    {Key::KeypadEnter, "KeypadEnter"},
    {Key::Backspace, "Backspace"},
    {Key::Delete, "Delete"},
    {Key::Left, "Left"},
    {Key::Right, "Right"},
    {Key::Up, "Up"},
    {Key::Down, "Down"},
    {Key::Home, "Home"},
    {Key::End, "End"},
};

// Folds the letters A to Z only, independent of the locale; other bytes must match exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

std::optional<Key> keyFromName(std::string_view name) {
  for (auto& [k, n] : kKeyNames)
    if (sameIgnoringCase(n, name)) return k;
  return std::nullopt;
}

std::string_view keyName(Key key) {
  for (auto& [k, n] : kKeyNames)
    if (k == key) return n;
  // This fallback is not in the table, so keyFromName() does not turn it back into a key.
  return "Unknown";
}

}  // namespace plat
