// Objects, scenes, routines and the frame loop share one world; they live in one file so
// the lifecycle rule is implemented in one place.
#include "platform/engine.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>

#include "platform/log.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/task.h"

namespace plat {

// One started coroutine. The running list and each RoutineHandle share it, so a handle can still
// be asked about a routine whose frame is long gone. ownerName is a plain copy, so an error can be
// logged without touching the owner.
struct RoutineState {
  Routine::Handle h;
  Ref<Component> owner;
  std::string ownerName;
  bool running = true;
  bool executing = false;  // inside resume(): the frame must not be destroyed under it
  ~RoutineState() {
    if (h) h.destroy();
  }
  // May be called repeatedly. When a routine stops itself, executing is true, so only the flag
  // drops here and resume() calls finish() again once control is back. The handle is emptied
  // before destroy(), so destructors of the routine's locals that lead back here find nothing to
  // destroy twice.
  void finish() {
    running = false;
    if (h && !executing) {
      auto hh = std::exchange(h, {});
      hh.destroy();
    }
  }
  // Resumes once; returns the routine's error when it ended by throwing.
  std::exception_ptr resume() {
    executing = true;
    h.resume();
    executing = false;
    std::exception_ptr err;
    if (h.done()) {
      // The promise lives inside the coroutine frame, so the error must be copied out before
      // finish() destroys that frame.
      err = h.promise().error;
      finish();
    } else if (!running) {
      // The routine was stopped while it was executing; finish() could not free the frame then and
      // does it now.
      finish();
    }
    return err;
  }
  // Resumes once and logs the error a routine ended with; returns whether it runs on.
  bool step() {
    if (auto err = resume()) {
      try {
        std::rethrow_exception(err);
      } catch (const std::exception& ex) {
        logError("Routine of " + ownerName + " failed: " + ex.what());
      } catch (...) {
        logError("Routine of " + ownerName + " failed");
      }
    }
    return running;
  }
};

// Opens loaded_ and roots_ of a Scene to the free functions here, which have to move whole trees
// in and out of scenes.
struct SceneAccess {
  static void setLoaded(Scene& s, bool on) { s.loaded_ = on; }
  static std::vector<std::unique_ptr<GameObject>>& roots(Scene& s) { return s.roots_; }
};

namespace {

// A load waits here until the end of a step. op is shared with the caller of loadSceneAsync, who
// reads progress from it and can hold the load back through allowSceneActivation.
struct PendingLoad {
  std::string name;
  LoadSceneMode mode;
  std::shared_ptr<AsyncOperation> op;
};

struct PendingUnload {
  std::string name;
  std::shared_ptr<AsyncOperation> op;
};

struct World {
  std::unordered_map<std::string, SceneManager::Builder> builders;
  std::vector<std::unique_ptr<Scene>> scenes;
  // Holds the trees passed to dontDestroyOnLoad. It stays out of scenes, so a Single load, which
  // empties scenes, does not touch it. Null until first needed.
  std::unique_ptr<Scene> kept;
  // Points into scenes and owns nothing; unloadScene moves it on when its scene goes. Null when no
  // scene is open.
  Scene* active = nullptr;
  // Set while a scene builder runs. Meanwhile new parentless objects go to this scene, and new
  // components collect in pendingAwake instead of waking.
  Scene* building = nullptr;
  std::vector<Component*> pendingAwake;
  // Components in the order they were registered, which is also the order of update calls. A
  // removed component leaves a null, counted in registryHoles, so the indices of the others hold
  // during a pass.
  std::vector<Component*> registry;
  std::size_t registryHoles = 0;
  std::vector<Component*> startQueue;
  std::vector<GameObject*> destroyObjects;
  std::vector<Component*> destroyComponents;
  std::vector<std::shared_ptr<RoutineState>> routines;
  std::vector<PendingLoad> loads;
  std::vector<PendingUnload> unloads;
};

World& world() {
  static World* w = new World();  // never freed: objects may outlive static destruction order
  return *w;
}

// __cxa_demangle returns a malloc'd buffer, hence std::free, which accepts null after a failure.
// On failure the raw name is used. The text after the last "::" is kept, so "plat::Component"
// becomes "Component".
std::string demangle(const char* n) {
  int status = 0;
  char* d = abi::__cxa_demangle(n, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : n;
  std::free(d);
  auto pos = out.rfind("::");
  return pos == std::string::npos ? out : out.substr(pos + 2);
}

// Runs one component callback and turns an exception into a log line, so one failing component
// does not end the frame for the others. State flags are set before calling this, so a callback
// that threw still counts as having run.
template <class F>
void guarded(Component* c, const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& ex) {
    logError("Exception in " + c->typeName() + "." + what + " on \"" + c->name() + "\": " + ex.what());
  } catch (...) {
    logError("Exception in " + c->typeName() + "." + what + " on \"" + c->name() + "\"");
  }
}

Scene& ensureActiveScene() {
  World& w = world();
  if (!w.active) {
    w.scenes.push_back(std::make_unique<Scene>("Untitled"));
    w.active = w.scenes.back().get();
    SceneAccess::setLoaded(*w.active, true);
  }
  return *w.active;
}

}  // namespace

// Privileged access used by the world to drive lifecycles.
struct LifecycleAccess {
  // Remembering the index in slot_ lets unregisterComponent clear the entry without searching the
  // registry.
  static void registerComponent(Component* c) {
    World& w = world();
    c->slot_ = w.registry.size();
    w.registry.push_back(c);
  }
  static void unregisterComponent(Component* c) {
    World& w = world();
    // The entry must really hold c: after Engine::reset() has cleared the registry, or when the
    // slot is already -1, there is nothing to clear. Writing null instead of erasing keeps the
    // loop in runUpdates on the right indices.
    if (c->slot_ < w.registry.size() && w.registry[c->slot_] == c) {
      w.registry[c->slot_] = nullptr;
      ++w.registryHoles;
    }
    c->slot_ = static_cast<std::size_t>(-1);
    auto& q = w.startQueue;
    q.erase(std::remove(q.begin(), q.end(), c), q.end());
    auto& p = w.pendingAwake;
    p.erase(std::remove(p.begin(), p.end(), c), p.end());
  }

