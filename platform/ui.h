#pragma once
// The UI toolkit: widgets are components on objects, laid out in a reference space of
// 1920x1080 units with the origin at the bottom-left corner and y pointing up. World
// space of the UI is that reference space; a root canvas covers it exactly, and the
// renderer maps it to the window with the canvas's scaleFactor (window pixels per
// reference unit). Pointer positions given to the event system are reference units in
// the same space.
//
// The same tree runs headless (tests) and rendered. What the renderer draws is public:
// Canvas::drawList() gives every visible graphic in draw order, and each graphic exposes
// its world corners, final colour, clip rectangle and its own data (sprite, fill, text
// runs, line points).
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"

namespace plat {

// ---------------------------------------------------------------------------------------
// Small value types

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  float& operator[](int i) { return i == 0 ? x : y; }
  float operator[](int i) const { return i == 0 ? x : y; }
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
  friend constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x, y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x, y -= o.y; return *this; }
  friend constexpr bool operator==(Vec2, Vec2) = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}
  constexpr Vec2 xy() const { return {x, y}; }
  friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr bool operator==(Vec3, Vec3) = default;
};

// RGBA, each 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  friend constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
  friend constexpr bool operator==(Color, Color) = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  // "#RRGGBB" or "#RRGGBBAA"; nothing when malformed.
  static std::optional<Color> fromHex(std::string_view hex);
  // "red", "white", ... (the rich-text colour names); nothing when unknown.
  static std::optional<Color> fromName(std::string_view name);
};

// Axis-aligned rectangle: x, y is the bottom-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

constexpr float kReferenceWidth = 1920.0f;
constexpr float kReferenceHeight = 1080.0f;

// 2D affine map: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine2 operator*(const Affine2& o) const;  // this after o
  Affine2 inverse() const;
};

// ---------------------------------------------------------------------------------------
// Listeners

// Logs an exception thrown by a listener.
void reportUiListenerError(const char* what);

// A list of callbacks. Adding returns an id for removal. A listener bound to a target
// component or object is skipped once the target is gone, and a template copy points it
// at the copy's own target (remap).
template <class... Args>
class Event {
 public:
  using Fn = std::function<void(Args...)>;
  int addListener(Fn fn) {
    entries_.push_back({++lastId_, std::move(fn), {}, nullptr, false});
    return lastId_;
  }
  template <class T>
  int addListener(T* target, std::function<void(T&, Args...)> fn) {
    Entry e{++lastId_, {}, Ref<Object>(target), nullptr, true};
    e.bound = [fn = std::move(fn)](Object& o, Args... args) { fn(static_cast<T&>(o), args...); };
    entries_.push_back(std::move(e));
    return lastId_;
  }
  bool removeListener(int id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->id == id) {
        entries_.erase(it);
        return true;
      }
    return false;
  }
  void removeAllListeners() { entries_.clear(); }
  std::size_t listenerCount() const { return entries_.size(); }
  // Calls every listener present when the call began; an exception in one is logged and
  // the others still run.
  void invoke(Args... args) {
    auto copy = entries_;
    for (auto& e : copy) {
      try {
        if (e.hasTarget) {
          if (Object* o = e.target.get()) e.bound(*o, args...);
        } else if (e.fn) {
          e.fn(args...);
        }
      } catch (const std::exception& ex) {
        reportUiListenerError(ex.what());
      } catch (...) {
        reportUiListenerError("unknown exception");
      }
    }
  }
  void remap(const CloneMap& map) {
    for (auto& e : entries_)
      if (e.hasTarget) e.target = map.remap(e.target);
  }

 private:
  struct Entry {
    int id;
    Fn fn;
    Ref<Object> target;
    std::function<void(Object&, Args...)> bound;
    bool hasTarget;
  };
  std::vector<Entry> entries_;
  int lastId_ = 0;
};

// ---------------------------------------------------------------------------------------
// Sprites

