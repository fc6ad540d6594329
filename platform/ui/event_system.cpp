// The event system: injected input becomes pointer, drag, scroll, key and text events.
#include <algorithm>

#include "platform/log.h"
#include "platform/ui.h"
#include "platform/ui/internal.h"

namespace plat {

namespace {

// Calls every live, enabled component of one object that implements I, and returns true if at
// least one was called, even if it threw. A null or destroyed object gives false.
template <class I, class F>
bool dispatchOn(GameObject* go, F&& call) {
  if (!go || go->destroyed()) return false;
  bool handled = false;
  // Handlers may change the object's component list, so the loop walks a copy of the pointers.
  std::vector<Component*> comps;
  for (auto& c : go->components()) comps.push_back(c.get());
  Ref<GameObject> keep(go);
  for (Component* c : comps) {
    // A handler may destroy the object; the remaining components are then skipped.
    if (!keep) break;
    auto* h = dynamic_cast<I*>(c);
    if (!h || !c->isActiveAndEnabled() || c->destroyed()) continue;
    handled = true;
    // Exceptions are logged and swallowed here, so one failing handler does not stop its siblings
    // or the rest of the event queue.
    try {
      call(*h);
    } catch (const std::exception& e) {
      logError("Exception in " + c->typeName() + " on " + go->path() + ": " + e.what());
    } catch (...) {
      logError("Exception in " + c->typeName() + " on " + go->path());
    }
  }
  return handled;
}

template <class I>
GameObject* findHandler(GameObject* go) {
  for (GameObject* g = go; g; g = g->parent()) {
    if (g->destroyed()) continue;
    for (auto& c : g->components())
      if (dynamic_cast<I*>(c.get()) && c->isActiveAndEnabled() && !c->destroyed()) return g;
  }
  return nullptr;
}

GameObject* nearestSelectable(GameObject* go) {
  for (GameObject* g = go; g; g = g->parent())
    for (auto* s : g->getComponents<Selectable>())
      if (s->isActiveAndEnabled()) return g;
  return nullptr;
}

}  // namespace

EventSystem* EventSystem::existing() { return Engine::instance().system<EventSystem>(); }

void EventSystem::install() {
  if (!existing()) Engine::instance().addSystem(std::make_shared<EventSystem>());
}

// Creates the system on first use, whereas existing() may return null.
EventSystem& EventSystem::current() {
  install();
  return *existing();
}

// Injection just queues. Handlers run later, from input(), in the order the events were injected.
void EventSystem::injectPointer(PointerPhase phase, Vec2 position, int pointerId) {
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::Pointer;
  e.phase = phase;
  e.position = position;
  e.pointerId = pointerId;
  queue_.push_back(std::move(e));
}

void EventSystem::injectScroll(Vec2 position, Vec2 delta) {
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::Scroll;
  e.position = position;
  e.delta = delta;
  queue_.push_back(std::move(e));
}

void EventSystem::injectKey(Key key, bool down) {
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::Key;
  e.key = key;
  e.down = down;
  queue_.push_back(std::move(e));
}

void EventSystem::injectText(std::string_view utf8) {
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::Text;
  // The view is copied because the caller's buffer may be gone by the time input() reads the
  // queue.
  e.text = std::string(utf8);
  queue_.push_back(std::move(e));
}

void EventSystem::setSelectedGameObject(GameObject* go) {
  // Reselecting the same object sends no callbacks and leaves the change counter alone.
  if (selected_.get() == go) return;
  Ref<GameObject> old = selected_;
  // The new selection is stored before the callbacks run, so onDeselect already sees it as
  // current.
  selected_ = go;
  ++selectionChanges_;
  if (GameObject* o = old.get())
    for (auto* s : o->getComponents<Selectable>()) {
      s->onDeselect();
      s->refreshVisuals();
    }
  if (go)
    for (auto* s : go->getComponents<Selectable>()) {
      s->onSelect();
      s->refreshVisuals();
    }
}

std::vector<GameObject*> EventSystem::raycastAll(Vec2 position) const {
  std::vector<GameObject*> out;
  auto graphics = graphicsInOrder(false);
  // Walks the ordered graphics from last to first, so later ones win. An object with two graphics
  // under the point is listed twice.
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
    if (!groupsAllowRaycast(g->gameObject())) continue;
    if (!g->raycastHit(position)) continue;
    out.push_back(&g->gameObject());
  }
  return out;
}

// Applies the same filters as raycastAll but stops at the first hit.
GameObject* EventSystem::raycast(Vec2 position) const {
  auto graphics = graphicsInOrder(false);
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
    if (!groupsAllowRaycast(g->gameObject())) continue;
    if (g->raycastHit(position)) return &g->gameObject();
  }
  return nullptr;
}