  // live_ caches the whole condition, and onEnable or onDisable fires only when it flips. Call
  // this after changing any of its inputs. live_ is set before the callback, so a callback that
  // leads back here sees the new state and does not fire again.
  static void refreshLive(Component* c) {
    bool want = c->awoken_ && c->enabled_ && !c->destroyPending_ && c->go_ && c->go_->activeInHierarchy();
    if (want && !c->live_) {
      c->live_ = true;
      guarded(c, "onEnable", [&] { c->onEnable(); });
      // queuedStart_ keeps a component that is enabled, disabled and enabled again before the next
      // frame from entering the queue twice.
      if (!c->started_ && !c->queuedStart_) {
        c->queuedStart_ = true;
        world().startQueue.push_back(c);
      }
    } else if (!want && c->live_) {
      c->live_ = false;
      guarded(c, "onDisable", [&] { c->onDisable(); });
    }
  }

  // awake runs once, and needs an active object but not an enabled component: a disabled one gets
  // awake without onEnable. Components on an inactive object are picked up later, when refreshTree
  // runs on activation.
  static void tryAwake(Component* c) {
    if (world().building) return;  // the builder's components wake when it returns
    if (c->destroyPending_ || !c->go_ || !c->go_->activeInHierarchy()) return;
    if (!c->awoken_) {
      c->awoken_ = true;
      guarded(c, "awake", [&] { c->awake(); });
    }
    refreshLive(c);
  }

  // Pre-order over the subtree: wake or refresh every component.
  static void refreshTree(GameObject* g, bool deactivating) {
    // Copy: callbacks may add components.
    std::vector<Component*> comps;
    for (auto& c : g->components_) comps.push_back(c.get());
    for (Component* c : comps) {
      // Deactivating an object ends its routines for good; they do not resume on reactivation.
      // Disabling just the component through setEnabled leaves them running.
      if (deactivating) c->stopAllRoutines();
      if (!c->awoken_)
        tryAwake(c);
      else
        refreshLive(c);
    }
    std::vector<GameObject*> kids;
    for (auto& ch : g->children_) kids.push_back(ch.get());
    for (GameObject* k : kids) refreshTree(k, deactivating);
  }

  // Flags the whole subtree at once, so lookups and update calls skip it for the rest of the
  // frame, although the callbacks and the freeing come later.
  static void markDestroyed(GameObject* g) {
    g->destroyPending_ = true;
    for (auto& c : g->components_) c->destroyPending_ = true;
    for (auto& ch : g->children_) markDestroyed(ch.get());
  }

  // Children first, then the object's own components in order.
  static void runDestroyCallbacks(GameObject* g, const std::vector<std::shared_ptr<EngineSystem>>& systems) {
    std::vector<GameObject*> kids;
    for (auto& ch : g->children_) kids.push_back(ch.get());
    for (GameObject* k : kids) runDestroyCallbacks(k, systems);
    // Systems hear of the object after its children are done but before its own components get
    // onDisable and onDestroy, while the object is still whole.
    for (auto& s : systems) s->objectDestroyed(*g);
    for (auto& c : g->components_) destroyComponentCallbacks(c.get());
  }

  // Each flag is cleared before its callback, so a second call does nothing. A component that
  // never woke gets neither callback, and one that is awake but not live gets only onDestroy.
  static void destroyComponentCallbacks(Component* c) {
    c->stopAllRoutines();
    if (c->live_) {
      c->live_ = false;
      guarded(c, "onDisable", [&] { c->onDisable(); });
    }
    if (c->awoken_) {
      c->awoken_ = false;
      guarded(c, "onDestroy", [&] { c->onDestroy(); });
    }
  }