// A named RGBA bitmap (straight alpha, rows top to bottom).
struct Sprite {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4
  // 9-slice borders in pixels: left, bottom, right, top (all 0: not sliced).
  std::array<int, 4> border{0, 0, 0, 0};
  // Bumped when the pixels change, so a renderer can refresh its texture.
  std::uint32_t version = 0;
  bool sliced() const { return border[0] || border[1] || border[2] || border[3]; }
};

// Sprites by name. A generator (installed by the renderer) makes the default look on
// first request; bundles override sprites by name and can take their overrides back.
class SpriteRegistry {
 public:
  using Generator = std::function<std::shared_ptr<Sprite>(std::string_view name)>;
  static SpriteRegistry& instance();

  void setGenerator(Generator g) { generator_ = std::move(g); }
  // A painter of a game folder's own sprites, asked before the generator (in the order the
  // keys were first set); it returns nullptr for a name it does not draw. Setting a key
  // again replaces that painter.
  void setPainter(const std::string& key, Generator painter);
  // A base sprite, replacing one of the same name.
  void add(std::shared_ptr<Sprite> sprite);
  // A bundle's sprite; it wins over the base one until clearOverrides.
  void addOverride(std::shared_ptr<Sprite> sprite);
  // Takes back that one override (when it is still the one of its name).
  void removeOverride(const std::shared_ptr<Sprite>& sprite);
  void clearOverrides();
  // The override, else the base sprite, else a painter's, else the generator's; nullptr
  // when none knows it.
  std::shared_ptr<Sprite> get(std::string_view name);
  bool has(std::string_view name) const;
  void clear();
  // Draws the named sprites that nobody has asked for yet on a worker thread and adds them
  // on the main thread, so the screen that needs them later does not draw them in its first
  // frame. The painters and the generator draw from the name alone, so they may run there.
  void prepare(std::vector<std::string> names);

 private:
  std::unordered_map<std::string, std::shared_ptr<Sprite>> base_, overrides_;
  std::vector<std::pair<std::string, Generator>> painters_;
  Generator generator_;
};

// ---------------------------------------------------------------------------------------
// Layout

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight
};

class Canvas;

class RectTransform : public Cloneable<RectTransform> {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  // Position of the pivot relative to the anchor reference point.
  Vec2 anchoredPosition{0, 0};
  // Size minus the anchors' span.
  Vec2 sizeDelta{100, 100};
  Vec3 localScale{1, 1, 1};
  // Degrees about z, counter-clockwise.
  float localRotation = 0;
  // Kept for moves in z; it has no effect on the layout.
  float localZ = 0;

  // Edges relative to the anchors.
  Vec2 offsetMin() const { return anchoredPosition - Vec2(sizeDelta.x * pivot.x, sizeDelta.y * pivot.y); }
  Vec2 offsetMax() const {
    return anchoredPosition + Vec2(sizeDelta.x * (1 - pivot.x), sizeDelta.y * (1 - pivot.y));
  }
  void setOffsetMin(Vec2 v);
  void setOffsetMax(Vec2 v);
  void setSizeWithCurrentAnchors(int axis, float size);

  // The parent's rectangle (the reference screen for a root) in the parent's own space.
  Rect parentRect() const;
  // Own rectangle in own space (the pivot is the origin).
  Rect rect() const;
  Vec2 size() const { return rect().size(); }
  // Own rectangle in the parent's space, before rotation and scale.
  Rect rectInParent() const;
  // Position of the pivot in the parent's space.
  Vec3 localPosition() const;
  void setLocalPosition(Vec3 p);
  // Own space -> parent space, and own space -> world (reference) space.
  Affine2 localMatrix() const;
  Affine2 worldMatrix() const;
  // Corners in world space, rotation and scale applied: bottom-left, top-left, top-right,
  // bottom-right.
  std::array<Vec2, 4> worldCorners() const;
  // Bounding box of the world corners.
  Rect worldRect() const;
  // Pivot in world space; the setter moves the object so its pivot lands there.
  Vec3 worldPosition() const;
  void setWorldPosition(Vec3 p);
  Vec3 position() const { return worldPosition(); }
  void setPosition(Vec3 p) { setWorldPosition(p); }
  // Product of the scales up to the root.
  Vec2 lossyScale() const;
  // World point -> own space; false when the map is degenerate.
  bool worldToLocal(Vec2 world, Vec2& local) const;
  bool containsWorldPoint(Vec2 world) const;