// Casts afresh at the pointer's last recorded position. An id that has sent no event gives false.
bool EventSystem::isPointerOverGameObject(int pointerId) const {
  for (auto& [id, ps] : pointers_)
    if (id == pointerId) return raycast(ps.data.position) != nullptr;
  return false;
}

bool EventSystem::keyHeld(Key k) const { return std::find(held_.begin(), held_.end(), k) != held_.end(); }
bool EventSystem::keyDownThisFrame(Key k) const { return std::find(down_.begin(), down_.end(), k) != down_.end(); }
bool EventSystem::keyUpThisFrame(Key k) const { return std::find(up_.begin(), up_.end(), k) != up_.end(); }

bool EventSystem::anyPointerHeld() const {
  for (auto& [id, ps] : pointers_)
    if (ps.held) return true;
  return false;
}

// Finds the state for a pointer id, creating it on the first event from that id.
EventSystem::PointerState& EventSystem::pointer(int id) {
  for (auto& [pid, ps] : pointers_)
    if (pid == id) return ps;
  pointers_.emplace_back(id, PointerState{});
  pointers_.back().second.data.pointerId = id;
  return pointers_.back().second;
}

void EventSystem::input() {
  // The pressed and released lists last from one input() call to the next, which is what "this
  // frame" means in the queries.
  down_.clear();
  up_.clear();
  if (!queue_.empty()) {
    // Raycasts see the layout as it will be drawn.
    runLayoutPass();
    // Taking the queue first means that events injected by a handler wait for the next input()
    // call instead of growing the list being walked.
    auto events = std::move(queue_);
    queue_.clear();
    for (auto& e : events) {
      switch (e.kind) {
        case QueuedEvent::Kind::Pointer: processPointer(e); break;
        case QueuedEvent::Kind::Scroll: {
          PointerState& ps = pointer(0);
          ps.data.position = e.position;
          ps.data.scrollDelta = e.delta;
          GameObject* hit = raycast(e.position);
          if (GameObject* h = findHandler<ScrollHandler>(hit))
            dispatchOn<ScrollHandler>(h, [&](ScrollHandler& s) { s.onScroll(ps.data); });
          // Cleared after dispatch so that later events of pointer 0 do not carry an old scroll
          // amount.
          ps.data.scrollDelta = {};
          break;
        }
        case QueuedEvent::Kind::Key: processKey(e.key, e.down); break;
        case QueuedEvent::Kind::Text: {
          GameObject* sel = selected_.get();
          if (!sel) break;
          for (auto* f : sel->getComponents<InputField>())
            if (f->isFocused()) f->insertText(e.text);
          break;
        }
      }
    }
  }
  // Snapshot for advance(), which compares it to tell whether the selection changed after input
  // was handled.
  selectionChangesAtInput_ = selectionChanges_;
}

void EventSystem::processKey(Key key, bool down) {
  if (down) {
    // A repeat of a held key edits text but is not a new press.
    if (!keyHeld(key)) {
      held_.push_back(key);
      down_.push_back(key);
    }
    if (GameObject* sel = selected_.get())
      for (auto* f : sel->getComponents<InputField>())
        if (f->isFocused()) f->processKey(key);
  } else {
    // A key pressed and released within one batch is in both down_ and up_ but no longer in held_.
    held_.erase(std::remove(held_.begin(), held_.end(), key), held_.end());
    up_.push_back(key);
  }
}