  static void startNow(Component* c) {
    // Cleared even when the start is skipped: a component disabled before its turn can then be
    // queued again by refreshLive when it next becomes live.
    c->queuedStart_ = false;
    if (c->started_ || !c->live_ || c->destroyPending_) return;
    c->started_ = true;
    guarded(c, "start", [&] { c->start(); });
  }

  static void updateNow(Component* c, bool late) {
    // A component that became live during this frame's starts or updates has not started yet, so
    // its first update comes in the next frame, after its start.
    if (!c->started_ || !c->live_ || c->destroyPending_) return;
    if (late)
      guarded(c, "lateUpdate", [&] { c->lateUpdate(); });
    else
      guarded(c, "update", [&] { c->update(); });
  }
};

// ---------------------------------------------------------------------------
// Component

Component::~Component() { LifecycleAccess::unregisterComponent(this); }

// Returns a reference, so the case without an object needs a string that outlives the call.
const std::string& Component::name() const {
  static const std::string none;
  return go_ ? go_->name() : none;
}

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Before awake only the flag is stored; tryAwake reads it when the component wakes.
  if (awoken_) LifecycleAccess::refreshLive(this);
}

bool Component::isActiveAndEnabled() const { return live_; }

// typeid on the dereferenced object gives the derived type, because Component is polymorphic.
std::string Component::typeName() const { return demangle(typeid(*this).name()); }

// Returns an empty handle for an invalid routine or an owner that is inactive or being destroyed.
// Otherwise the routine is resumed once right here, before the caller gets its handle.
RoutineHandle Component::startRoutine(Routine routine) {
  if (!routine.valid()) return {};
  if (!go_ || !go_->activeInHierarchy() || destroyPending_) {
    logWarning("Routine couldn't be started because \"" + name() + "\" is inactive or destroyed");
    return {};
  }
  auto st = std::make_shared<RoutineState>();
  st->h = routine.release();
  st->owner = Ref<Component>(this);
  st->ownerName = typeName() + " on \"" + name() + "\"";
  RoutineHandle handle(st);
  // A routine that ended in its first resume never enters the list; its handle already reports
  // that it is not running.
  if (!st->step()) return handle;
  world().routines.push_back(st);
  return handle;
}

void Component::stopRoutine(const RoutineHandle& handle) {
  // Handles of routines that belong to another component are ignored.
  if (handle.state() && handle.state()->owner.raw() == this) handle.state()->finish();
}

// Finished entries stay in the list until runRoutines sweeps them out, so this can be called from
// inside a running routine without shifting the indices that loop uses.
void Component::stopAllRoutines() {
  for (auto& r : world().routines)
    if (r->running && r->owner.raw() == this) r->finish();
}

bool RoutineHandle::running() const { return s_ && s_->running; }

namespace detail {
std::uint64_t currentFrame() { return Engine::instance().frameCount(); }
double currentTime() { return Engine::instance().time(); }
}  // namespace detail

// ---------------------------------------------------------------------------
// GameObject

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

// Children go before the object's own components. No onDisable or onDestroy is called from here:
// runDestroyCallbacks has to run before the object is released.
GameObject::~GameObject() {
  children_.clear();
  components_.clear();
}

GameObject* GameObject::create(std::string name, GameObject* parent) {
  if (parent) {
    auto obj = std::make_unique<GameObject>(std::move(name));
    GameObject* raw = obj.get();
    raw->parent_ = parent;
    raw->scene_ = parent->scene_;
    parent->children_.push_back(std::move(obj));
    return raw;
  }
  World& w = world();
  // An object without a parent lands in the scene being built, or else in the active one, which is
  // created as "Untitled" if there is none.
  Scene& s = w.building ? *w.building : ensureActiveScene();
  return create(std::move(name), s);
}

GameObject* GameObject::create(std::string name, Scene& scene) {
  auto obj = std::make_unique<GameObject>(std::move(name));
  GameObject* raw = obj.get();
  raw->scene_ = &scene;
  SceneAccess::roots(scene).push_back(std::move(obj));
  return raw;
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* g = this; g; g = g->parent_)
    if (!g->active_) return false;
  return true;
}

void GameObject::setActive(bool on) {
  if (active_ == on) return;
  bool wasActive = activeInHierarchy();
  active_ = on;
  bool nowActive = activeInHierarchy();
  // Components care only about the effective state. Switching on a child under an inactive parent
  // changes active_ but leaves activeInHierarchy() false before and after, so nothing is
  // refreshed.
  if (wasActive != nowActive) LifecycleAccess::refreshTree(this, !nowActive);
}