  // Moves the anchors onto the corners of the current rectangle and zeroes the offsets,
  // so the rectangle keeps its place and stretches with the parent. With a parent of zero
  // width or height nothing changes and a warning is logged. Returns whether it applied.
  bool setAnchorsToCorners();

  RectTransform* parentRectTransform() const;
  void onCloned(const CloneMap&) override {
    parentCache_.reset();
    parentCacheOf_ = nullptr;
    ownCanvas_.reset();
  }

 private:
  // The parent's rect transform, looked up again when the parent changes.
  mutable Ref<RectTransform> parentCache_;
  mutable const GameObject* parentCacheOf_ = nullptr;
  friend bool coversScreen(const RectTransform&);
  mutable Ref<Canvas> ownCanvas_;
};

// Gives the rect transform of an object, adding one when it has none.
RectTransform& rectTransformOf(GameObject& go);

// The root of a UI tree (or a nested layer with its own sorting).
class Canvas : public Cloneable<Canvas> {
 public:
  // Window pixels per reference unit; the renderer sets it on root canvases and uses it
  // to draw. Everything the toolkit hands to components (positions, sizes, pointer
  // events) is already in reference units.
  float scaleFactor = 1.0f;
  // Root canvases draw in ascending order; a nested canvas with overrideSorting draws as
  // its own layer by this order too.
  int sortingOrder = 0;
  bool overrideSorting = false;

  bool isRootCanvas() const;
  // The canvas whose layer this one belongs to (itself for a root or override layer).
  Canvas* rootCanvas() const;

  // Every graphic to draw this frame, bottom first: active, enabled, with its canvas
  // layers sorted by sorting order (stable), parents before children, later siblings on
  // top. Graphics with a zero effective alpha are included; the renderer may skip them.
  static std::vector<class Graphic*> drawList();
  // Runs the layout pass now (it also runs every frame).
  static void forceUpdateCanvases();

 protected:
  void awake() override;
};

// Fades and gates everything below it.
class CanvasGroup : public Cloneable<CanvasGroup> {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  // Stops the fold at this group: groups above it do not apply.
  bool ignoreParentGroups = false;

 protected:
  void onEnable() override;
  void onDisable() override;
};

// Alpha of all groups from obj up (own group included).
float effectiveGroupAlpha(const GameObject& obj);
// False when a group from obj up is not interactable.
bool groupsAllowInteraction(const GameObject& obj);
// False when a group from obj up does not block raycasts.
bool groupsAllowRaycast(const GameObject& obj);

// Overrides what the layout groups read for one child.
class LayoutElement : public Cloneable<LayoutElement> {
 public:
  bool ignoreLayout = false;
  // -1: not set.
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
};

struct Padding {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
};

// Places the active children (with rect transforms, not ignoring layout) each frame.
class LayoutGroup : public Component {
 public:
  Padding padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  // Places the children now.
  virtual void layout() = 0;
  // Min, preferred and flexible size along an axis (0: x, 1: y), children included.
  virtual void calcSizes(int axis, float& min, float& preferred, float& flexible) const = 0;
  std::vector<RectTransform*> layoutChildren() const;

