// Rect transforms, canvases, canvas groups and the draw order.
#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui/internal.h"

namespace plat {

namespace {
// Turns anchors, pivots, offsets and scales into rectangles and 2D matrices, and works out the
// draw order and the effect of enclosing groups. Geometry is computed on demand: rect() and
// localPosition() read the parent's rect(), and worldMatrix() multiplies local matrices up the
// parents, so a changed ancestor shows at the next query. The parent transform and own canvas are
// cached and checked again before use. Draw order comes from a depth-first walk that gathers
// graphics into canvas layers and then sorts the layers. Group queries climb from an object and
// use a shared set of objects with enabled groups to skip the others.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void reportUiListenerError(const char* what) { logError(std::string("Exception in a UI listener: ") + what); }

// Takes "#" plus six or eight digits. With six, alpha keeps its preset 1: "#FF8000" gives 1,
// 128/255 = 0.502, 0 and alpha 1. The even length checked here keeps hex[i + 1] in range.
std::optional<Color> Color::fromHex(std::string_view hex) {
  if (hex.empty() || hex[0] != '#') return std::nullopt;
  hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  float v[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Color(v[0], v[1], v[2], v[3]);
}

// The match is exact and case-sensitive, so "Red" gives nullopt.
std::optional<Color> Color::fromName(std::string_view name) {
  struct Named {
    const char* name;
    Color c;
  };
  static const Named kNames[] = {
      {"aqua", {0, 1, 1}},          {"black", {0, 0, 0}},
      {"blue", {0, 0, 1}},          {"brown", {0.647f, 0.165f, 0.165f}},
      {"cyan", {0, 1, 1}},          {"darkblue", {0, 0, 0.627f}},
      {"fuchsia", {1, 0, 1}},       {"green", {0, 0.502f, 0}},
      {"grey", {0.502f, 0.502f, 0.502f}}, {"gray", {0.502f, 0.502f, 0.502f}},
      {"lightblue", {0.678f, 0.847f, 0.902f}}, {"lime", {0, 1, 0}},
      {"magenta", {1, 0, 1}},       {"maroon", {0.502f, 0, 0}},
      {"navy", {0, 0, 0.502f}},     {"olive", {0.502f, 0.502f, 0}},
      {"orange", {1, 0.647f, 0}},   {"purple", {0.502f, 0, 0.502f}},
      {"red", {1, 0, 0}},           {"silver", {0.753f, 0.753f, 0.753f}},
      {"teal", {0, 0.502f, 0.502f}}, {"white", {1, 1, 1}},
      {"yellow", {1, 1, 0}},
  };
  for (const auto& n : kNames)
    if (name == n.name) return n.c;
  return std::nullopt;
}

// The product applies o first and this second, so a parent's matrix belongs on the left.
Affine2 Affine2::operator*(const Affine2& o) const {
  Affine2 r;
  r.a = a * o.a + c * o.b;
  r.b = b * o.a + d * o.b;
  r.c = a * o.c + c * o.d;
  r.d = b * o.c + d * o.d;
  r.tx = a * o.tx + c * o.ty + tx;
  r.ty = b * o.tx + d * o.ty + ty;
  return r;
}

Affine2 Affine2::inverse() const {
  float det = a * d - b * c;
  Affine2 r;
  // A collapsed matrix yields all zeros, which sends points to the origin. Callers that must tell
  // this apart test the determinant first, as worldToLocal() does.
  if (det == 0) return {0, 0, 0, 0, 0, 0};
  float inv = 1.0f / det;
  r.a = d * inv;
  r.b = -b * inv;
  r.c = -c * inv;
  r.d = a * inv;
  // The translation is the old one negated and run through the inverted linear part, so r.a to r.d
  // must be set first. With scale 2 and tx 10, r.a is 0.5 and r.tx is -5: 14 maps back to 2.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

// ---------------------------------------------------------------------------------------

RectTransform& rectTransformOf(GameObject& go) {
  if (auto* rt = go.getComponent<RectTransform>()) return *rt;
  return go.addComponent<RectTransform>();
}

RectTransform* RectTransform::parentRectTransform() const {
  GameObject* p = gameObject().parent();
  if (!p) return nullptr;
  // The cache is keyed by the parent object, so reparenting misses it. The transform must also
  // still be alive and attached to that parent.
  if (parentCacheOf_ == p) {
    RectTransform* c = parentCache_.get();
    if (c && !c->destroyed() && &c->gameObject() == p) return c;
  }
  RectTransform* rt = p->getComponent<RectTransform>();
  parentCache_ = rt;
  // A miss is not remembered, so a transform added to the parent later is found.
  parentCacheOf_ = rt ? p : nullptr;
  return rt;
}

Rect RectTransform::parentRect() const {
  if (RectTransform* p = parentRectTransform()) return p->rect();
  return {0, 0, kReferenceWidth, kReferenceHeight};
}

// A root canvas covers the reference screen whatever its fields say, also while its scene
// is still being built (before the canvas has woken).
bool coversScreen(const RectTransform& rt) {
  if (rt.parentRectTransform()) return false;
  Canvas* c = rt.ownCanvas_.get();
  if (!c || c->destroyed() || &c->gameObject() != &rt.gameObject()) {
    c = rt.gameObject().getComponent<Canvas>();
    rt.ownCanvas_ = c;
  }
  // With its canvas disabled, the object falls back to its own anchors and sizes.
  return c && c->enabled();
}

// The result is relative to the pivot. With a parent 400 wide, anchors 0.25 and 0.75, sizeDelta 20
// and pivot 0.5, the width is 200 + 20 = 220 and x is -110.
Rect RectTransform::rect() const {
  if (coversScreen(*this)) return {-kReferenceWidth / 2, -kReferenceHeight / 2, kReferenceWidth, kReferenceHeight};
  Rect p = parentRect();
  Vec2 size{(anchorMax.x - anchorMin.x) * p.width + sizeDelta.x, (anchorMax.y - anchorMin.y) * p.height + sizeDelta.y};
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// The pivot picks a point between the two anchors, and anchoredPosition is added to it. For a
// parent spanning -200 to 200 with anchors 0.25 and 0.75, pivot 0.5 gives 0, so an
// anchoredPosition of 30 ends at 30.
Vec3 RectTransform::localPosition() const {
  if (coversScreen(*this)) return {kReferenceWidth / 2, kReferenceHeight / 2, localZ};
  Rect p = parentRect();
  Vec2 aMin{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
  Vec2 aMax{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
  Vec2 ref{aMin.x + (aMax.x - aMin.x) * pivot.x, aMin.y + (aMax.y - aMin.y) * pivot.y};
  return {ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, localZ};
}

void RectTransform::setLocalPosition(Vec3 pos) {
  Vec3 now = localPosition();
  anchoredPosition += Vec2(pos.x - now.x, pos.y - now.y);
  localZ = pos.z;
}

// Rotation and scale are left out; worldRect() includes them.
Rect RectTransform::rectInParent() const {
  Rect r = rect();
  Vec3 lp = localPosition();
  return {lp.x + r.x, lp.y + r.y, r.width, r.height};
}

// Moves the minimum corner while the maximum corner stays put. At pivot 0.25, raising the minimum
// by 10 shrinks the size by 10 and shifts the position by 7.5.
void RectTransform::setOffsetMin(Vec2 v) {
  Vec2 offset = v - offsetMin();
  sizeDelta -= offset;
  anchoredPosition += Vec2(offset.x * (1 - pivot.x), offset.y * (1 - pivot.y));
}

// The counterpart of setOffsetMin(): at pivot 0.25, growing by 10 shifts the position by 2.5,
// which holds the minimum corner still.
void RectTransform::setOffsetMax(Vec2 v) {
  Vec2 offset = v - offsetMax();
  sizeDelta += offset;
  anchoredPosition += Vec2(offset.x * pivot.x, offset.y * pivot.y);
}

// Axis 0 is the width. If the anchors span 200 and size is 250, sizeDelta becomes 50; the pivot
// stays where it is.
void RectTransform::setSizeWithCurrentAnchors(int axis, float size) {
  Rect p = parentRect();
  float span = (anchorMax[axis] - anchorMin[axis]) * (axis == 0 ? p.width : p.height);
  sizeDelta[axis] = size - span;
}

// Scales first, then rotates by localRotation in degrees, then translates.
Affine2 RectTransform::localMatrix() const {
  Vec3 lp = localPosition();
  float s = std::sin(localRotation * kDegToRad), c = std::cos(localRotation * kDegToRad);
  Affine2 m;
  m.a = c * localScale.x;
  m.b = s * localScale.x;
  m.c = -s * localScale.y;
  m.d = c * localScale.y;
  m.tx = lp.x;
  m.ty = lp.y;
  return m;
}

Affine2 RectTransform::worldMatrix() const {
  if (RectTransform* p = parentRectTransform()) return p->worldMatrix() * localMatrix();
  return localMatrix();
}

// Corners run around the rectangle from the minimum, so indices 0 and 2 are opposite;
// UiDriver::centreOf() depends on this.
std::array<Vec2, 4> RectTransform::worldCorners() const {
  Rect r = rect();
  Affine2 m = worldMatrix();
  return {m.apply({r.xMin(), r.yMin()}), m.apply({r.xMin(), r.yMax()}), m.apply({r.xMax(), r.yMax()}),
          m.apply({r.xMax(), r.yMin()})};
}

// Gives the axis-aligned box around the corners: a 100 by 100 square turned 45 degrees yields
// about 141 by 141.
Rect RectTransform::worldRect() const {
  auto c = worldCorners();
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Depth is a plain sum of localZ up the parents, untouched by scale or rotation.
Vec3 RectTransform::worldPosition() const {
  Vec2 p = worldMatrix().apply({0, 0});
  float z = localZ;
  for (RectTransform* q = parentRectTransform(); q; q = q->parentRectTransform()) z += q->localZ;
  return {p.x, p.y, z};
}

void RectTransform::setWorldPosition(Vec3 p) {
  Affine2 parentWorld;
  float parentZ = 0;
  if (RectTransform* par = parentRectTransform()) {
    parentWorld = par->worldMatrix();
    parentZ = par->worldPosition().z;
  }
  Vec2 local = parentWorld.inverse().apply(p.xy());
  // Depth is undone by subtraction, mirroring the sum in worldPosition().
  setLocalPosition({local.x, local.y, p.z - parentZ});
}

// Multiplies scales per axis and ignores rotation, so a parent turned 90 degrees does not swap x
// and y.
Vec2 RectTransform::lossyScale() const {
  Vec2 s{localScale.x, localScale.y};
  for (RectTransform* q = parentRectTransform(); q; q = q->parentRectTransform())
    s = {s.x * q->localScale.x, s.y * q->localScale.y};
  return s;
}

// On false, local is left unchanged.
bool RectTransform::worldToLocal(Vec2 world, Vec2& local) const {
  Affine2 m = worldMatrix();
  if (m.a * m.d - m.b * m.c == 0) return false;
  local = m.inverse().apply(world);
  return true;
}

// Testing in local space respects rotation. An object scaled to zero contains no point.
bool RectTransform::containsWorldPoint(Vec2 world) const {
  Vec2 local;
  return worldToLocal(world, local) && rect().contains(local);
}

bool RectTransform::setAnchorsToCorners() {
  Rect p = parentRect();
  if (p.width == 0 || p.height == 0) {
    logWarning("Cannot anchor " + gameObject().path() +
               " to its corners: the parent has zero width or height; the anchors are left as they are");
    return false;
  }
  // Both offsets are read before the fields they describe are overwritten. With a parent 400 wide,
  // an anchor at 0.5 and an offset of 40 become an anchor at 0.6, leaving the edge in place.
  Vec2 oMin = offsetMin(), oMax = offsetMax();
  anchorMin = {anchorMin.x + oMin.x / p.width, anchorMin.y + oMin.y / p.height};
  anchorMax = {anchorMax.x + oMax.x / p.width, anchorMax.y + oMax.y / p.height};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
  return true;
}

// ---------------------------------------------------------------------------------------

bool Canvas::isRootCanvas() const {
  for (GameObject* p = gameObject().parent(); p; p = p->parent())
    if (auto* c = p->getComponent<Canvas>(); c && c->enabled()) return false;
  return true;
}

Canvas* Canvas::rootCanvas() const {
  Canvas* layer = const_cast<Canvas*>(this);
  // A canvas that overrides sorting is its own layer. Otherwise the climb keeps the outermost
  // enabled canvas, stopping early at one that overrides.
  if (overrideSorting) return layer;
  for (GameObject* p = gameObject().parent(); p; p = p->parent())
    if (auto* c = p->getComponent<Canvas>(); c && c->enabled()) {
      layer = c;
      if (c->overrideSorting) break;
    }
  return layer;
}

void Canvas::awake() {
  RectTransform& rt = rectTransformOf(gameObject());
  // These values give the same rectangle and position as the fixed screen case in rect() and
  // localPosition(), so disabling the canvas does not move its children.
  if (!gameObject().parent() || !gameObject().parent()->getComponent<RectTransform>()) {
    // A root canvas covers the reference screen.
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    rt.pivot = {0.5f, 0.5f};
    rt.sizeDelta = {0, 0};
    rt.anchoredPosition = {0, 0};
  }
  EventSystem::current();
}

namespace {

struct Layer {
  int order;
  std::vector<Graphic*> items;
};

// Hides just the mask object's own graphics; collect() still visits its children.
bool hiddenMaskGraphic(const GameObject& g) {
  auto* m = g.getComponent<Mask>();
  return m && m->enabled() && !m->showMaskGraphic;
}

// A layer of -1 means no enabled canvas has been met yet, and graphics found there are dropped. A
// nested canvas without overrideSorting adds to the current layer.
void collect(GameObject* g, int layer, std::vector<Layer>& layers, bool forDrawing) {
  if (!g->activeSelf() || g->destroyed()) return;
  if (auto* c = g->getComponent<Canvas>(); c && c->enabled() && (layer < 0 || c->overrideSorting)) {
    layers.push_back({c->sortingOrder, {}});
    // An index is passed down because push_back may move the layers in memory.
    layer = static_cast<int>(layers.size()) - 1;
  }
  // Own graphics go in before the children's, so children come later in the order.
  if (layer >= 0 && !(forDrawing && hiddenMaskGraphic(*g)))
    for (auto* gr : g->getComponents<Graphic>())
      if (gr->enabled()) layers[layer].items.push_back(gr);
  for (std::size_t i = 0; i < g->childCount(); ++i) collect(g->child(i), layer, layers, forDrawing);
}

}  // namespace

std::vector<Graphic*> graphicsInOrder(bool forDrawing) {
  std::vector<Layer> layers;
  for (Scene* s : SceneManager::allScenes())
    for (auto& root : s->roots()) collect(root.get(), -1, layers, forDrawing);
  // The sort must be stable: layers found with orders 0, 5, 0 come out first, third, second,
  // keeping hierarchy order among equals.
  std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.order < b.order; });
  std::vector<Graphic*> out;
  for (auto& l : layers) out.insert(out.end(), l.items.begin(), l.items.end());
  return out;
}

std::vector<Graphic*> Canvas::drawList() { return graphicsInOrder(true); }

void Canvas::forceUpdateCanvases() { runLayoutPass(); }

// ---------------------------------------------------------------------------------------

ObjectSet& layoutObjects() {
  static ObjectSet s;
  return s;
}
ObjectSet& groupObjects() {
  static ObjectSet s;
  return s;
}

void CanvasGroup::onEnable() { groupObjects().add(&gameObject()); }
void CanvasGroup::onDisable() { groupObjects().remove(&gameObject()); }

namespace {
template <class F>
void forGroups(const GameObject& obj, F&& f) {
  // Climbs from the object itself outwards. Set membership spares a component search on ancestors
  // without an enabled group.
  const ObjectSet& live = groupObjects();
  for (const GameObject* g = &obj; g; g = g->parent()) {
    if (!live.contains(g)) continue;
    auto* cg = g->getComponent<CanvasGroup>();
    if (cg && cg->enabled()) {
      if (!f(*cg)) return;
      // This group has already been counted; the ones above it are cut off.
      if (cg->ignoreParentGroups) return;
    }
  }
}
}  // namespace

// Alphas multiply, so 0.5 inside 0.5 gives 0.25; without groups the result is 1.
float effectiveGroupAlpha(const GameObject& obj) {
  float a = 1;
  forGroups(obj, [&](const CanvasGroup& g) {
    a *= g.alpha;
    return true;
  });
  return a;
}

// One non-interactable group is enough to refuse, and returning ok ends the climb there.
bool groupsAllowInteraction(const GameObject& obj) {
  bool ok = true;
  forGroups(obj, [&](const CanvasGroup& g) {
    if (!g.interactable) ok = false;
    return ok;
  });
  return ok;
}

bool groupsAllowRaycast(const GameObject& obj) {
  bool ok = true;
  forGroups(obj, [&](const CanvasGroup& g) {
    if (!g.blocksRaycasts) ok = false;
    return ok;
  });
  return ok;
}

}  // namespace plat