// Takes the object out of its parent's or scene's list and hands ownership to the caller, or null
// if it is in neither. parent_ is cleared but scene_ keeps its old value, so the caller must set
// it when the tree changes scene.
std::unique_ptr<GameObject> GameObject::detach() {
  std::vector<std::unique_ptr<GameObject>>* list =
      parent_ ? &parent_->children_ : (scene_ ? &SceneAccess::roots(*scene_) : nullptr);
  if (!list) return nullptr;
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it->get() == this) {
      auto out = std::move(*it);
      list->erase(it);
      parent_ = nullptr;
      return out;
    }
  }
  return nullptr;
}

void GameObject::setSceneRecursive(Scene* s) {
  scene_ = s;
  for (auto& ch : children_) ch->setSceneRecursive(s);
}

void GameObject::setParent(GameObject* newParent) {
  if (newParent == parent_) return;
  // Starting at newParent itself also catches an object being made its own parent. A cycle would
  // make the parent walks, such as activeInHierarchy(), endless.
  for (GameObject* g = newParent; g; g = g->parent_)
    if (g == this) {
      logError("Cannot make \"" + name_ + "\" a child of its own descendant");
      return;
    }
  bool wasActive = activeInHierarchy();
  // With a null newParent the object becomes a root of the scene it is already in.
  Scene* targetScene = newParent ? newParent->scene_ : scene_;
  auto self = detach();
  if (!self) return;
  if (newParent) {
    parent_ = newParent;
    newParent->children_.push_back(std::move(self));
  } else {
    SceneAccess::roots(*targetScene).push_back(std::move(self));
  }
  setSceneRecursive(targetScene);
  bool nowActive = activeInHierarchy();
  if (wasActive != nowActive) LifecycleAccess::refreshTree(this, !nowActive);
}

std::size_t GameObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : SceneAccess::roots(*scene_);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return i;
  return 0;
}

void GameObject::setSiblingIndex(std::size_t index) {
  auto& list = parent_ ? parent_->children_ : SceneAccess::roots(*scene_);
  std::size_t cur = siblingIndex();
  auto self = std::move(list[cur]);
  list.erase(list.begin() + static_cast<long>(cur));
  // The index counts positions after the object was taken out. In A, B, C, moving A to 1 gives B,
  // A, C; moving A to 9 is clamped to 2 and gives B, C, A.
  index = std::min(index, list.size());
  list.insert(list.begin() + static_cast<long>(index), std::move(self));
}

// Follows one name per level: "Panel/Title" looks for Panel here, then Title inside it. The first
// match in sibling order wins, without backtracking to a later sibling of the same name. Inactive
// children are found, dying ones are not, and an empty path gives the object itself.
GameObject* GameObject::findChild(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& ch : cur->children_)
      if (ch->name_ == part && !ch->destroyPending_) {
        next = ch.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return const_cast<GameObject*>(cur);
}

GameObject* GameObject::root() {
  GameObject* g = this;
  while (g->parent_) g = g->parent_;
  return g;
}

std::string GameObject::path() const {
  std::string p = name_;
  for (const GameObject* g = parent_; g; g = g->parent_) p = g->name_ + "/" + p;
  return p;
}

void GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->go_ = this;
  // A component added to an object already marked for destruction inherits the mark, so tryAwake
  // leaves it asleep.
  raw->destroyPending_ = destroyPending_;
  components_.push_back(std::move(c));
  LifecycleAccess::registerComponent(raw);
  World& w = world();
  if (w.building)
    w.pendingAwake.push_back(raw);
  else
    LifecycleAccess::tryAwake(raw);
}

namespace {
// Depth-first search that gives up on a branch at an inactive or dying object, so anything found
// is active in the hierarchy when g is a root.
GameObject* findIn(GameObject* g, std::string_view name) {
  if (!g->activeSelf() || g->destroyed()) return nullptr;
  if (g->name() == name) return g;
  for (std::size_t i = 0; i < g->childCount(); ++i)
    if (auto* f = findIn(g->child(i), name)) return f;
  return nullptr;
}
}  // namespace

GameObject* GameObject::find(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    // A path from a root: "Canvas/Panel".
    auto slash = name.find('/');
    std::string_view rootName = name.substr(0, slash);
    for (Scene* s : SceneManager::allScenes())
      for (auto& r : s->roots())
        if (r->name() == rootName && r->activeSelf() && !r->destroyed()) {
          GameObject* f = r->findChild(name.substr(slash + 1));
          // findChild also returns inactive objects, so they are filtered here; the search then
          // goes on to further roots with the same name.
          if (f && f->activeInHierarchy()) return f;
        }
    return nullptr;
  }
  for (Scene* s : SceneManager::allScenes())
    for (auto& r : s->roots())
      if (auto* f = findIn(r.get(), name)) return f;
  return nullptr;
}