 protected:
  void onEnable() override;
  void onDisable() override;
  float startOffset(int axis, float requiredSpaceWithoutPadding) const;
  float alignmentOnAxis(int axis) const;
  static void setChildAlongAxis(RectTransform& child, int axis, float pos, std::optional<float> size);
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  bool childControlWidth = false, childControlHeight = false;
  bool childForceExpandWidth = true, childForceExpandHeight = true;
  void layout() override;
  void calcSizes(int axis, float& min, float& preferred, float& flexible) const override;

 protected:
  virtual bool isVertical() const = 0;
};

class HorizontalLayoutGroup : public Cloneable<HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup> {
 protected:
  bool isVertical() const override { return false; }
};

class VerticalLayoutGroup : public Cloneable<VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup> {
 protected:
  bool isVertical() const override { return true; }
};

class GridLayoutGroup : public Cloneable<GridLayoutGroup, LayoutGroup> {
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
  Vec2 cellSize{100, 100};
  Vec2 spacing{0, 0};
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;
  void layout() override;
  void calcSizes(int axis, float& min, float& preferred, float& flexible) const override;
};

// Sizes its own rect transform to its content's preferred size.
class ContentSizeFitter : public Cloneable<ContentSizeFitter> {
 public:
  enum class FitMode { Unconstrained, MinSize, PreferredSize };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  void fit();

 protected:
  void onEnable() override;
  void onDisable() override;
};

// Min, preferred and flexible size of an object for its parent's layout group.
void layoutSizes(const GameObject& obj, int axis, float& min, float& preferred, float& flexible);

// The content of a vertical scroll list: "Content" under viewport, as wide as it and
// growing down from its top to the height of its children, which it stacks with spacing
// between them and padding all round, at their own heights and its width.
GameObject* verticalListContent(GameObject* viewport, float spacing, int padding);

// ---------------------------------------------------------------------------------------
// Graphics

class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycastTarget = true;
  // Set by controls: the colour-tint transition and the fade of a toggle's mark.
  Color tint = Color::white();
  float fadeAlpha = 1.0f;

  RectTransform& rectTransform() const;
  void onCloned(const CloneMap&) override { rtCache_.reset(); }
  // Colour as drawn: color * tint, alpha times fadeAlpha and the canvas groups above.
  Color drawColor() const;
  float effectiveAlpha() const { return drawColor().a; }
  // The intersection of the masks above, in world space; nothing when unclipped.
  std::optional<Rect> clipRect() const;
  // Whether a world point hits this graphic for the event system.
  virtual bool raycastHit(Vec2 world) const;

 private:
  mutable Ref<RectTransform> rtCache_;
};

class Image : public Cloneable<Image, Graphic> {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
  // fillOrigin for Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top; radial: 0
  // bottom, 1 right, 2 top, 3 left (Radial90: corners bottom-left, top-left, top-right,
  // bottom-right).
  std::shared_ptr<Sprite> sprite;
  // Set by a sprite-swap transition; drawn instead of sprite when present.
  std::shared_ptr<Sprite> overrideSprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  float fillAmount = 1.0f;
  bool fillClockwise = true;
  bool preserveAspect = false;
  bool fillCenter = true;

  const std::shared_ptr<Sprite>& activeSprite() const { return overrideSprite ? overrideSprite : sprite; }
  // Looks the sprite up by name in the registry; logs a warning and clears it if unknown.
  bool setSprite(std::string_view name);
  std::string spriteName() const { return activeSprite() ? activeSprite()->name : std::string(); }
  // fillAmount clamped to 0..1.
  float fill() const;
  // Width and height of the sprite (0 without one).
  void setNativeSize();
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// One piece of text with one style.
struct TextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  Color color = Color::white();
  float size = 0;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits rich text into runs. Known tags: <b>, <i>, <color=#RRGGBB[AA]>, <color=name>,
// <size=n> and their closing tags; anything else is text, shown as written.
std::vector<TextRun> parseRichText(std::string_view text, const TextRun& base);

class Text : public Cloneable<Text, Graphic> {
 public:
  enum class HorizontalWrap { Wrap, Overflow };
  enum class VerticalWrap { Truncate, Overflow };
  // Width and height of a single line of one run, in reference units.
  using Measurer = std::function<Vec2(std::string_view text, float fontSize, bool bold, bool italic)>;

