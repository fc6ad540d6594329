// Layout groups, content size fitters and the per-frame layout pass.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui/internal.h"

namespace plat {

namespace {

// Sizes and places UI rectangles in one pass from the scene roots down. At each object the fitter
// sets the object's own size, then its layout group places the children, and then the walk enters
// them. Measuring runs the other way: layoutSizes asks a group, and the group asks layoutSizes
// about the children whose size it controls. During a pass the results sit in one static memo, so
// a size change must drop the entries of that object and its ancestors. Axis 0 is width and goes
// first, because heights can depend on it.
float clampTo(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

float axisSize(const RectTransform& rt, int axis) { return axis == 0 ? rt.rect().width : rt.rect().height; }

// Sizes measured during one layout pass: nested groups are asked for the same subtree
// several times. An entry goes (with its ancestors') when the object's size is set.
struct SizeMemo {
  bool active = false;
  std::unordered_map<const GameObject*, std::array<std::optional<std::array<float, 3>>, 2>> map;
  // Changing a size does not change which children take part, so invalidateSizes leaves these
  // lists alone and they last for the whole pass.
  std::unordered_map<const GameObject*, std::vector<RectTransform*>> children;
};
SizeMemo& memo() {
  static SizeMemo m;
  return m;
}
void invalidateSizes(const GameObject* g) {
  SizeMemo& m = memo();
  if (!m.active) return;
  // A container's size can be built from its children's, so the ancestors' entries are stale too.
  for (; g; g = g->parent()) m.map.erase(g);
}

}  // namespace

// Later sources override earlier ones: a group sets all three values, text and images can only
// raise preferred, and a LayoutElement replaces each value it gives as zero or more. Text
// preferring 80 with an element of preferred 50 and minimum 60 ends at 60, since preferred may not
// fall below min.
void layoutSizes(const GameObject& obj, int axis, float& min, float& preferred, float& flexible) {
  SizeMemo& m = memo();
  if (m.active) {
    auto it = m.map.find(&obj);
    if (it != m.map.end() && it->second[axis]) {
      const auto& v = *it->second[axis];
      min = v[0], preferred = v[1], flexible = v[2];
      return;
    }
  }
  min = 0, preferred = 0, flexible = 0;
  if (layoutObjects().contains(&obj))
    if (auto* g = obj.getComponent<LayoutGroup>(); g && g->enabled()) g->calcSizes(axis, min, preferred, flexible);
  if (auto* t = obj.getComponent<Text>(); t && t->enabled())
    preferred = std::max(preferred, axis == 0 ? t->preferredWidth() : t->preferredHeight());
  if (auto* im = obj.getComponent<Image>();
      im && im->enabled() && im->activeSprite() && (im->type == Image::Type::Simple || im->type == Image::Type::Filled))
    preferred = std::max(preferred, static_cast<float>(axis == 0 ? im->activeSprite()->width : im->activeSprite()->height));
  if (auto* le = obj.getComponent<LayoutElement>(); le && le->enabled()) {
    float m = axis == 0 ? le->minWidth : le->minHeight;
    float p = axis == 0 ? le->preferredWidth : le->preferredHeight;
    float f = axis == 0 ? le->flexibleWidth : le->flexibleHeight;
    if (m >= 0) min = m;
    if (p >= 0) preferred = p;
    if (f >= 0) flexible = f;
  }
  preferred = std::max(preferred, min);
  if (m.active) m.map[&obj][axis] = std::array<float, 3>{min, preferred, flexible};
}

// The set counts, so an object with both a group and a fitter stays in it when just one is
// disabled. layoutNode lays out only objects found in it.
void LayoutGroup::onEnable() { layoutObjects().add(&gameObject()); }
void LayoutGroup::onDisable() { layoutObjects().remove(&gameObject()); }
void ContentSizeFitter::onEnable() { layoutObjects().add(&gameObject()); }
void ContentSizeFitter::onDisable() { layoutObjects().remove(&gameObject()); }

std::vector<RectTransform*> LayoutGroup::layoutChildren() const {
  SizeMemo& m = memo();
  if (m.active) {
    auto it = m.children.find(&gameObject());
    if (it != m.children.end()) return it->second;
  }
  std::vector<RectTransform*> out;
  const GameObject& go = gameObject();
  for (std::size_t i = 0; i < go.childCount(); ++i) {
    GameObject* c = go.child(i);
    if (!c->activeSelf() || c->destroyed()) continue;
    auto* rt = c->getComponent<RectTransform>();
    if (!rt) continue;
    if (auto* le = c->getComponent<LayoutElement>(); le && le->enabled() && le->ignoreLayout) continue;
    out.push_back(rt);
  }
  if (m.active) m.children[&gameObject()] = out;
  return out;
}

float LayoutGroup::alignmentOnAxis(int axis) const {
  // The alignment value counts row by row in threes: 5 is column 2 of row 1, so 1.0 across and 0.5
  // down.
  int a = static_cast<int>(childAlignment);
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::startOffset(int axis, float requiredSpaceWithoutPadding) const {
  float required = requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  float available = axisSize(rectTransformOf(gameObject()), axis);
  // Negative when the content is too big, and alignment then spreads the overflow. With width 200,
  // padding 10 on both sides and 100 required, the surplus is 80, so centred content starts at 10
  // + 40 = 50.
  float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * alignmentOnAxis(axis);
}

void LayoutGroup::setChildAlongAxis(RectTransform& child, int axis, float pos, std::optional<float> size) {
  // With both anchors on the parent's top-left corner, sizeDelta is the size itself and pos is
  // measured from that corner. y grows upwards, hence the minus below: pos 30, size 40 and pivot
  // 0.5 give -50.
  child.anchorMin = {0, 1};
  child.anchorMax = {0, 1};
  float s = size ? *size : child.sizeDelta[axis];
  if (size && child.sizeDelta[axis] != *size) {
    child.sizeDelta[axis] = *size;
    invalidateSizes(&child.gameObject());
  }
  if (axis == 0)
    child.anchoredPosition.x = pos + s * child.pivot.x;
  else
    child.anchoredPosition.y = -pos - s * (1 - child.pivot.y);
}

// ---------------------------------------------------------------------------------------

namespace {
void childSizes(const RectTransform& child, int axis, bool control, bool expand, float& min, float& pref, float& flex) {
  if (!control) {
    // A child whose size is not controlled counts as rigid at its current size. Forced expansion
    // still widens its cell, but not the child.
    min = child.sizeDelta[axis];
    pref = min;
    flex = 0;
  } else {
    layoutSizes(child.gameObject(), axis, min, pref, flex);
  }
  if (expand) flex = std::max(flex, 1.0f);
}
}  // namespace

void HorizontalOrVerticalLayoutGroup::calcSizes(int axis, float& min, float& preferred, float& flexible) const {
  float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  bool control = axis == 0 ? childControlWidth : childControlHeight;
  bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  // True when axis runs across the stacking direction, as width does in a vertical group. Across
  // it the largest child counts; along it the children add up.
  bool cross = isVertical() != (axis == 1);
  float tMin = pad, tPref = pad, tFlex = 0;
  auto kids = layoutChildren();
  for (auto* c : kids) {
    float mn, pf, fx;
    childSizes(*c, axis, control, expand, mn, pf, fx);
    if (cross) {
      tMin = std::max(mn + pad, tMin);
      tPref = std::max(pf + pad, tPref);
      tFlex = std::max(fx, tFlex);
    } else {
      tMin += mn + spacing;
      tPref += pf + spacing;
      tFlex += fx;
    }
  }
  if (!cross && !kids.empty()) {
    // The loop added one gap per child, which is one too many: three children of 50 with spacing
    // 10 and padding 20 give 20 + 180 - 10 = 190.
    tMin -= spacing;
    tPref -= spacing;
  }
  min = tMin;
  preferred = std::max(tMin, tPref);
  flexible = tFlex;
}

void HorizontalOrVerticalLayoutGroup::layout() {
  auto kids = layoutChildren();
  RectTransform& own = rectTransformOf(gameObject());
  // Controlled widths are set before axis 1 begins, so that wrapped text reports the height for
  // its new width.
  for (int axis = 0; axis < 2; ++axis) {
    float size = axisSize(own, axis);
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float align = alignmentOnAxis(axis);
    float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    bool cross = isVertical() != (axis == 1);
    if (cross) {
      float inner = size - pad;
      for (auto* c : kids) {
        float mn, pf, fx;
        childSizes(*c, axis, control, expand, mn, pf, fx);
        // A flexible child may fill the inner space; others stop at their preferred size. clampTo
        // tests the lower bound first, so a minimum above the upper bound wins, a case std::clamp
        // does not allow.
        float required = clampTo(inner, mn, fx > 0 ? size : pf);
        float start = startOffset(axis, required);
        if (control) {
          setChildAlongAxis(*c, axis, start, required);
        } else {
          float offsetInCell = (required - c->sizeDelta[axis]) * align;
          setChildAlongAxis(*c, axis, start + offsetInCell, std::nullopt);
        }
      }
    } else {
      float tMin, tPref, tFlex;
      calcSizes(axis, tMin, tPref, tFlex);
      float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
      float flexMult = 0;
      // Spare room is shared by flexible weight: at size 300 without padding or spacing, two
      // children preferring 100 with weights 1 and 3 leave 100, so flexMult is 25 and they become
      // 125 and 175.
      float surplus = size - tPref;
      if (surplus > 0) {
        // Nothing claims the surplus, so the whole block is shifted by the alignment. startOffset
        // adds the padding itself, so it is taken off tPref here.
        if (tFlex == 0)
          pos = startOffset(axis, tPref - pad);
        else if (tFlex > 0)
          flexMult = surplus / tFlex;
      }
      float lerp = 0;
      // Below the preferred total, children shrink towards their minimum: size 150 between totals
      // 100 and 200 gives 0.5, and a child of 40 to 80 gets 60. Equal totals would divide by zero.
      if (tMin != tPref) lerp = std::clamp((size - tMin) / (tPref - tMin), 0.0f, 1.0f);
      for (auto* c : kids) {
        float mn, pf, fx;
        childSizes(*c, axis, control, expand, mn, pf, fx);
        float childSize = mn + (pf - mn) * lerp + fx * flexMult;
        if (control) {
          setChildAlongAxis(*c, axis, pos, childSize);
        } else {
          float offsetInCell = (childSize - c->sizeDelta[axis]) * align;
          setChildAlongAxis(*c, axis, pos + offsetInCell, std::nullopt);
        }
        pos += childSize + spacing;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------

void GridLayoutGroup::calcSizes(int axis, float& min, float& preferred, float& flexible) const {
  int n = static_cast<int>(layoutChildren().size());
  flexible = 0;
  if (axis == 0) {
    int minCols, prefCols;
    if (constraint == Constraint::FixedColumnCount) {
      minCols = prefCols = constraintCount;
    } else if (constraint == Constraint::FixedRowCount) {
      // The small subtraction keeps rounding error in the quotient from adding a column.
      minCols = prefCols = static_cast<int>(std::ceil(n / static_cast<float>(std::max(1, constraintCount)) - 0.001f));
    } else {
      minCols = 1;
      prefCols = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    }
    min = static_cast<float>(padding.horizontal()) + (cellSize.x + spacing.x) * static_cast<float>(minCols) - spacing.x;
    preferred = static_cast<float>(padding.horizontal()) + (cellSize.x + spacing.x) * static_cast<float>(prefCols) - spacing.x;
  } else {
    int rows;
    if (constraint == Constraint::FixedColumnCount) {
      rows = static_cast<int>(std::ceil(n / static_cast<float>(std::max(1, constraintCount)) - 0.001f));
    } else if (constraint == Constraint::FixedRowCount) {
      rows = constraintCount;
    } else {
      // The row count follows from the current width, so the width has to be set first. At width
      // 320 without padding, cells of 100 and spacing 10, 330 / 110 fits 3 columns, and 7 children
      // need 3 rows.
      float width = axisSize(rectTransformOf(gameObject()), 0);
      int cols = std::max(1, static_cast<int>(std::floor((width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) /
                                                       (cellSize.x + spacing.x))));
      rows = static_cast<int>(std::ceil(n / static_cast<float>(cols)));
    }
    min = preferred = static_cast<float>(padding.vertical()) + (cellSize.y + spacing.y) * static_cast<float>(rows) - spacing.y;
  }
  preferred = std::max(preferred, min);
}

void GridLayoutGroup::layout() {
  auto kids = layoutChildren();
  int n = static_cast<int>(kids.size());
  if (n == 0) return;
  RectTransform& own = rectTransformOf(gameObject());
  float width = axisSize(own, 0), height = axisSize(own, 1);
  int countX = 1, countY = 1;
  int cc = std::max(1, constraintCount);
  if (constraint == Constraint::FixedColumnCount) {
    countX = cc;
    countY = static_cast<int>(std::ceil(n / static_cast<float>(countX) - 0.001f));
  } else if (constraint == Constraint::FixedRowCount) {
    countY = cc;
    countX = static_cast<int>(std::ceil(n / static_cast<float>(countY) - 0.001f));
  } else {
    // A step of zero or less gives no usable quotient, so the count becomes the number of
    // children.
    countX = cellSize.x + spacing.x <= 0
                 ? n
                 : std::max(1, static_cast<int>(std::floor((width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) /
                                                           (cellSize.x + spacing.x))));
    countY = cellSize.y + spacing.y <= 0
                 ? n
                 : std::max(1, static_cast<int>(std::floor((height - static_cast<float>(padding.vertical()) + spacing.y + 0.001f) /
                                                           (cellSize.y + spacing.y))));
  }
  int cornerX = static_cast<int>(startCorner) % 2;
  int cornerY = static_cast<int>(startCorner) / 2;
  int perMain, actualX, actualY;
  if (startAxis == Axis::Horizontal) {
    perMain = countX;
    // Limits the block to the cells in use, so three children in a row with room for five are
    // aligned as a block of three.
    actualX = std::clamp(countX, 1, n);
    actualY = std::clamp(countY, 1, static_cast<int>(std::ceil(n / static_cast<float>(perMain))));
  } else {
    perMain = countY;
    actualY = std::clamp(countY, 1, n);
    actualX = std::clamp(countX, 1, static_cast<int>(std::ceil(n / static_cast<float>(perMain))));
  }
  Vec2 required{static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
                static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y};
  Vec2 start{startOffset(0, required.x), startOffset(1, required.y)};
  for (int i = 0; i < n; ++i) {
    int px, py;
    if (startAxis == Axis::Horizontal) {
      px = i % perMain;
      py = i / perMain;
    } else {
      px = i / perMain;
      py = i % perMain;
    }
    // Mirrors within the used columns: with three, column 0 becomes 2.
    if (cornerX == 1) px = actualX - 1 - px;
    if (cornerY == 1) py = actualY - 1 - py;
    setChildAlongAxis(*kids[i], 0, start.x + (cellSize.x + spacing.x) * static_cast<float>(px), cellSize.x);
    setChildAlongAxis(*kids[i], 1, start.y + (cellSize.y + spacing.y) * static_cast<float>(py), cellSize.y);
  }
}

// ---------------------------------------------------------------------------------------

void ContentSizeFitter::fit() {
  RectTransform& rt = rectTransformOf(gameObject());
  for (int axis = 0; axis < 2; ++axis) {
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    if (mode == FitMode::Unconstrained) continue;
    float mn, pf, fx;
    layoutSizes(gameObject(), axis, mn, pf, fx);
    Vec2 before = rt.sizeDelta;
    rt.setSizeWithCurrentAnchors(axis, mode == FitMode::MinSize ? mn : pf);
    // Without this, the height measured next could come from an entry made for the old width.
    if (rt.sizeDelta != before) invalidateSizes(&gameObject());
  }
}

GameObject* verticalListContent(GameObject* viewport, float spacing, int padding) {
  GameObject* content = GameObject::create("Content", viewport);
  RectTransform& rt = rectTransformOf(*content);
  // Stretched along the viewport's top edge with the pivot there, so the content grows downwards
  // when its height changes.
  rt.anchorMin = {0, 1};
  rt.anchorMax = {1, 1};
  rt.pivot = {0.5f, 1};
  rt.anchoredPosition = {0, 0};
  rt.sizeDelta = {0, 0};
  content->addComponentWith<VerticalLayoutGroup>([&](VerticalLayoutGroup& v) {
    v.spacing = spacing;
    v.padding = {padding, padding, padding, padding};
    // Rows keep their own heights while their width follows the list; the fitter then sets the
    // content's height to their sum plus spacing and padding.
    v.childControlHeight = false;
    v.childForceExpandHeight = false;
    v.childControlWidth = true;
  });
  content->addComponentWith<ContentSizeFitter>(
      [](ContentSizeFitter& f) { f.verticalFit = ContentSizeFitter::FitMode::PreferredSize; });
  return content;
}

namespace {
void layoutNode(GameObject* g) {
  if (!g->activeSelf() || g->destroyed()) return;
  if (layoutObjects().contains(g)) {
    // The fitter goes first, so the group places its children within the size just fitted.
    if (auto* f = g->getComponent<ContentSizeFitter>(); f && f->enabled()) f->fit();
    if (auto* l = g->getComponent<LayoutGroup>(); l && l->enabled()) l->layout();
  }
  for (std::size_t i = 0; i < g->childCount(); ++i) layoutNode(g->child(i));
}
}  // namespace

void runLayoutPass() {
  SizeMemo& m = memo();
  if (m.active) return;  // a layout callback asked again: the running pass covers it
  m.active = true;
  m.map.clear();
  m.children.clear();
  for (Scene* s : SceneManager::allScenes())
    for (auto& root : s->roots()) layoutNode(root.get());
  // The keys are bare pointers, so no entry may outlive the pass: an object could be destroyed
  // before the next one.
  m.map.clear();
  m.children.clear();
  m.active = false;
}

}  // namespace plat