// Only marks and queues. The callbacks and the freeing happen in runDestruction, so pointers to
// the object hold until then. Null and repeated requests are ignored.
void GameObject::destroy(GameObject* obj) {
  if (!obj || obj->destroyPending_) return;
  LifecycleAccess::markDestroyed(obj);
  world().destroyObjects.push_back(obj);
}

void GameObject::destroy(Component* comp) {
  if (!comp || comp->destroyPending_) return;
  comp->destroyPending_ = true;
  world().destroyComponents.push_back(comp);
}

// Copies the subtree without registering or waking anything. Each original and its copy go into
// the map, which instantiate later hands to onCloned.
void GameObject::cloneInto(GameObject& copy, CloneMap& map) const {
  map.add(this, &copy);
  copy.tag_ = tag_;
  copy.active_ = active_;
  for (auto& c : components_) {
    if (c->destroyPending_) continue;
    auto dup = c->clone();
    if (!dup) {
      logWarning(c->typeName() + " on \"" + name_ + "\" cannot be copied; the copy goes without it");
      continue;
    }
    map.add(c.get(), dup.get());
    // Set directly rather than through attach(), which would wake the copy before the rest of the
    // tree exists.
    dup->go_ = &copy;
    copy.components_.push_back(std::move(dup));
  }
  for (auto& ch : children_) {
    if (ch->destroyPending_) continue;
    auto kid = std::make_unique<GameObject>(ch->name_);
    kid->parent_ = &copy;
    ch->cloneInto(*kid, map);
    copy.children_.push_back(std::move(kid));
  }
}

GameObject* GameObject::instantiate(const GameObject& original, GameObject* parent) {
  CloneMap map;
  // Only the top object gets the suffix; children keep their names, so findChild paths work in the
  // copy too.
  auto top = std::make_unique<GameObject>(original.name_ + "(Clone)");
  original.cloneInto(*top, map);
  GameObject* raw = top.get();
  Scene* scene;
  if (parent) {
    raw->parent_ = parent;
    scene = parent->scene_;
    parent->children_.push_back(std::move(top));
  } else {
    World& w = world();
    scene = w.building ? w.building : &ensureActiveScene();
    SceneAccess::roots(*scene).push_back(std::move(top));
  }
  raw->setSceneRecursive(scene);
  // Register and wake the copies in pre-order, after every reference was remapped.
  std::vector<Component*> all;
  std::function<void(GameObject*)> collect = [&](GameObject* g) {
    for (auto& c : g->components_) all.push_back(c.get());
    for (auto& ch : g->children_) collect(ch.get());
  };
  collect(raw);
  for (Component* c : all) LifecycleAccess::registerComponent(c);
  // A pass of its own: every copy gets onCloned before the first one wakes, so an awake that
  // reaches another copy finds it already adjusted.
  for (Component* c : all) guarded(c, "onCloned", [&] { c->onCloned(map); });
  World& w = world();
  for (Component* c : all) {
    if (w.building)
      w.pendingAwake.push_back(c);
    else
      LifecycleAccess::tryAwake(c);
  }
  return raw;
}

void GameObject::dontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  // The whole tree moves, from the root down, even when obj is a deep child.
  GameObject* r = obj->root();
  World& w = world();
  if (!w.kept) {
    w.kept = std::make_unique<Scene>("DontDestroyOnLoad");
    SceneAccess::setLoaded(*w.kept, true);
  }
  if (r->scene_ == w.kept.get()) return;
  auto self = r->detach();
  if (!self) return;
  SceneAccess::roots(*w.kept).push_back(std::move(self));
  r->setSceneRecursive(w.kept.get());
}

// ---------------------------------------------------------------------------
// Scenes

Scene::Scene(std::string name) : name_(std::move(name)) {}

Scene::~Scene() { roots_.clear(); }

GameObject* Scene::create(std::string name) { return GameObject::create(std::move(name), *this); }

// Unlike GameObject::find, this also returns inactive roots.
GameObject* Scene::findRoot(std::string_view name) const {
  for (auto& r : roots_)
    if (r->name() == name && !r->destroyed()) return r.get();
  return nullptr;
}

namespace {

// Destroys at once instead of queueing. The caller must already have taken the tree out of its
// scene's list, since ownership arrives here.
void destroyTreeNow(std::unique_ptr<GameObject> obj, Engine& engine) {
  if (!obj) return;
  LifecycleAccess::markDestroyed(obj.get());
  // A copy, so a callback that adds or removes a system does not disturb the loops over the list.
  auto systems = engine.systems();
  LifecycleAccess::runDestroyCallbacks(obj.get(), systems);
  obj.reset();
}

void buildScene(Scene& s, const SceneManager::Builder& builder) {
  World& w = world();
  Scene* prev = w.building;
  auto prevPending = std::move(w.pendingAwake);
  w.pendingAwake.clear();
  w.building = &s;
  try {
    builder(s);
  } catch (const std::exception& ex) {
    // A failed build is not rolled back: the objects made so far stay, the scene counts as loaded
    // and its components wake.
    logError("Building scene \"" + s.name() + "\" failed: " + ex.what());
  }
  // Must come before the tryAwake loop, because tryAwake returns at once while building is set.
  w.building = prev;
  auto pending = std::move(w.pendingAwake);
  w.pendingAwake = std::move(prevPending);
  SceneAccess::setLoaded(s, true);
  for (Component* c : pending) LifecycleAccess::tryAwake(c);
}

}  // namespace