  std::string text;
  float fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Markup is parsed only when on; text from players must be shown with it off.
  bool richText = true;
  HorizontalWrap horizontalOverflow = HorizontalWrap::Wrap;
  VerticalWrap verticalOverflow = VerticalWrap::Truncate;
  float lineSpacing = 1.0f;

  Text() { raycastTarget = true; }
  // What the renderer draws: the parsed runs (one literal run when richText is off).
  // Newlines inside runs break lines.
  const std::vector<TextRun>& runs() const;
  // The characters shown, without markup.
  std::string plainText() const;
  float preferredWidth() const;
  float preferredHeight() const;
  // The renderer installs a precise measurer; headless an estimate is used.
  static void setMeasurer(Measurer m);
  static Vec2 measure(std::string_view text, float fontSize, bool bold, bool italic);

 private:
  mutable std::vector<TextRun> runs_;
  mutable std::string cachedText_;
  mutable bool cachedRich_ = false;
  mutable float cachedSize_ = -1;
  mutable Color cachedColor_;
  mutable FontStyle cachedStyle_ = FontStyle::Normal;
  mutable bool cacheValid_ = false;
};

// A polyline, drawn by the renderer.
class LineRenderer : public Cloneable<LineRenderer, Graphic> {
 public:
  // In the object's own space (pivot at the origin) unless useWorldSpace.
  std::vector<Vec2> points;
  float width = 2.0f;
  bool useWorldSpace = false;
  bool loop = false;
  LineRenderer() { raycastTarget = false; }
  std::vector<Vec2> worldPoints() const;
  bool raycastHit(Vec2) const override { return false; }
};

// Clips the children to this object's rectangle (graphics and raycasts).
class Mask : public Cloneable<Mask> {
 public:
  bool showMaskGraphic = true;
};
class RectMask2D : public Cloneable<RectMask2D> {};

// clip (in world space; nothing: unclipped) narrowed to obj's rectangle when obj clips
// its children, with an enabled Mask or RectMask2D on a rect transform.
std::optional<Rect> clipThrough(const std::optional<Rect>& clip, const GameObject& obj);

// ---------------------------------------------------------------------------------------
// Events

// Positions and deltas are reference units, the same units as the canvas's world space,
// whatever the window size: no division by a canvas scale factor is needed.
struct PointerEventData {
  int pointerId = 0;
  Vec2 position;       // now
  Vec2 pressPosition;  // where the press began
  Vec2 delta;          // since the last event of this pointer
  Vec2 scrollDelta;
  int clickCount = 0;
  bool dragging = false;
  bool eligibleForClick = false;
  GameObject* pointerEnter = nullptr;  // topmost object hit now
  GameObject* pointerPress = nullptr;  // receives up and click
  GameObject* pointerDrag = nullptr;   // receives the drag events
  GameObject* pressRaycast = nullptr;  // topmost object hit at the press
};

// Interfaces that components implement to receive pointer events. An event goes to the
// nearest object, from the one hit up through its parents, with an enabled component
// implementing the interface; every such component on that object receives it.
class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void onPointerDown(PointerEventData& e) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void onPointerUp(PointerEventData& e) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void onPointerClick(PointerEventData& e) = 0;
};
class BeginDragHandler {
 public:
  virtual ~BeginDragHandler() = default;
  virtual void onBeginDrag(PointerEventData& e) = 0;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void onDrag(PointerEventData& e) = 0;
};
class EndDragHandler {
 public:
  virtual ~EndDragHandler() = default;
  virtual void onEndDrag(PointerEventData& e) = 0;
};
class ScrollHandler {
 public:
  virtual ~ScrollHandler() = default;
  virtual void onScroll(PointerEventData& e) = 0;
};