void EventSystem::processPointer(const QueuedEvent& e) {
  PointerState& ps = pointer(e.pointerId);
  PointerEventData& d = ps.data;
  lastPointer_ = e.position;

  // Shared by Move and by an Up at a new position. Without a held press it just updates position,
  // delta and hover target.
  auto move = [&](Vec2 pos) {
    d.delta = pos - d.position;
    d.position = pos;
    d.pointerEnter = raycast(pos);
    if (!ps.held) return;
    GameObject* drag = ps.drag.get();
    if (!drag) return;
    // With a threshold of 10, a press at (100, 100) moved to (106, 108) has gone exactly 10 and
    // starts the drag. The same move then also sends onDrag.
    if (!d.dragging && (pos - d.pressPosition).length() >= dragThreshold) {
      d.dragging = true;
      dispatchOn<BeginDragHandler>(drag, [&](BeginDragHandler& h) { h.onBeginDrag(d); });
    }
    if (d.dragging) {
      GameObject* press = ps.press.get();
      // When a different object takes the drag, such as a scroll area around a button, the pressed
      // one gets its onPointerUp now and loses the click. If both are the same object, the click
      // stays possible.
      if (press && press != drag) {
        dispatchOn<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.onPointerUp(d); });
        d.eligibleForClick = false;
        ps.press.reset();
        d.pointerPress = nullptr;
      }
      // Checked again because the handlers above may have destroyed the drag target, which resets
      // this reference.
      if (ps.drag) dispatchOn<DragHandler>(drag, [&](DragHandler& h) { h.onDrag(d); });
    }
  };

  switch (e.phase) {
    case PointerPhase::Down: {
      if (ps.held) break;  // a second down without an up is ignored
      ps.held = true;
      d.position = d.pressPosition = e.position;
      d.delta = {};
      d.dragging = false;
      d.eligibleForClick = true;
      GameObject* hit = raycast(e.position);
      d.pointerEnter = d.pressRaycast = hit;
      // Pressing outside the selected object clears the selection. This comes before
      // onPointerDown, so a handler can still select its own object.
      if (nearestSelectable(hit) != selected_.get()) setSelectedGameObject(nullptr);
      GameObject* press = findHandler<PointerDownHandler>(hit);
      if (press)
        dispatchOn<PointerDownHandler>(press, [&](PointerDownHandler& h) { h.onPointerDown(d); });
      else
        press = findHandler<PointerClickHandler>(hit);
      ps.press = press;
      d.pointerPress = press;
      GameObject* drag = findHandler<DragHandler>(hit);
      if (!drag) drag = findHandler<BeginDragHandler>(hit);
      ps.drag = drag;
      d.pointerDrag = drag;
      break;
    }
    case PointerPhase::Move: move(e.position); break;
    case PointerPhase::Up: {
      if (!ps.held) break;
      // A release away from the last position counts as a move first, so a drag can begin, move
      // and end within a single Up event.
      if (e.position != d.position) move(e.position);
      GameObject* hit = raycast(e.position);
      d.pointerEnter = hit;
      GameObject* press = ps.press.get();
      if (press) dispatchOn<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.onPointerUp(d); });
      GameObject* clickHandler = findHandler<PointerClickHandler>(hit);
      // A click needs the press target to be the click handler found under the release point;
      // releasing elsewhere cancels it.
      if (press && press == clickHandler && d.eligibleForClick) {
        ++d.clickCount;
        dispatchOn<PointerClickHandler>(press, [&](PointerClickHandler& h) { h.onPointerClick(d); });
      }
      // Runs after up and click, while d.dragging is still true for the handlers.
      if (d.dragging)
        if (GameObject* drag = ps.drag.get())
          dispatchOn<EndDragHandler>(drag, [&](EndDragHandler& h) { h.onEndDrag(d); });
      ps.held = false;
      ps.press.reset();
      ps.drag.reset();
      d.pointerPress = d.pointerDrag = nullptr;
      d.dragging = false;
      d.eligibleForClick = false;
      break;
    }
  }
  // Hover follows pointer 0 alone; other pointers leave it unchanged.
  if (e.pointerId == 0) hover_ = d.pointerEnter;
}

void EventSystem::advance(double) {
  // Tab moves on only if nothing has changed the selection since input(). If the counter was 4
  // then and is 5 now, that choice stands.
  if (tabNavigation && keyDownThisFrame(Key::Tab) && selectionChanges_ == selectionChangesAtInput_) {
    if (GameObject* sel = selected_.get()) {
      bool back = keyHeld(Key::LeftShift) || keyHeld(Key::RightShift);
      for (auto* s : sel->getComponents<Selectable>()) {
        if (!s->isActiveAndEnabled()) continue;
        Selectable* next = back ? s->findSelectableOnUp() : s->findSelectableOnDown();
        if (next) setSelectedGameObject(&next->gameObject());
        // The first active Selectable decides, even when it has no neighbour to move to.
        break;
      }
    }
  }
  runLayoutPass();
  auto all = Selectable::all();
  for (auto* s : all) {
    s->refreshVisuals();
    if (auto* sl = dynamic_cast<Slider*>(s)) sl->updateVisuals();
  }
}

// Drops references to the dying object, so a later Up finds no press or drag target and sends it
// nothing.
void EventSystem::objectDestroyed(GameObject& go) {
  if (selected_.raw() == &go) selected_.reset();
  if (hover_.raw() == &go) hover_.reset();
  for (auto& [id, ps] : pointers_) {
    if (ps.press.raw() == &go) ps.press.reset();
    if (ps.drag.raw() == &go) ps.drag.reset();
  }
}

// ---------------------------------------------------------------------------------------

bool Input::getKey(Key k) {
  // Uses existing() so that polling does not create an event system; without one, these queries
  // return false or a default position.
  EventSystem* es = EventSystem::existing();
  return es && es->keyHeld(k);
}
bool Input::getKeyDown(Key k) {
  EventSystem* es = EventSystem::existing();
  return es && es->keyDownThisFrame(k);
}
bool Input::getKeyUp(Key k) {
  EventSystem* es = EventSystem::existing();
  return es && es->keyUpThisFrame(k);
}
Vec2 Input::pointerPosition() {
  EventSystem* es = EventSystem::existing();
  return es ? es->lastPointerPosition() : Vec2{};
}
bool Input::pointerHeld() {
  EventSystem* es = EventSystem::existing();
  return es && es->anyPointerHeld();
}

}  // namespace plat