namespace SceneManager {

bool registerScene(const std::string& name, Builder builder) {
  const bool added = world().builders.try_emplace(name, std::move(builder)).second;
  if (!added) {
    logError("Scene \"" + name + "\" is already registered; the first builder stays (replaceScene replaces it)");
  }
  return added;
}

void replaceScene(const std::string& name, Builder builder) { world().builders[name] = std::move(builder); }

bool hasScene(std::string_view name) { return world().builders.count(std::string(name)) > 0; }

std::vector<std::string> registeredScenes() {
  std::vector<std::string> out;
  for (auto& [k, v] : world().builders) out.push_back(k);
  // The map has no defined order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// True means queued, not loaded: the scene is built near the end of a step, after that frame's
// destruction.
bool loadScene(const std::string& name, LoadSceneMode mode) {
  if (!hasScene(name)) {
    logError("Scene \"" + name + "\" couldn't be loaded because it is not registered");
    return false;
  }
  auto op = std::make_shared<AsyncOperation>();
  world().loads.push_back({name, mode, op});
  return true;
}

std::shared_ptr<AsyncOperation> loadSceneAsync(const std::string& name, LoadSceneMode mode) {
  if (!hasScene(name)) {
    logError("Scene \"" + name + "\" couldn't be loaded because it is not registered");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  world().loads.push_back({name, mode, op});
  return op;
}

std::shared_ptr<AsyncOperation> unloadSceneAsync(const std::string& name) {
  // The name is checked now and looked up again when the step carries it out. If the scene is gone
  // by then, the operation still completes.
  if (!getSceneByName(name)) {
    logError("Scene \"" + name + "\" couldn't be unloaded because it is not open");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  world().unloads.push_back({name, op});
  return op;
}

Scene* activeScene() { return world().active; }

std::string activeSceneName() { return world().active ? world().active->name() : std::string(); }

bool setActiveScene(std::string_view name) {
  Scene* s = getSceneByName(name);
  if (!s) return false;
  world().active = s;
  return true;
}

Scene* getSceneByName(std::string_view name) {
  for (auto& s : world().scenes)
    if (s->name() == name) return s.get();
  return nullptr;
}

std::vector<Scene*> loadedScenes() {
  std::vector<Scene*> out;
  for (auto& s : world().scenes) out.push_back(s.get());
  return out;
}

std::vector<Scene*> allScenes() {
  auto out = loadedScenes();
  // Comes last, so GameObject::find prefers a match in an ordinary scene.
  if (world().kept) out.push_back(world().kept.get());
  return out;
}

Scene* buildingScene() { return world().building; }

}  // namespace SceneManager

// ---------------------------------------------------------------------------
// Engine

Engine& Engine::instance() {
  static Engine* e = new Engine();
  return *e;
}

namespace {
void unloadScene(World& w, Scene* s, Engine& e) {
  auto& roots = SceneAccess::roots(*s);
  // Reads the list afresh each round, so roots that a destroy callback adds to this scene are
  // destroyed too. Each tree leaves the list before its callbacks run.
  while (!roots.empty()) {
    auto obj = std::move(roots.front());
    roots.erase(roots.begin());
    destroyTreeNow(std::move(obj), e);
  }
  SceneAccess::setLoaded(*s, false);
  for (auto it = w.scenes.begin(); it != w.scenes.end(); ++it)
    if (it->get() == s) {
      w.scenes.erase(it);
      break;
    }
  // The scene that has been open longest takes over, or none if this was the last.
  if (w.active == s) w.active = w.scenes.empty() ? nullptr : w.scenes.front().get();
}
}  // namespace

void Engine::reset() {
  Engine& e = instance();
  World& w = world();
  while (!w.scenes.empty()) unloadScene(w, w.scenes.back().get(), e);
  if (w.kept) {
    auto& roots = SceneAccess::roots(*w.kept);
    while (!roots.empty()) {
      auto obj = std::move(roots.front());
      roots.erase(roots.begin());
      destroyTreeNow(std::move(obj), e);
    }
    w.kept.reset();
  }
  // Handles outside may still share these states, so clearing the list alone would leave them
  // reporting running. finish() ends each routine and frees its frame first.
  for (auto& r : w.routines) r->finish();
  w.routines.clear();
  w.registry.clear();
  w.registryHoles = 0;
  w.startQueue.clear();
  w.pendingAwake.clear();
  w.destroyObjects.clear();
  w.destroyComponents.clear();
  w.loads.clear();
  w.unloads.clear();
  w.builders.clear();
  w.active = nullptr;
  w.building = nullptr;
  e.systems_.clear();
  e.endOfFrame_.clear();
  e.time_ = 0;
  e.dt_ = 0;
  e.frame_ = 0;
  e.timeScale_ = 1.0f;
  e.targetFrameRate_ = 60;
  e.quit_ = false;
  // Queued main-thread work of the old world must not run in the new one.
  MainThread::drain();
}

void Engine::addSystem(std::shared_ptr<EngineSystem> system) {
  systems_.push_back(std::move(system));
  // A stable sort, so systems with equal order() run in the order they were added.
  std::stable_sort(systems_.begin(), systems_.end(),
                   [](const auto& a, const auto& b) { return a->order() < b->order(); });
}

void Engine::removeSystem(EngineSystem* system) {
  systems_.erase(std::remove_if(systems_.begin(), systems_.end(), [&](auto& s) { return s.get() == system; }),
                 systems_.end());
}

void Engine::runStarts() {
  World& w = world();
  // Components that a start brings to life go into the fresh queue and start in the next frame, so
  // a chain of starts cannot keep this loop going.
  auto batch = std::move(w.startQueue);
  w.startQueue.clear();
  for (Component* c : batch) {
    // A component destroyed by an earlier start is gone from the registry.
    if (c->slot_ == static_cast<std::size_t>(-1)) continue;
    LifecycleAccess::startNow(c);
  }
}

void Engine::runUpdates(bool late) {
  World& w = world();
  // The count is fixed up front: components registered during the pass wait for the next one.
  // Access is by index because a push_back may move the registry's storage.
  std::size_t n = w.registry.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = w.registry[i];
    if (c) LifecycleAccess::updateNow(c, late);
  }
}

void Engine::runRoutines() {
  World& w = world();
  std::size_t n = w.routines.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto st = w.routines[i];  // keep alive while it runs
    if (!st->running) continue;
    Component* owner = st->owner.get();
    // A routine whose owner is gone or inactive is ended, not paused.
    if (!owner || !owner->gameObject().activeInHierarchy()) {
      st->finish();
      continue;
    }
    auto& wait = st->h.promise().wait;
    bool ready = false;
    try {
      switch (wait.kind) {
        case RoutineWait::Kind::None: ready = true; break;
        // A wait begun in frame 10 is ready in frame 11 at the earliest, even if it is checked
        // again within frame 10.
        case RoutineWait::Kind::Frame: ready = frame_ > wait.frame; break;
        // The small margin absorbs rounding in the summed time: ten steps of 0.1 add up to
        // slightly under 1.0, yet a wait until 1.0 ends on the tenth. The frame test makes even a
        // zero-second wait last until the next frame.
        case RoutineWait::Kind::Seconds: ready = frame_ > wait.frame && time_ + 1e-9 >= wait.until; break;
        case RoutineWait::Kind::Condition: ready = wait.condition(); break;
      }
    } catch (const std::exception& ex) {
      logError("Routine of " + st->ownerName + " failed: " + ex.what());
      st->finish();
      continue;
    }
    if (!ready) continue;
    // The met wait is dropped before resuming, so it cannot be tested again.
    wait = RoutineWait{};
    st->step();
  }
  // Swept after the loop, since erasing inside it would shift the indices.
  w.routines.erase(std::remove_if(w.routines.begin(), w.routines.end(), [](auto& r) { return !r->running; }),
                   w.routines.end());
}

void Engine::runDestruction() {
  World& w = world();
  // Components first (they may belong to objects that stay).
  auto comps = std::move(w.destroyComponents);
  w.destroyComponents.clear();
  for (Component* c : comps) {
    GameObject* g = &c->gameObject();
    if (g->destroyPending_) continue;  // goes with its object below
    LifecycleAccess::destroyComponentCallbacks(c);
    auto& list = g->components_;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == c) {
        list.erase(it);
        break;
      }
  }
  auto objs = std::move(w.destroyObjects);
  w.destroyObjects.clear();
  for (GameObject* g : objs) {
    // Skip objects whose ancestor is also queued: the ancestor takes them along.
    bool ancestorQueued = false;
    // Both end up queued when the child was destroyed first and its ancestor later in the same
    // frame. In the other order the child is already marked, and destroy() ignores it.
    for (GameObject* p = g->parent_; p; p = p->parent_)
      if (std::find(objs.begin(), objs.end(), p) != objs.end()) ancestorQueued = true;
    if (ancestorQueued) continue;
    LifecycleAccess::runDestroyCallbacks(g, systems_);
    // Detached only after the callbacks, so onDestroy can still reach the parent.
    auto owned = g->detach();
    owned.reset();
  }
  // Compacts once there are more than 64 holes and they fill over half the registry: with 200
  // slots, 100 holes stay and 101 trigger it, leaving 99. Order is kept and each slot_ rewritten.
  // It is done here because no update pass is walking the registry.
  if (w.registryHoles > 64 && w.registryHoles * 2 > w.registry.size()) {
    std::vector<Component*> compact;
    compact.reserve(w.registry.size() - w.registryHoles);
    for (Component* c : w.registry)
      if (c) {
        c->slot_ = compact.size();
        compact.push_back(c);
      }
    w.registry.swap(compact);
    w.registryHoles = 0;
  }
}

