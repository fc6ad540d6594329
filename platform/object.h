#pragma once
// Scene objects and their components.
//
// Lifecycle rule (one rule, tested in tests/platform/object_test.cpp):
//  1. awake: when a component is added to an object that is active in the hierarchy,
//     at once; while a scene builder runs, after the builder returns, in the order
//     the builder created the objects and added the components; on an inactive
//     object, when the object first becomes active in the hierarchy.
//  2. onEnable: right after awake, and again each time the component becomes enabled
//     and its object active in the hierarchy.
//  3. start: once, before the component's first update, at the start of the next
//     frame's per-frame phase (all pending starts of a frame run before its updates).
//  4. update each frame while enabled and active; lateUpdate after every update.
//  5. onDisable when it is disabled, its object deactivated, or before destruction;
//     onDestroy last. Destruction is deferred to the end of the frame; children go
//     with their parent, deepest first.
// Objects and components are held elsewhere through Ref<T>, which reads as missing
// once its target is destroyed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace plat {

class GameObject;
class Component;
class Scene;
class Routine;
class RoutineHandle;

// Shared between an object and every handle to it. Atomic so a worker thread may ask
// whether an object still exists before handing work to the main thread.
struct Liveness {
  std::atomic<bool> alive{true};
};

class Object {
 public:
  Object() : token_(std::make_shared<Liveness>()) {}
  // A copy is a new object: it gets its own liveness.
  Object(const Object&) : token_(std::make_shared<Liveness>()) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { token_->alive = false; }
  const std::shared_ptr<Liveness>& liveness() const { return token_; }

 private:
  std::shared_ptr<Liveness> token_;
};

// Thrown when a missing (destroyed or never set) Ref is dereferenced.
class MissingReference : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Weak handle to an object or component.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : p_(p), t_(p ? p->liveness() : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : p_(o.get()), t_(o.get() ? o.get()->liveness() : nullptr) {}

  T* get() const { return (t_ && t_->alive) ? p_ : nullptr; }
  T* operator->() const {
    T* p = get();
    if (!p) throw MissingReference("The object has been destroyed or was never set");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    p_ = nullptr;
    t_.reset();
  }
  // The raw target even when destroyed; for identity comparisons only.
  T* raw() const { return p_; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  T* p_ = nullptr;
  std::shared_ptr<Liveness> t_;
};

// Old object -> new object while a template is copied, so a component can point its
// references at the copy's own children.
class CloneMap {
 public:
  void add(const Object* from, Object* to) { map_[from] = to; }
  template <class T>
  Ref<T> remap(const Ref<T>& r) const {
    T* p = r.get();
    if (!p) return r;
    auto it = map_.find(p);
    if (it == map_.end()) return r;
    return Ref<T>(static_cast<T*>(it->second));
  }
  template <class T>
  T* remap(T* p) const {
    if (!p) return p;
    auto it = map_.find(p);
    return it == map_.end() ? p : static_cast<T*>(it->second);
  }

 private:
  std::unordered_map<const Object*, Object*> map_;
};

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
  ~Component() override;

  GameObject& gameObject() const { return *go_; }
  const std::string& name() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool destroyed() const { return destroyPending_; }

  template <class T>
  T* getComponent() const;

  // Runs the routine at once up to its first wait; it then resumes each frame its
  // wait is over. It ends when this component is destroyed or its object deactivated.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(const RoutineHandle& handle);
  void stopAllRoutines();

  // Deep copy for templates. Components that templates copy derive from Cloneable<T>.
  virtual std::unique_ptr<Component> clone() const { return nullptr; }
  // Called on a copy once the whole template has been copied.
  virtual void onCloned(const CloneMap&) {}

  // A readable type name for logs.
  virtual std::string typeName() const;

 protected:
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}

 private:
  friend class GameObject;
  friend class Engine;
  friend struct LifecycleAccess;
  GameObject* go_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // onEnable ran and onDisable has not
  bool destroyPending_ = false;
  bool queuedStart_ = false;
  std::size_t slot_ = static_cast<std::size_t>(-1);  // index in the engine's registry
};