enum class Key {
  Unknown, Tab, LeftShift, RightShift, LeftControl, RightControl, Space, Escape, Back, Return,
  KeypadEnter, Backspace, Delete, Left, Right, Up, Down, Home, End
};

enum class PointerPhase { Down, Move, Up };

// Hardware keys and the pointer as seen in the current frame.
class Input {
 public:
  static bool getKey(Key k);
  // The key went down (or up) during this frame's input phase.
  static bool getKeyDown(Key k);
  static bool getKeyUp(Key k);
  static Vec2 pointerPosition();
  static bool pointerHeld();
};

// ---------------------------------------------------------------------------------------
// Controls

class Selectable;

struct Navigation {
  enum class Mode { None, Automatic, Explicit };
  Mode mode = Mode::Automatic;
  Ref<Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
};

struct ColorBlock {
  Color normalColor = Color::white();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.0f;
};

struct SpriteState {
  std::shared_ptr<Sprite> highlightedSprite, pressedSprite, selectedSprite, disabledSprite;
};

class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
 public:
  enum class Transition { None, ColorTint, SpriteSwap };
  enum class State { Normal, Highlighted, Pressed, Selected, Disabled };
  bool interactable = true;
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  SpriteState spriteState;
  Ref<Graphic> targetGraphic;
  Navigation navigation;

  // Own flag, enabled and active, and every canvas group above interactable.
  bool isInteractable() const;
  void select();
  State currentState() const;
  bool isPressed() const { return pressed_; }
  // Applies the transition for the current state.
  void refreshVisuals();
  // Neighbour above / below: the explicit one, else (Automatic) the previous / next
  // interactable selectable in hierarchy order.
  Selectable* findSelectableOnUp() const;
  Selectable* findSelectableOnDown() const;

  void onPointerDown(PointerEventData& e) override;
  void onPointerUp(PointerEventData& e) override;
  // Called by the event system when the selection moves on or off this control.
  virtual void onSelect() {}
  virtual void onDeselect() {}

  // Every enabled selectable on an active object.
  static const std::vector<Selectable*>& all();
  ~Selectable() override;
  void onCloned(const CloneMap& map) override;

 protected:
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  bool pressed_ = false;
};

class Button : public Cloneable<Button, Selectable>, public PointerClickHandler {
 public:
  Event<> onClick;
  void onPointerClick(PointerEventData& e) override;
  void onCloned(const CloneMap& map) override;
};

class ToggleGroup;

class Toggle : public Cloneable<Toggle, Selectable>, public PointerClickHandler {
 public:
  Event<bool> onValueChanged;
  // The mark shown when on.
  Ref<Graphic> graphic;
  Ref<ToggleGroup> group;

  bool isOn() const { return isOn_; }
  void setIsOn(bool on);
  void setIsOnWithoutNotify(bool on);
  void onPointerClick(PointerEventData& e) override;
  void onCloned(const CloneMap& map) override;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  void set(bool on, bool notify);
  bool isOn_ = false;
};

class ToggleGroup : public Cloneable<ToggleGroup> {
 public:
  bool allowSwitchOff = false;
  std::vector<Toggle*> toggles() const;
  bool anyTogglesOn() const;
  void setAllTogglesOff();
  // Turns the other toggles of the group off.
  void notifyToggleOn(Toggle& on, bool sendCallback = true);
  void registerToggle(Toggle* t);
  void unregisterToggle(Toggle* t);
  void onCloned(const CloneMap&) override { members_.clear(); }

 private:
  std::vector<Ref<Toggle>> members_;
};

class Slider : public Cloneable<Slider, Selectable>, public DragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  Direction direction = Direction::LeftToRight;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Event<float> onValueChanged;

  float value() const;
  // Clamps (and rounds with wholeNumbers); notifies only when the value changed.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  float normalizedValue() const;
  void setNormalizedValue(float n);
  // Moves the fill and handle to the value.
  void updateVisuals();

  void onPointerDown(PointerEventData& e) override;
  void onDrag(PointerEventData& e) override;
  void onCloned(const CloneMap& map) override;

 protected:
  void onEnable() override;

 private:
  float clampValue(float v) const;
  void set(float v, bool notify);
  void valueFromPointer(Vec2 world);
  float value_ = 0;
};