namespace {
void performLoad(World& w, Engine& e, const PendingLoad& l) {
  auto it = w.builders.find(l.name);
  if (it == w.builders.end()) return;
  auto builder = it->second;  // copy: a builder may register scenes
  // Old scenes are torn down completely before the new one is created, so their onDestroy runs
  // before any awake of the new scene.
  if (l.mode == LoadSceneMode::Single)
    while (!w.scenes.empty()) unloadScene(w, w.scenes.back().get(), e);
  w.scenes.push_back(std::make_unique<Scene>(l.name));
  Scene* s = w.scenes.back().get();
  // Set before the builder runs, so code in it already sees the new scene as active. An Additive
  // load takes over only when no scene is active.
  if (l.mode == LoadSceneMode::Single || !w.active) w.active = s;
  buildScene(*s, builder);
}
}  // namespace

void Engine::step(double dt) {
  auto t0 = std::chrono::steady_clock::now();
  World& w = world();
  ++frame_;
  // With a time scale of 0, time stands still and Seconds waits stop, while frames, updates and
  // Frame waits go on.
  dt_ = dt * timeScale_;
  time_ += dt_;

  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->input();
  MainThread::drain();
  // Starts come before updates, so a component queued in an earlier frame gets start and its first
  // update in the same step.
  runStarts();
  runUpdates(false);
  runRoutines();
  runUpdates(true);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->advance(dt_);
  runDestruction();

  // Unloads, then loads, in the order asked.
  auto unloads = std::move(w.unloads);
  w.unloads.clear();
  for (auto& u : unloads) {
    if (Scene* s = SceneManager::getSceneByName(u.name)) unloadScene(w, s, *this);
    u.op->isDone = true;
    u.op->progress = 1.0f;
  }
  auto loads = std::move(w.loads);
  w.loads.clear();
  for (auto& l : loads) {
    if (!l.op->allowSceneActivation) {
      l.op->progress = 0.9f;
      // Goes into the emptied queue and is tried again next step. Loads behind it are not held up
      // and may finish first.
      w.loads.push_back(l);  // held back until activation is allowed
      continue;
    }
    performLoad(w, *this, l);
    l.op->isDone = true;
    l.op->progress = 1.0f;
  }
  // Moved out first, so a callback that calls atEndOfFrame is heard in the next frame rather than
  // in this loop.
  auto endFns = std::move(endOfFrame_);
  endOfFrame_.clear();
  for (auto& fn : endFns) fn();

  // Taken before the render calls, so their time is not part of it.
  lastWork_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->render();
}

