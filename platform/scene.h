#pragma once
// Scenes: builders registered by name. A single load replaces every open scene at
// the end of the frame; additive loads add one; background loads report a done flag
// and may hold their activation back; objects marked to be kept live in a scene of
// their own that no load replaces.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class GameObject;

class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  // Creates a root object of this scene.
  GameObject* create(std::string name);
  // Root object by name (inactive ones count).
  GameObject* findRoot(std::string_view name) const;

 private:
  friend class GameObject;
  friend class Engine;
  friend struct SceneAccess;
  std::string name_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

enum class LoadSceneMode { Single, Additive };

// Progress of a background load or unload.
struct AsyncOperation {
  bool isDone = false;
  float progress = 0.0f;
  // While false, a background load stops short of activation (progress 0.9).
  bool allowSceneActivation = true;
  bool failed = false;
};

namespace SceneManager {
using Builder = std::function<void(Scene&)>;

// Registers the builder of a scene. A name that is already registered keeps its first
// builder: the second registration is refused with a logged error and returns false. A
// folder that takes over a scene of a lower folder says so with replaceScene.
bool registerScene(const std::string& name, Builder builder);
// Registers the builder, replacing the one registered under that name, if any.
void replaceScene(const std::string& name, Builder builder);
bool hasScene(std::string_view name);
std::vector<std::string> registeredScenes();

// Replaces the open scenes (Single) or adds one (Additive) at the end of the frame.
// An unknown name logs an error, changes nothing and returns false.
bool loadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
// Background load: done on a later frame, after activation. nullptr for an unknown name.
std::shared_ptr<AsyncOperation> loadSceneAsync(const std::string& name,
                                               LoadSceneMode mode = LoadSceneMode::Single);
// Unloads an additively loaded scene at the end of the frame.
std::shared_ptr<AsyncOperation> unloadSceneAsync(const std::string& name);

Scene* activeScene();
std::string activeSceneName();
bool setActiveScene(std::string_view name);
Scene* getSceneByName(std::string_view name);
// Open scenes in load order, not counting the kept-objects scene.
std::vector<Scene*> loadedScenes();
// Open scenes plus the kept-objects scene.
std::vector<Scene*> allScenes();
// The scene whose builder is running, or nullptr.
Scene* buildingScene();
}  // namespace SceneManager

}  // namespace plat
