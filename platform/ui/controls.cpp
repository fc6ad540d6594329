// Controls: selectables, buttons, toggles, sliders, drop-downs, input fields, scroll views.
#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/ui.h"
#include "platform/ui/internal.h"

namespace plat {

namespace {
// A function-local static is built on first use, so a control can register however early it is
// enabled. The pointers are raw and non-owning: onEnable adds them, and onDisable and the
// destructor take them out.
std::vector<Selectable*>& selectables() {
  static std::vector<Selectable*> list;
  return list;
}

// Walks depth first, parent before children and siblings in child order. An inactive or destroyed
// object cuts off its whole subtree, while a disabled component is skipped on its own and its
// children are still visited.
void collectSelectables(GameObject* g, std::vector<Selectable*>& out) {
  if (!g->activeSelf() || g->destroyed()) return;
  for (auto* s : g->getComponents<Selectable>())
    if (s->enabled()) out.push_back(s);
  for (std::size_t i = 0; i < g->childCount(); ++i) collectSelectables(g->child(i), out);
}

// Interactable selectables in hierarchy order.
std::vector<Selectable*> navigationOrder() {
  // The list is rebuilt from the scenes on each call, so it follows changes to the hierarchy at
  // once, at the cost of a full walk per lookup.
  std::vector<Selectable*> all;
  for (Scene* s : SceneManager::allScenes())
    for (auto& root : s->roots()) collectSelectables(root.get(), all);
  std::vector<Selectable*> out;
  // A control that fails this filter is absent from its own navigation list, which is why the find
  // methods check for end().
  for (auto* s : all)
    if (s->isInteractable() && s->navigation.mode != Navigation::Mode::None) out.push_back(s);
  return out;
}

Color scaled(Color c, float m) { return {std::min(1.0f, c.r * m), std::min(1.0f, c.g * m), std::min(1.0f, c.b * m), std::min(1.0f, c.a * m)}; }
}  // namespace

// ---------------------------------------------------------------------------------------
// Selectable

const std::vector<Selectable*>& Selectable::all() { return selectables(); }

// Repeats the removal done in onDisable, so no dangling pointer stays in the list if the object
// dies without being disabled first. Removing an absent pointer does nothing.
Selectable::~Selectable() {
  auto& v = selectables();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Selectable::awake() {
  rectTransformOf(gameObject());
  // A graphic assigned beforehand is kept; otherwise the one on the same object is used. It may
  // still be null, which refreshVisuals accepts.
  if (!targetGraphic) targetGraphic = gameObject().getComponent<Graphic>();
  EventSystem::current();
}

void Selectable::onEnable() {
  selectables().push_back(this);
  refreshVisuals();
}

// Clears the press as well, since the matching pointer-up may not reach a disabled control and it
// would otherwise come back looking pressed.
void Selectable::onDisable() {
  auto& v = selectables();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  pressed_ = false;
  EventSystem* es = EventSystem::existing();
  if (es && es->currentSelectedGameObject() == &gameObject()) {
    // A control that goes away does not stay selected.
    bool otherLive = false;
    // Selection belongs to the GameObject rather than to one component, so it is dropped only when
    // no other live Selectable shares the object.
    for (auto* s : gameObject().getComponents<Selectable>())
      if (s != this && s->isActiveAndEnabled()) otherLive = true;
    if (!otherLive) es->setSelectedGameObject(nullptr);
  }
}

bool Selectable::isInteractable() const {
  return interactable && isActiveAndEnabled() && groupsAllowInteraction(gameObject());
}

void Selectable::select() { EventSystem::current().setSelectedGameObject(&gameObject()); }

// The order of the tests sets the priority: Disabled, Pressed, Selected, Highlighted, Normal. A
// selected control under the pointer therefore reports Selected, not Highlighted.
Selectable::State Selectable::currentState() const {
  if (!isInteractable()) return State::Disabled;
  if (pressed_) return State::Pressed;
  EventSystem* es = EventSystem::existing();
  if (!es) return State::Normal;
  if (es->currentSelectedGameObject() == &gameObject()) return State::Selected;
  // The hovered object is often a child such as a label, so the search climbs its parents until it
  // meets this control or runs out.
  for (GameObject* g = es->hoveredObject(); g; g = g->parent())
    if (g == &gameObject()) return State::Highlighted;
  return State::Normal;
}

// Derives the look afresh from currentState(), so callers change their state first and call this
// last. Without a target graphic there is nothing to update.
void Selectable::refreshVisuals() {
  Graphic* g = targetGraphic.get();
  if (!g) return;
  State st = currentState();
  if (transition == Transition::ColorTint) {
    Color c = colors.normalColor;
    switch (st) {
      case State::Highlighted: c = colors.highlightedColor; break;
      case State::Pressed: c = colors.pressedColor; break;
      case State::Selected: c = colors.selectedColor; break;
      case State::Disabled: c = colors.disabledColor; break;
      case State::Normal: break;
    }
    // The state colour goes into tint, leaving the graphic's own colour setting untouched.
    g->tint = scaled(c, colors.colorMultiplier);
  } else if (transition == Transition::SpriteSwap) {
    if (auto* im = dynamic_cast<Image*>(g)) {
      // Stays null for Normal, and also for a state with no sprite assigned, which clears the
      // override set by an earlier state.
      std::shared_ptr<Sprite> s;
      switch (st) {
        case State::Highlighted: s = spriteState.highlightedSprite; break;
        case State::Pressed: s = spriteState.pressedSprite; break;
        case State::Selected: s = spriteState.selectedSprite; break;
        case State::Disabled: s = spriteState.disabledSprite; break;
        case State::Normal: break;
      }
      im->overrideSprite = s;
    }
  }
}

// Explicit mode returns the assigned link as it is, even if that control is not interactable.
// Otherwise "up" means the previous entry in hierarchy order, not the nearest on screen: with A,
// B, C, going up from B gives A and from A gives null, without wrapping.
Selectable* Selectable::findSelectableOnUp() const {
  if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnUp.get();
  if (navigation.mode == Navigation::Mode::None) return nullptr;
  auto order = navigationOrder();
  auto it = std::find(order.begin(), order.end(), this);
  if (it == order.end() || it == order.begin()) return nullptr;
  return *(it - 1);
}

// Mirror of findSelectableOnUp: the next entry in hierarchy order, or null from the last one. The
// end() test must come first, because it + 1 is not valid on end().
Selectable* Selectable::findSelectableOnDown() const {
  if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnDown.get();
  if (navigation.mode == Navigation::Mode::None) return nullptr;
  auto order = navigationOrder();
  auto it = std::find(order.begin(), order.end(), this);
  if (it == order.end() || it + 1 == order.end()) return nullptr;
  return *(it + 1);
}

// The press is recorded before select(), so anything that refreshes during selection already sees
// Pressed. A control with navigation mode None shows the press but does not take the selection.
void Selectable::onPointerDown(PointerEventData&) {
  if (!isInteractable()) return;
  pressed_ = true;
  if (navigation.mode != Navigation::Mode::None) select();
  refreshVisuals();
}

// Has no interactable test on purpose of state: a control disabled in mid-press must still be
// released.
void Selectable::onPointerUp(PointerEventData&) {
  pressed_ = false;
  refreshVisuals();
}

// A clone starts with references copied from its source. Each goes through the map so that it can
// point at the clone's own counterpart, and the clone starts unpressed even if its source was held
// down.
void Selectable::onCloned(const CloneMap& map) {
  targetGraphic = map.remap(targetGraphic);
  navigation.selectOnUp = map.remap(navigation.selectOnUp);
  navigation.selectOnDown = map.remap(navigation.selectOnDown);
  navigation.selectOnLeft = map.remap(navigation.selectOnLeft);
  navigation.selectOnRight = map.remap(navigation.selectOnRight);
  pressed_ = false;
}

// ---------------------------------------------------------------------------------------
// Button

void Button::onPointerClick(PointerEventData&) {
  if (!isActiveAndEnabled() || !isInteractable()) return;
  onClick.invoke();
}

void Button::onCloned(const CloneMap& map) {
  Selectable::onCloned(map);
  onClick.remap(map);
}

// ---------------------------------------------------------------------------------------
// Toggle

void Toggle::onEnable() {
  // The checkmark graphic is shown and hidden through fadeAlpha, so its object stays active. It is
  // set here to match a value stored before the toggle was enabled.
  Selectable::onEnable();
  if (auto* g = group.get()) g->registerToggle(this);
  if (auto* gr = graphic.get()) gr->fadeAlpha = isOn_ ? 1.0f : 0.0f;
}

void Toggle::onDisable() {
  if (auto* g = group.get()) g->unregisterToggle(this);
  Selectable::onDisable();
}

void Toggle::setIsOn(bool on) { set(on, true); }
void Toggle::setIsOnWithoutNotify(bool on) { set(on, false); }

// The early return for an unchanged value also ends the recursion through the group, whose
// notifyToggleOn calls back into set() on the other members.
void Toggle::set(bool on, bool notify) {
  if (isOn_ == on) return;
  // Must be stored before the group is asked. When A is switched on while B is on, B is then told
  // to go off and anyTogglesOn() already finds A, so B is allowed to.
  isOn_ = on;
  ToggleGroup* g = group.get();
  if (g && g->isActiveAndEnabled() && isActiveAndEnabled()) {
    // Second case: the last lit toggle is being switched off in a group that forbids it. It is
    // turned back on here, and since isOn_ then differs from the requested value, no change event
    // is sent below.
    if (isOn_ || (!g->anyTogglesOn() && !g->allowSwitchOff)) {
      isOn_ = true;
      g->notifyToggleOn(*this, notify);
    }
  }
  if (auto* gr = graphic.get()) gr->fadeAlpha = isOn_ ? 1.0f : 0.0f;
  if (notify && isOn_ == on) onValueChanged.invoke(isOn_);
}

void Toggle::onPointerClick(PointerEventData&) {
  if (!isActiveAndEnabled() || !isInteractable()) return;
  // In a group without allowSwitchOff, clicking the lit toggle leaves it lit, because set()
  // reverts the change.
  setIsOn(!isOn_);
}

void Toggle::onCloned(const CloneMap& map) {
  Selectable::onCloned(map);
  graphic = map.remap(graphic);
  group = map.remap(group);
  onValueChanged.remap(map);
}

// Returns a copy, so callers that trigger callbacks do not iterate over members_ while toggles
// register or unregister. Members whose reference has gone null are left out.
std::vector<Toggle*> ToggleGroup::toggles() const {
  std::vector<Toggle*> out;
  for (auto& r : members_)
    if (auto* t = r.get()) out.push_back(t);
  return out;
}

bool ToggleGroup::anyTogglesOn() const {
  for (auto* t : toggles())
    if (t->isOn()) return true;
  return false;
}

void ToggleGroup::setAllTogglesOff() {
  bool old = allowSwitchOff;
  // Without this, the last lit toggle would switch itself back on in Toggle::set. The previous
  // setting is restored once all are off.
  allowSwitchOff = true;
  for (auto* t : toggles()) t->setIsOn(false);
  allowSwitchOff = old;
}

// The flag carries the caller's choice through to the other members, so a silent switch-on also
// switches them off silently. Their change events come before that of the toggle being switched
// on.
void ToggleGroup::notifyToggleOn(Toggle& on, bool sendCallback) {
  for (auto* t : toggles()) {
    if (t == &on) continue;
    if (sendCallback)
      t->setIsOn(false);
    else
      t->setIsOnWithoutNotify(false);
  }
}

// Registering twice has no effect, so a toggle has one entry however often it is enabled.
void ToggleGroup::registerToggle(Toggle* t) {
  for (auto& r : members_)
    if (r.get() == t) return;
  members_.push_back(Ref<Toggle>(t));
}

// Also sweeps out entries whose toggle no longer exists.
void ToggleGroup::unregisterToggle(Toggle* t) {
  members_.erase(std::remove_if(members_.begin(), members_.end(), [&](const Ref<Toggle>& r) { return !r || r.get() == t; }),
                 members_.end());
}

// ---------------------------------------------------------------------------------------
// Slider

float Slider::clampValue(float v) const {
  // minValue may be larger than maxValue to give a descending range, but std::clamp needs its
  // bounds in order.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  float c = std::clamp(v, lo, hi);
  if (wholeNumbers) c = std::round(c);
  return c;
}

// Clamps again on reading, so a change to the limits or to wholeNumbers takes effect without a new
// setValue.
float Slider::value() const { return clampValue(value_); }

void Slider::setValue(float v) { set(v, true); }
void Slider::setValueWithoutNotify(float v) { set(v, false); }

// NaN is refused because it passes through a clamp unchanged and compares unequal to everything,
// so it would stick and fire an event on every call.
void Slider::set(float v, bool notify) {
  if (std::isnan(v)) return;
  float n = clampValue(v);
  float before = value();
  value_ = n;
  // Runs even when the value is unchanged, since the limits or direction may have changed and
  // moved the drawn position.
  updateVisuals();
  if (n == before) return;
  if (notify) onValueChanged.invoke(n);
}

// An empty range gives 0 instead of a division by zero. A descending range works because both
// differences are negative: from 10 to 0, a value of 8 gives -2 / -10 = 0.2.
float Slider::normalizedValue() const {
  if (minValue == maxValue) return 0;
  return std::clamp((value() - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// Inverse of normalizedValue: in a range from 10 to 0, 0.2 gives 10 - 10 * 0.2 = 8. Rounding for
// wholeNumbers happens later, in clampValue.
void Slider::setNormalizedValue(float n) { setValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }

// Positions the parts through anchors, as fractions of their parent, so they follow when the
// slider is resized. With n = 0.3, the fill spans 0 to 0.3 along the axis, or 0.7 to 1 when
// reversed.
void Slider::updateVisuals() {
  int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
  bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  float n = normalizedValue();
  if (RectTransform* f = fillRect.get()) {
    auto* im = f->gameObject().getComponent<Image>();
    Vec2 aMin{0, 0}, aMax{1, 1};
    // A Filled image draws its own partial shape, so its rectangle keeps the full parent size and
    // only the amount changes.
    if (im && im->type == Image::Type::Filled) {
      im->fillAmount = n;
    } else if (reverse) {
      aMin[axis] = 1 - n;
    } else {
      aMax[axis] = n;
    }
    f->anchorMin = aMin;
    f->anchorMax = aMax;
  }
  if (RectTransform* h = handleRect.get()) {
    Vec2 aMin{0, 0}, aMax{1, 1};
    // Equal anchors on the sliding axis pin the handle to one point; on the other axis it stays
    // stretched across the parent.
    aMin[axis] = aMax[axis] = reverse ? 1 - n : n;
    h->anchorMin = aMin;
    h->anchorMax = aMax;
  }
}

void Slider::onEnable() {
  Selectable::onEnable();
  updateVisuals();
}

// Measures against the rectangle in which the handle moves, falling back to the fill's parent and
// then to the slider itself, so the handle lands under the pointer.
void Slider::valueFromPointer(Vec2 world) {
  RectTransform* area = nullptr;
  if (RectTransform* h = handleRect.get()) area = h->parentRectTransform();
  if (!area)
    if (RectTransform* f = fillRect.get()) area = f->parentRectTransform();
  if (!area) area = &rectTransformOf(gameObject());
  int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
  bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  Vec2 local;
  if (!area->worldToLocal(world, local)) return;
  Rect r = area->rect();
  float len = axis == 0 ? r.width : r.height;
  if (len <= 0) return;
  // Subtracting the rectangle's origin makes the result independent of the pivot: with r.x = -100,
  // a width of 200 and local.x = -50, n is 50 / 200 = 0.25, or 0.75 when reversed. Positions
  // beyond the ends are clamped.
  float n = std::clamp(((axis == 0 ? local.x - r.x : local.y - r.y)) / len, 0.0f, 1.0f);
  if (reverse) n = 1 - n;
  setNormalizedValue(n);
}

// The base call comes first so that the press and selection are in place before value listeners
// run.
void Slider::onPointerDown(PointerEventData& e) {
  Selectable::onPointerDown(e);
  if (!isInteractable()) return;
  valueFromPointer(e.position);
}

void Slider::onDrag(PointerEventData& e) {
  if (!isInteractable()) return;
  valueFromPointer(e.position);
}

void Slider::onCloned(const CloneMap& map) {
  Selectable::onCloned(map);
  fillRect = map.remap(fillRect);
  handleRect = map.remap(handleRect);
  onValueChanged.remap(map);
}

// ---------------------------------------------------------------------------------------
// Dropdown

void Dropdown::start() { refreshShownValue(); }

void Dropdown::setValue(int v) { set(v, true); }
void Dropdown::setValueWithoutNotify(int v) { set(v, false); }

void Dropdown::set(int v, bool notify) {
  // Out-of-range indices go to the nearest option: with three options, 7 becomes 2 and -1 becomes
  // 0. An empty list gives 0, because the upper bound would be -1.
  int n = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
  if (n == value_) {
    // The index is the same, but the option's text or image may have been edited since, so the
    // caption is still refreshed.
    refreshShownValue();
    return;
  }
  value_ = n;
  refreshShownValue();
  if (notify) onValueChanged.invoke(value_);
}

void Dropdown::addOptions(const std::vector<std::string>& texts) {
  for (auto& t : texts) options.push_back({t, nullptr});
  refreshShownValue();
}

// Sets the index directly, so no change event is sent.
void Dropdown::clearOptions() {
  options.clear();
  value_ = 0;
  refreshShownValue();
}

// An index without an option behind it, as with an empty list, blanks the caption. The image
// component is disabled when there is no sprite, so that it does not draw a plain rectangle.
void Dropdown::refreshShownValue() {
  bool valid = value_ >= 0 && value_ < static_cast<int>(options.size());
  if (Text* t = captionText.get()) t->text = valid ? options[value_].text : std::string();
  if (Image* im = captionImage.get()) {
    im->sprite = valid ? options[value_].image : nullptr;
    im->setEnabled(im->sprite != nullptr);
  }
}

// Tests destroyed() as well as the reference, so a list already marked for destruction counts as
// closed.
bool Dropdown::isExpanded() const {
  GameObject* l = list_.get();
  return l && !l->destroyed();
}

void Dropdown::show() {
  if (isExpanded() || !isActiveAndEnabled() || !isInteractable()) return;
  // The blocker sits on the outermost canvas and covers the screen; tapping it closes the list.
  GameObject* rootObj = &gameObject();
  // The loop does not stop at the first canvas; each later match overwrites the earlier, leaving
  // the outermost. If there is none, the drop-down itself is the parent.
  for (GameObject* g = &gameObject(); g; g = g->parent())
    if (g->getComponent<Canvas>()) rootObj = g;
  GameObject* blocker = GameObject::create("Blocker", rootObj);
  RectTransform& brt = blocker->addComponent<RectTransform>();
  brt.anchorMin = {0, 0};
  brt.anchorMax = {1, 1};
  brt.sizeDelta = {0, 0};
  brt.anchoredPosition = {0, 0};
  blocker->addComponentWith<Canvas>([](Canvas& c) {
    c.overrideSorting = true;
    // One below the 30000 used for the list, so the rows stay above the blocker while ordinary
    // content lies beneath it.
    c.sortingOrder = 29999;
  });
  // Fully transparent: it is there to receive taps, not to be seen.
  blocker->addComponentWith<Image>([](Image& im) { im.color = Color::clear(); });
  auto& bb = blocker->addComponent<Button>();
  bb.transition = Selectable::Transition::None;
  bb.onClick.addListener<Dropdown>(this, [](Dropdown& d) { d.hide(); });
  blocker_ = blocker;

  GameObject* tmpl = templateObject.get();
  list_ = tmpl && !tmpl->destroyed() ? listFromTemplate(*tmpl) : plainList();
}

GameObject* Dropdown::listFromTemplate(GameObject& tmpl) {
  GameObject* list = GameObject::instantiate(tmpl, &gameObject());
  list->setName("Dropdown List");
  if (!list->getComponent<Canvas>())
    list->addComponentWith<Canvas>([](Canvas& c) {
      c.overrideSorting = true;
      c.sortingOrder = 30000;
    });
  GameObject* row = nullptr;
  // The search includes inactive children, as a row in a template may be switched off. A Toggle is
  // preferred to a Button.
  if (auto* t = list->getComponentInChildren<Toggle>(true))
    row = &t->gameObject();
  else if (auto* b = list->getComponentInChildren<Button>(true))
    row = &b->gameObject();
  // The row is copied next to itself, so the list root cannot serve as one. The list is still
  // shown, as an unmodified copy of the template.
  if (!row || row == list) {
    logWarning("Drop-down " + gameObject().path() + ": its list template has no row toggle or button");
    list->setActive(true);
    return list;
  }
  // The original row stays as a hidden pattern, and its copies start inactive, so they are fully
  // set up before being switched on.
  row->setActive(false);
  GameObject* holder = row->parent();
  RectTransform& rowRt = rectTransformOf(*row);
  float step = rowRt.rect().height > 0 ? rowRt.rect().height : itemHeight;
  for (std::size_t i = 0; i < options.size(); ++i) {
    GameObject* item = GameObject::instantiate(*row, holder);
    item->setName("Item " + std::to_string(i) + ": " + options[i].text);
    // Rows go downwards from the pattern, y growing upwards: with the pattern at -5 and a step of
    // 30, they sit at -5, -35 and -65.
    rectTransformOf(*item).anchoredPosition.y = rowRt.anchoredPosition.y - step * static_cast<float>(i);
    if (auto* label = item->getComponentInChildren<Text>(true)) label->text = options[i].text;
    int index = static_cast<int>(i);
    if (auto* t = item->getComponent<Toggle>()) {
      // Taken out of any group before activation, so that the group cannot alter the marks or send
      // events while the rows are being built.
      t->group.reset();
      t->setIsOnWithoutNotify(index == value_);
      // Added after the initial mark is set. The new toggle state is ignored: clicking the current
      // row switches it off, yet setValue sees the same index, sends no event, and the list
      // closes.
      t->onValueChanged.addListener<Dropdown>(this, [index](Dropdown& d, bool) {
        d.setValue(index);
        d.hide();
      });
    } else if (auto* b = item->getComponent<Button>()) {
      b->onClick.addListener<Dropdown>(this, [index](Dropdown& d) {
        d.setValue(index);
        d.hide();
      });
    }
    item->setActive(true);
  }
  list->setActive(true);
  return list;
}

// Builds a simple list in code when there is no template. Anchored to the lower edge of the
// drop-down with its pivot at the top, it hangs below and matches the drop-down's width.
GameObject* Dropdown::plainList() {
  GameObject* list = GameObject::create("Dropdown List", &gameObject());
  RectTransform& lrt = list->addComponent<RectTransform>();
  lrt.anchorMin = {0, 0};
  lrt.anchorMax = {1, 0};
  lrt.pivot = {0.5f, 1};
  lrt.anchoredPosition = {0, 0};
  // The height fits all rows without scrolling: five options at an itemHeight of 30 give 150.
  lrt.sizeDelta = {0, itemHeight * static_cast<float>(options.size())};
  list->addComponentWith<Canvas>([](Canvas& c) {
    c.overrideSorting = true;
    c.sortingOrder = 30000;
  });
  list->addComponentWith<Image>([](Image& im) { im.color = Color(0.15f, 0.16f, 0.2f, 1); });
  for (std::size_t i = 0; i < options.size(); ++i) {
    GameObject* item = GameObject::create("Item " + std::to_string(i) + ": " + options[i].text, list);
    RectTransform& irt = item->addComponent<RectTransform>();
    irt.anchorMin = {0, 1};
    irt.anchorMax = {1, 1};
    irt.pivot = {0.5f, 1};
    irt.sizeDelta = {0, itemHeight};
    irt.anchoredPosition = {0, -itemHeight * static_cast<float>(i)};
    item->addComponentWith<Image>([&](Image& im) {
      im.color = static_cast<int>(i) == value_ ? Color(0.25f, 0.45f, 0.45f, 1) : Color(0.2f, 0.22f, 0.27f, 1);
    });
    auto& b = item->addComponent<Button>();
    // Copied by value into the listener, which runs long after the loop variable has gone.
    int index = static_cast<int>(i);
    b.onClick.addListener<Dropdown>(this, [index](Dropdown& d) {
      d.setValue(index);
      d.hide();
    });
    GameObject* label = GameObject::create("Item Label", item);
    RectTransform& trt = label->addComponent<RectTransform>();
    trt.anchorMin = {0, 0};
    trt.anchorMax = {1, 1};
    trt.sizeDelta = {-20, 0};
    label->addComponentWith<Text>([&](Text& t) {
      t.text = options[i].text;
      // Option text is shown literally, even if it contains markup. With raycastTarget off, the
      // label lets clicks through to the row's button.
      t.richText = false;
      t.raycastTarget = false;
      t.alignment = TextAnchor::MiddleLeft;
      t.fontSize = itemHeight * 0.5f;
    });
  }
  return list;
}

// Clearing the references makes isExpanded() false at once. With nothing open the call has no
// effect, so it can be made unconditionally.
void Dropdown::hide() {
  if (GameObject* l = list_.get()) GameObject::destroy(l);
  if (GameObject* b = blocker_.get()) GameObject::destroy(b);
  list_.reset();
  blocker_.reset();
}

void Dropdown::onPointerClick(PointerEventData&) {
  if (!isActiveAndEnabled() || !isInteractable()) return;
  if (isExpanded())
    hide();
  else
    show();
}

void Dropdown::onDisable() {
  // The blocker may hang from an outer canvas rather than from this object, so it would stay
  // behind and keep catching taps if it were not removed here.
  hide();
  Selectable::onDisable();
}

void Dropdown::onCloned(const CloneMap& map) {
  Selectable::onCloned(map);
  captionText = map.remap(captionText);
  captionImage = map.remap(captionImage);
  templateObject = map.remap(templateObject);
  onValueChanged.remap(map);
  // An open list and blocker belong to the source; the clone starts closed and must not destroy
  // them through its own hide().
  list_.reset();
  blocker_.reset();
}

// ---------------------------------------------------------------------------------------
// InputField

namespace {
// The limit counts code points, not bytes, so a multi-byte character is not cut in half: "héllo"
// with limit 3 gives "hél", which is four bytes. Zero or less means no limit.
std::string limited(const std::string& t, int limit) {
  if (limit <= 0) return t;
  auto cps = utf8::decode(t);
  if (static_cast<int>(cps.size()) <= limit) return t;
  cps.resize(static_cast<std::size_t>(limit));
  return utf8::encode(cps);
}
}  // namespace

void InputField::onEnable() {
  Selectable::onEnable();
  updateLabel();
}

// Ends a running edit first, so listeners receive onEndEdit with the current text before the base
// class drops the selection.
void InputField::onDisable() {
  deactivateInputField();
  Selectable::onDisable();
}

void InputField::setText(const std::string& t) { set(t, true); }
void InputField::setTextWithoutNotify(const std::string& t) { set(t, false); }

// Text set from code is cut to the limit but not filtered by accepts(). The comparison uses the
// cut text, so setting "abcd" over "abc" with a limit of 3 sends no event.
void InputField::set(const std::string& t, bool notify) {
  std::string n = limited(t, characterLimit);
  if (n == text_) return;
  text_ = std::move(n);
  // The caret is a code-point index from 0 to the length; shorter text pulls it back, so later
  // inserts and erases stay in range.
  caret_ = std::min(caret_, static_cast<int>(utf8::length(text_)));
  updateLabel();
  if (notify) onValueChanged.invoke(text_);
}

// One mask character per code point, not per byte, so an accented letter shows as one.
std::string InputField::displayText() const {
  if (contentType == ContentType::Password) return std::string(utf8::length(text_), asteriskChar);
  return text_;
}

void InputField::updateLabel() {
  if (Text* t = textComponent.get()) {
    // Typed markup must appear as written, not be interpreted as formatting.
    t->richText = false;
    t->text = displayText();
  }
  if (Graphic* p = placeholder.get()) p->setEnabled(text_.empty());
}

void InputField::setCaretPosition(int p) { caret_ = std::clamp(p, 0, static_cast<int>(utf8::length(text_))); }

void InputField::activateInputField() {
  if (focused_ || !isInteractable()) return;
  // Set before select(), which can lead to onSelect and back into this method; the guard above
  // then stops the second pass.
  focused_ = true;
  // Kept so that Escape can restore the text as it was when editing began.
  original_ = text_;
  caret_ = static_cast<int>(utf8::length(text_));
  if (EventSystem::current().currentSelectedGameObject() != &gameObject()) select();
}

// The flag is cleared before the event, so a listener that moves the selection away does not cause
// a second onEndEdit.
void InputField::deactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  onEndEdit.invoke(text_);
}

bool InputField::accepts(std::uint32_t cp) const {
  // Refuses control characters in every content type, which includes tab and line breaks. 0xA0,
  // refused for e-mail below, is the no-break space.
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return false;
  switch (contentType) {
    case ContentType::EmailAddress: return cp != ' ' && cp != 0xA0;
    case ContentType::IntegerNumber: return (cp >= '0' && cp <= '9') || cp == '-';
    case ContentType::DecimalNumber: return (cp >= '0' && cp <= '9') || cp == '-' || cp == '.';
    default: return true;
  }
}

// Filters character by character, so pasted text loses only what does not fit: "1.2.3" in an empty
// decimal field becomes "1.23". Listeners get one event per call, and none if nothing was
// accepted.
void InputField::insertText(std::string_view s) {
  if (!focused_ || readOnly) return;
  auto cps = utf8::decode(text_);
  auto add = utf8::decode(s);
  bool changed = false;
  for (auto cp : add) {
    if (!accepts(cp)) continue;
    // Once the field is full no later character can fit either, hence break and not continue.
    if (characterLimit > 0 && static_cast<int>(cps.size()) >= characterLimit) break;
    // A minus sign is taken only at the very start and only once: "-5" passes in an empty field,
    // while "5-2" becomes "52".
    if (cp == '-' && (contentType == ContentType::IntegerNumber || contentType == ContentType::DecimalNumber) &&
        (caret_ != 0 || std::find(cps.begin(), cps.end(), U'-') != cps.end()))
      continue;
    if (cp == '.' && contentType == ContentType::DecimalNumber && std::find(cps.begin(), cps.end(), U'.') != cps.end())
      continue;
    cps.insert(cps.begin() + caret_, cp);
    ++caret_;
    changed = true;
  }
  if (!changed) return;
  text_ = utf8::encode(cps);
  updateLabel();
  onValueChanged.invoke(text_);
}

// Cases that change the text break out to the shared re-encoding and event at the end; the others
// return. Caret movement is allowed in a read-only field, deletion is not.
void InputField::processKey(Key k) {
  if (!focused_) return;
  auto cps = utf8::decode(text_);
  int len = static_cast<int>(cps.size());
  switch (k) {
    case Key::Backspace:
      if (readOnly || caret_ == 0) return;
      cps.erase(cps.begin() + caret_ - 1);
      --caret_;
      break;
    case Key::Delete:
      if (readOnly || caret_ >= len) return;
      cps.erase(cps.begin() + caret_);
      break;
    case Key::Left: caret_ = std::max(0, caret_ - 1); return;
    case Key::Right: caret_ = std::min(len, caret_ + 1); return;
    case Key::Home: caret_ = 0; return;
    case Key::End: caret_ = len; return;
    case Key::Return:
    case Key::KeypadEnter: deactivateInputField(); return;
    case Key::Escape:
    case Key::Back: {
      // Cancelling restores the saved text before onEndEdit, so listeners receive the original and
      // not the abandoned edit. The flag is cleared directly because deactivateInputField() would
      // send the event too early.
      std::string orig = original_;
      focused_ = false;
      set(orig, true);
      onEndEdit.invoke(text_);
      return;
    }
    default: return;
  }
  text_ = utf8::encode(cps);
  updateLabel();
  onValueChanged.invoke(text_);
}

void InputField::onPointerClick(PointerEventData&) {
  if (!isActiveAndEnabled() || !isInteractable()) return;
  activateInputField();
}

// Focus follows selection: being selected starts an edit, and losing the selection ends it with
// onEndEdit.
void InputField::onSelect() { activateInputField(); }
void InputField::onDeselect() { deactivateInputField(); }

void InputField::onCloned(const CloneMap& map) {
  Selectable::onCloned(map);
  textComponent = map.remap(textComponent);
  placeholder = map.remap(placeholder);
  onValueChanged.remap(map);
  onEndEdit.remap(map);
  // The clone keeps the copied text but is not in an edit, even if its source was.
  focused_ = false;
}

// ---------------------------------------------------------------------------------------
// ScrollRect

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.get()) return v;
  return &rectTransformOf(gameObject());
}

// Gives the content's bounding box in the view's coordinates, built from its corners so that scale
// and rotation count. Without content it returns the view's own rectangle, which reads as nothing
// to scroll.
Rect ScrollRect::contentInView() const {
  RectTransform* c = content.get();
  RectTransform* v = viewRect();
  if (!c) return v->rect();
  auto corners = c->worldCorners();
  Vec2 lo, hi;
  bool first = true;
  for (auto& w : corners) {
    Vec2 l;
    if (!v->worldToLocal(w, l)) continue;
    if (first) {
      lo = hi = l;
      first = false;
    } else {
      lo = {std::min(lo.x, l.x), std::min(lo.y, l.y)};
      hi = {std::max(hi.x, l.x), std::max(hi.y, l.y)};
    }
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// The position is the share of the hidden length lying before the view's lower edge: content 300
// high from -50 in a view 100 high from 0 gives 50 / 200 = 0.25. Vertically, 1 shows the top and 0
// the bottom.
Vec2 ScrollRect::normalizedPosition() const {
  Rect view = viewRect()->rect();
  Rect c = contentInView();
  Vec2 out;
  for (int axis = 0; axis < 2; ++axis) {
    float cs = c.size()[axis], vs = view.size()[axis];
    float cmin = c.min()[axis], vmin = view.min()[axis];
    // Content that fits has no hidden length to divide by, so the result is just 0 or 1. The small
    // margin also catches sizes that differ by rounding alone.
    if (cs <= vs + 1e-4f)
      out[axis] = vmin > cmin ? 1.0f : 0.0f;
    else
      out[axis] = (vmin - cmin) / (cs - vs);
  }
  return out;
}

void ScrollRect::setNormalizedPosition(Vec2 n) {
  Rect view = viewRect()->rect();
  Rect c = contentInView();
  Vec2 delta;
  for (int axis = 0; axis < 2; ++axis) {
    float hidden = c.size()[axis] - view.size()[axis];
    // Inverse of normalizedPosition: with 200 hidden and a view starting at 0, n = 0.25 puts the
    // content's lower edge at -50.
    float desiredMin = view.min()[axis] - n[axis] * hidden;
    delta[axis] = desiredMin - c.min()[axis];
  }
  moveContentBy(delta);
  onValueChanged.invoke(normalizedPosition());
}

// The other axis is read back and passed on, so it keeps its place.
void ScrollRect::setHorizontalNormalizedPosition(float v) { setNormalizedPosition({v, normalizedPosition().y}); }
void ScrollRect::setVerticalNormalizedPosition(float v) { setNormalizedPosition({normalizedPosition().x, v}); }

void ScrollRect::moveContentBy(Vec2 delta) {
  if (RectTransform* c = content.get()) c->anchoredPosition += delta;
}

void ScrollRect::clampContent() {
  if (movementType != MovementType::Clamped || !content) return;
  Rect view = viewRect()->rect();
  Rect c = contentInView();
  Vec2 delta;
  for (int axis = 0; axis < 2; ++axis) {
    float cmin = c.min()[axis], cmax = c.max()[axis], vmin = view.min()[axis], vmax = view.max()[axis];
    // Content larger than the view must cover it: a view of 0 to 100 and content of 20 to 320 give
    // a shift of -20. Smaller content must instead stay inside, so a start at -10 gives +10.
    if (c.size()[axis] >= view.size()[axis]) {
      if (cmin > vmin) delta[axis] = vmin - cmin;
      else if (cmax < vmax) delta[axis] = vmax - cmax;
    } else {
      if (cmin < vmin) delta[axis] = vmin - cmin;
      else if (cmax > vmax) delta[axis] = vmax - cmax;
    }
  }
  moveContentBy(delta);
}

void ScrollRect::onBeginDrag(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  dragStartContent_ = content->anchoredPosition;
  // From the press, so the content keeps up with the finger across the drag threshold.
  viewRect()->worldToLocal(e.pressPosition, dragStartPointer_);
}

void ScrollRect::onDrag(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  Vec2 now;
  if (!viewRect()->worldToLocal(e.position, now)) return;
  Vec2 d = now - dragStartPointer_;
  // Measured from the start of the drag and not from the last event, so errors do not add up.
  // After hitting a limit, the content moves again once the pointer is back where the limit was
  // reached.
  Vec2 target = dragStartContent_ + d;
  // A locked axis keeps its current position, not the one from the start of the drag, so changes
  // made meanwhile survive.
  if (!horizontal) target.x = content->anchoredPosition.x;
  if (!vertical) target.y = content->anchoredPosition.y;
  content->anchoredPosition = target;
  clampContent();
  onValueChanged.invoke(normalizedPosition());
}

void ScrollRect::onEndDrag(PointerEventData&) {}

void ScrollRect::onScroll(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  Vec2 d = e.scrollDelta;
  // Content moves against the wheel's vertical direction: a positive delta lowers it and brings
  // what lies above into view.
  d.y *= -1;
  if (vertical && !horizontal) {
    // A view that scrolls along one axis uses the stronger of the two inputs, so a vertical wheel
    // also drives a horizontal list: a delta of (0, 2) becomes y = -2 and then x = -2.
    if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
    d.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
    d.y = 0;
  }
  moveContentBy(d * scrollSensitivity);
  clampContent();
  onValueChanged.invoke(normalizedPosition());
}

void ScrollRect::onCloned(const CloneMap& map) {
  content = map.remap(content);
  viewport = map.remap(viewport);
  onValueChanged.remap(map);
}

}  // namespace plat