void Engine::stepFrames(int n, double dt) {
  for (int i = 0; i < n; ++i) step(dt);
}

bool Engine::stepUntil(const std::function<bool()>& pred, int maxFrames, double dt) {
  for (int i = 0; i < maxFrames; ++i) {
    // Tested before each frame, so a condition that already holds runs no frames.
    if (pred()) return true;
    // The frames run far ahead of the workers, and a loaded machine answers late: each
    // frame waits for the work already handed to them, so what the caller sees does not
    // depend on the machine's speed (a request that never completes still never does).
    Workers::waitIdle();
    step(dt);
  }
  // One more test, for a condition that the last frame made true.
  return pred();
}

void Engine::run(const RunOptions& opts) {
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  auto last = start;
  // A quit requested before run() is forgotten; only one made during the loop ends it.
  quit_ = false;
  long frames = 0;
  while (!quit_) {
    auto now = clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    // A long stall (debugger, suspend) must not turn into one huge step.
    step(std::min(dt, 0.25));
    ++frames;
    if (opts.afterFrame) opts.afterFrame(frames);
    if (opts.maxFrames >= 0 && frames >= opts.maxFrames) break;
    if (opts.maxSeconds >= 0 && std::chrono::duration<double>(clock::now() - start).count() >= opts.maxSeconds)
      break;
    if (targetFrameRate_ > 0) {
      // Counted from the start of the frame, so the work is part of the period: at 60 frames a
      // second, 5 ms of work leaves about 11.7 ms of sleep. When the work took longer, the time
      // has passed and there is no sleep. A rate of 0 or less runs unpaced.
      auto next = now + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / targetFrameRate_));
      std::this_thread::sleep_until(next);
    }
  }
}

}  // namespace plat