class Dropdown : public Cloneable<Dropdown, Selectable>, public PointerClickHandler {
 public:
  struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
  };
  std::vector<OptionData> options;
  Ref<Text> captionText;
  Ref<Image> captionImage;
  // Height of one row of the shown list, in reference units.
  float itemHeight = 60;
  // Optional: an inactive object copied as the list while it is shown (the copy, a child
  // of the drop-down, is named "Dropdown List" before it wakes). Its first toggle (or else
  // button) is the row, copied once per option, with its first text showing the option.
  // Without one a plain list is made.
  Ref<GameObject> templateObject;
  Event<int> onValueChanged;

  int value() const { return value_; }
  void setValue(int v);
  void setValueWithoutNotify(int v);
  void addOptions(const std::vector<std::string>& texts);
  void clearOptions();
  // Writes the chosen option into the caption.
  void refreshShownValue();
  // Shows the list of options under the control, with a screen-wide blocker that closes
  // it; picking an item sets the value and hides it.
  void show();
  void hide();
  bool isExpanded() const;
  // The list object while shown ("Dropdown List").
  GameObject* listObject() const { return list_.get(); }

  void onPointerClick(PointerEventData& e) override;
  void onCloned(const CloneMap& map) override;

 protected:
  void start() override;
  void onDisable() override;

 private:
  void set(int v, bool notify);
  GameObject* listFromTemplate(GameObject& tmpl);
  GameObject* plainList();
  int value_ = 0;
  Ref<GameObject> list_;
  Ref<GameObject> blocker_;
};

class InputField : public Cloneable<InputField, Selectable>, public PointerClickHandler {
 public:
  enum class ContentType { Standard, Password, EmailAddress, IntegerNumber, DecimalNumber };
  ContentType contentType = ContentType::Standard;
  // In characters (code points); 0: no limit.
  int characterLimit = 0;
  // Shows the text; rich text is switched off on it so typed markup shows as typed.
  Ref<Text> textComponent;
  // Shown while the text is empty.
  Ref<Graphic> placeholder;
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;
  bool readOnly = false;
  char asteriskChar = '*';

  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  void setTextWithoutNotify(const std::string& t);
  // The text as drawn (masked for passwords).
  std::string displayText() const;
  bool isFocused() const { return focused_; }
  // Caret index in code points.
  int caretPosition() const { return caret_; }
  void setCaretPosition(int p);
  void activateInputField();
  // Ends editing; fires onEndEdit when it was focused.
  void deactivateInputField();
  // Typed text at the caret (filtered by the content type and the limit).
  void insertText(std::string_view utf8);
  // Editing keys: Backspace, Delete, Left, Right, Home, End; Return ends the edit, Escape
  // ends it and restores the text from when editing began.
  void processKey(Key k);

  void onPointerClick(PointerEventData& e) override;
  void onSelect() override;
  void onDeselect() override;
  void onCloned(const CloneMap& map) override;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  void set(const std::string& t, bool notify);
  void updateLabel();
  bool accepts(std::uint32_t cp) const;
  std::string text_;
  std::string original_;
  int caret_ = 0;
  bool focused_ = false;
};