// Gives a component a copying clone().
template <class Derived, class Base = Component>
class Cloneable : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

class GameObject : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // Creates an object in the scene being built, else under parent, else in the active scene.
  static GameObject* create(std::string name, GameObject* parent = nullptr);
  static GameObject* create(std::string name, Scene& scene);

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool compareTag(std::string_view t) const { return tag_ == t; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void setActive(bool on);
  bool destroyed() const { return destroyPending_; }

  GameObject* parent() const { return parent_; }
  // Moves this object under newParent (nullptr: a root of its scene), keeping its order last.
  void setParent(GameObject* newParent);
  std::size_t childCount() const { return children_.size(); }
  GameObject* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  std::size_t siblingIndex() const;
  void setSiblingIndex(std::size_t index);
  // Finds a descendant by a "/"-separated path of names; inactive objects count.
  GameObject* findChild(std::string_view path) const;
  // The root object of this object's hierarchy.
  GameObject* root();
  Scene* scene() const { return scene_; }
  // Path from the root: "Canvas/Panel/Button".
  std::string path() const;

  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  // Adds a component, lets init set its fields, then runs the creation step.
  template <class T, class Init>
  T& addComponentWith(Init&& init) {
    auto c = std::make_unique<T>();
    T& ref = *c;
    init(ref);
    attach(std::move(c));
    return ref;
  }
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get()); p && !c->destroyPending_) return p;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get()); p && !c->destroyPending_) out.push_back(p);
    return out;
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* p = getComponent<T>()) return p;
    for (auto& ch : children_)
      if (auto* p = ch->getComponentInChildren<T>(includeInactive)) return p;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* getComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
      if (auto* p = g->getComponent<T>()) return p;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Finds an active object by name in every loaded scene; nullptr when none.
  static GameObject* find(std::string_view name);
  // Deferred to the end of the frame.
  static void destroy(GameObject* obj);
  static void destroy(Component* comp);
  // Deep-copies a template (active or not) under parent (nullptr: a root of the active
  // scene); the copy is named "<name>(Clone)" and is active when the template's copy is.
  static GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);
  // Keeps the object's root across single scene loads.
  static void dontDestroyOnLoad(GameObject* obj);

 private:
  friend class Scene;
  friend class Engine;
  friend class Component;
  friend struct LifecycleAccess;
  void attach(std::unique_ptr<Component> c);
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get()); p && !c->destroyPending_) out.push_back(p);
    for (auto& ch : children_) ch->collectInChildren<T>(out, includeInactive);
  }
  void setSceneRecursive(Scene* s);
  std::unique_ptr<GameObject> detach();
  void cloneInto(GameObject& copy, CloneMap& map) const;

  std::string name_;
  std::string tag_ = "Untagged";
  bool active_ = true;
  bool destroyPending_ = false;
  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::getComponent() const {
  return go_ ? go_->getComponent<T>() : nullptr;
}

// Every live component of type T in the loaded scenes (active objects only unless asked).
template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive = false);
template <class T>
T* findObjectOfType(bool includeInactive = false) {
  auto all = findObjectsOfType<T>(includeInactive);
  return all.empty() ? nullptr : all.front();
}

// True when the object is missing: never set, or destroyed (or being destroyed).
inline bool isMissing(const GameObject* g) { return g == nullptr || g->destroyed(); }

}  // namespace plat

#include "platform/scene.h"

namespace plat {
template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  for (Scene* s : SceneManager::allScenes())
    for (auto& root : s->roots()) {
      auto part = root->getComponentsInChildren<T>(includeInactive);
      out.insert(out.end(), part.begin(), part.end());
    }
  return out;
}
}  // namespace plat