class ScrollRect : public Cloneable<ScrollRect>, public BeginDragHandler, public DragHandler,
                   public EndDragHandler, public ScrollHandler {
 public:
  enum class MovementType { Unrestricted, Clamped };
  Ref<RectTransform> content;
  // The visible area; the scroll rect's own rectangle when unset.
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Clamped;
  float scrollSensitivity = 1.0f;
  Event<Vec2> onValueChanged;

  // 0..1 on each axis: (0, 0) shows the content's bottom-left, (1, 1) its top-right.
  Vec2 normalizedPosition() const;
  void setNormalizedPosition(Vec2 n);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void setHorizontalNormalizedPosition(float v);
  void setVerticalNormalizedPosition(float v);

  void onBeginDrag(PointerEventData& e) override;
  void onDrag(PointerEventData& e) override;
  void onEndDrag(PointerEventData& e) override;
  void onScroll(PointerEventData& e) override;
  void onCloned(const CloneMap& map) override;

 private:
  RectTransform* viewRect() const;
  Rect contentInView() const;
  void moveContentBy(Vec2 delta);
  void clampContent();
  Vec2 dragStartContent_;
  Vec2 dragStartPointer_;
};

// ---------------------------------------------------------------------------------------
// The event system

// Turns injected pointer, key and text input into events, once per frame in the input
// phase, and runs the layout pass and the controls' visuals after the animations.
class EventSystem : public EngineSystem {
 public:
  // The installed event system, installed on first use.
  static EventSystem& current();
  // The installed event system, or nullptr (never installs).
  static EventSystem* existing();
  static void install();

  // Movement (in reference units) after which a press becomes a drag.
  float dragThreshold = 10.0f;
  // Tab / Shift+Tab move the selection to the neighbour below / above (see
  // Selectable::findSelectableOnDown), unless a component already moved the selection in
  // that frame. A screen whose own component handles Tab and means "no neighbour, no
  // move" switches this off or gives its controls explicit neighbours.
  bool tabNavigation = true;

  void injectPointer(PointerPhase phase, Vec2 position, int pointerId = 0);
  void injectScroll(Vec2 position, Vec2 delta);
  void injectKey(Key key, bool down);
  void injectText(std::string_view utf8);

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  void setSelectedGameObject(GameObject* go);

  // Topmost raycast target under a world point (nullptr: none), and all of them, top first.
  GameObject* raycast(Vec2 position) const;
  std::vector<GameObject*> raycastAll(Vec2 position) const;
  bool isPointerOverGameObject(int pointerId = 0) const;

  // Key state for Input.
  bool keyHeld(Key k) const;
  bool keyDownThisFrame(Key k) const;
  bool keyUpThisFrame(Key k) const;
  Vec2 lastPointerPosition() const { return lastPointer_; }
  // The topmost object under the mouse (pointer 0); touches do not hover.
  GameObject* hoveredObject() const { return hover_.get(); }
  bool anyPointerHeld() const;

  void input() override;
  void advance(double dt) override;
  void objectDestroyed(GameObject& go) override;
  // Late in each phase: input injected by a back end during its own input step is still
  // handled in the same frame, and the layout pass follows the tweens and animators.
  int order() const override { return 2000; }

 private:
  struct QueuedEvent {
    enum class Kind { Pointer, Scroll, Key, Text } kind = Kind::Pointer;
    PointerPhase phase = PointerPhase::Down;
    Vec2 position, delta;
    int pointerId = 0;
    Key key = Key::Unknown;
    bool down = false;
    std::string text;
  };
  struct PointerState {
    PointerEventData data;
    bool held = false;
    Ref<GameObject> press, drag, clickHandler;
  };
  void processPointer(const QueuedEvent& e);
  void processKey(Key key, bool down);
  PointerState& pointer(int id);

  std::vector<QueuedEvent> queue_;
  std::vector<std::pair<int, PointerState>> pointers_;
  std::vector<Key> held_, down_, up_;
  Ref<GameObject> selected_;
  Ref<GameObject> hover_;
  std::uint64_t selectionChanges_ = 0;
  std::uint64_t selectionChangesAtInput_ = 0;
  Vec2 lastPointer_;
};

// Runs the layout pass over every loaded scene: fitters, then layout groups, from the
// roots down.
void runLayoutPass();

}  // namespace plat
