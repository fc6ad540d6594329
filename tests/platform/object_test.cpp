/*
 * Runs small worlds through the engine frame by frame and checks when things happen. Recorder
 * components append each lifecycle call to a shared list, and Runner components keep a log of how
 * far their routines got. Tests set something up, call step and compare the log, so what takes
 * effect at once can be told from what waits for the frame. Scene loads, unloads and destruction
 * are expected to finish within the next step, while deactivation acts immediately.
 */
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

// One list for all Recorders, so it shows the order of calls between objects as well. Tests clear
// it midway to see only what the next action causes.
std::vector<std::string> g_calls;

// Writes its id and the name of the call for each lifecycle step. Cloning copies the id too, so a
// clone logs under the same name as its template.
class Recorder : public Cloneable<Recorder> {
 public:
  std::string id;
  Ref<GameObject> target;
  void awake() override { g_calls.push_back(id + ".awake"); }
  void onEnable() override { g_calls.push_back(id + ".onEnable"); }
  void start() override { g_calls.push_back(id + ".start"); }
  void update() override { g_calls.push_back(id + ".update"); }
  void lateUpdate() override { g_calls.push_back(id + ".lateUpdate"); }
  void onDisable() override { g_calls.push_back(id + ".onDisable"); }
  void onDestroy() override { g_calls.push_back(id + ".onDestroy"); }
  // The copied target still points into the template. remap swaps it for the matching object in
  // the new tree; without this the clone would go on using the template's child.
  void onCloned(const CloneMap& map) override { target = map.remap(target); }
};

// Resets the engine on both sides of each test, so scenes, objects and routines do not carry over,
// even when a test stops early on a failed assertion.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::reset();
    g_calls.clear();
  }
  void TearDown() override { Engine::reset(); }
  // Bound when the fixture is constructed, which is before SetUp runs, so it depends on reset
  // keeping the same engine object.
  Engine& engine = Engine::instance();
};

// The id is set through the callback because setting it after the call would be too late for an
// awake that runs while the component is being added.
Recorder& rec(GameObject* g, const std::string& id) {
  return g->addComponentWith<Recorder>([&](Recorder& r) { r.id = id; });
}

}  // namespace

TEST_F(EngineTest, LifecycleOrderInASceneBuild) {
  SceneManager::registerScene("Test", [](Scene& s) {
    auto* a = s.create("A");
    rec(a, "a");
    g_calls.push_back("built a");
    auto* b = s.create("B");
    rec(b, "b");
    auto* hidden = s.create("Hidden");
    // Done before the Recorder is added, so h must not log anything until the object is activated
    // at the end of the test.
    hidden->setActive(false);
    rec(hidden, "h");
  });
  SceneManager::loadScene("Test");
  engine.step(0.1);  // the load happens at the end of this frame
  // The builder runs to its end before the first awake: built a comes ahead of a.awake. Then each
  // object gets awake and onEnable together, before the next object's turn.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"built a", "a.awake", "a.onEnable", "b.awake", "b.onEnable"}));
  g_calls.clear();
  engine.step(0.1);
  // start waits for the first full frame after the load, and both starts come before either
  // update, so an update can count on the other object having started.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.start", "b.start", "a.update", "b.update", "a.lateUpdate",
                                                "b.lateUpdate"}));
  g_calls.clear();
  GameObject::find("A")->setActive(false);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.onDisable"}));
  EXPECT_EQ(GameObject::find("A"), nullptr);  // inactive objects are not found
  g_calls.clear();
  // Goes through the scene's roots because GameObject::find skips inactive objects. This first
  // activation brings the delayed awake along with onEnable.
  SceneManager::getSceneByName("Test")->findRoot("Hidden")->setActive(true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"h.awake", "h.onEnable"}));
}

TEST_F(EngineTest, DestructionIsDeferredAndRefsGoMissing) {
  auto* parent = GameObject::create("Parent");
  auto* child = GameObject::create("Child", parent);
  rec(parent, "p");
  auto& c = rec(child, "c");
  Ref<Recorder> ref(&c);
  Ref<GameObject> childRef(child);
  engine.step(0.1);
  g_calls.clear();
  GameObject::destroy(parent);
  // The destroyed parent counts as missing at once, although its memory and its child remain until
  // the step.
  EXPECT_TRUE(isMissing(parent));
  EXPECT_TRUE(ref);  // still there until the end of the frame
  engine.step(0.1);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  EXPECT_EQ(ref.get(), nullptr);
  // Access through a dead Ref throws instead of touching a freed object; get() returns null for
  // callers that want to test first.
  EXPECT_THROW((void)ref->id, MissingReference);
  // Children go first, each disabled before it is destroyed; no update after destroy().
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c.onDisable", "c.onDestroy", "p.onDisable", "p.onDestroy"}));
}

TEST_F(EngineTest, InstantiateDeepCopiesAndRemapsReferences) {
  auto* tmpl = GameObject::create("Strip");
  auto* label = GameObject::create("Label", tmpl);
  auto& r = rec(tmpl, "t");
  r.target = label;
  tmpl->setActive(false);
  g_calls.clear();

  auto* copy = GameObject::instantiate(*tmpl);
  EXPECT_EQ(copy->name(), "Strip(Clone)");
  // The copy inherits the inactive state, so its awake is held back until setActive below.
  EXPECT_FALSE(copy->activeSelf());
  copy->setActive(true);
  auto* rc = copy->getComponent<Recorder>();
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->target.get(), copy->findChild("Label"));
  EXPECT_NE(rc->target.get(), label);
  // The list was cleared after the template was set up and the template stays inactive, so these
  // two calls come from the copy.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"t.awake", "t.onEnable"}));
}

TEST_F(EngineTest, FindByTypeAndTagAndPath) {
  auto* a = GameObject::create("Canvas");
  auto* b = GameObject::create("Panel", a);
  rec(b, "x");
  b->setTag("Player");
  EXPECT_EQ(GameObject::find("Canvas/Panel"), b);
  EXPECT_EQ(findObjectOfType<Recorder>(), b->getComponent<Recorder>());
  // Only the parent is switched off. Panel keeps its own active setting but is hidden with it, so
  // the search finds it only when told to include inactive objects.
  a->setActive(false);
  EXPECT_EQ(findObjectOfType<Recorder>(), nullptr);
  EXPECT_EQ(findObjectOfType<Recorder>(true), b->getComponent<Recorder>());
  EXPECT_TRUE(b->compareTag("Player"));
}

TEST_F(EngineTest, SceneLoadsSingleAdditiveUnloadAndKeptObjects) {
  SceneManager::registerScene("One", [](Scene& s) { s.create("InOne"); });
  SceneManager::registerScene("Two", [](Scene& s) { s.create("InTwo"); });
  SceneManager::registerScene("Info", [](Scene& s) { s.create("InInfo"); });
  SceneManager::loadScene("One");
  engine.step(0.1);
  auto* kept = GameObject::create("Kept");
  // Takes the object out of the scene's fate: it has to survive the later load of Two, which
  // replaces One.
  GameObject::dontDestroyOnLoad(kept);
  EXPECT_EQ(SceneManager::activeSceneName(), "One");

  SceneManager::loadScene("Info", LoadSceneMode::Additive);
  engine.step(0.1);
  EXPECT_NE(GameObject::find("InOne"), nullptr);
  EXPECT_NE(GameObject::find("InInfo"), nullptr);
  // An additive load puts Info beside One without making it the active scene.
  EXPECT_EQ(SceneManager::activeSceneName(), "One");
  SceneManager::unloadSceneAsync("Info");
  engine.step(0.1);
  EXPECT_EQ(GameObject::find("InInfo"), nullptr);

  SceneManager::loadScene("Two");
  EXPECT_NE(GameObject::find("InOne"), nullptr);  // replaced only at the end of the frame
  engine.step(0.1);
  EXPECT_EQ(GameObject::find("InOne"), nullptr);
  EXPECT_NE(GameObject::find("InTwo"), nullptr);
  EXPECT_EQ(GameObject::find("Kept"), kept);
  EXPECT_EQ(SceneManager::activeSceneName(), "Two");

  LogCapture cap;
  // An unknown name is refused in the call itself, with an error in the log, and the following
  // step must leave Two in place.
  EXPECT_FALSE(SceneManager::loadScene("Nowhere"));
  EXPECT_TRUE(cap.contains("Nowhere", LogLevel::Error));
  engine.step(0.1);
  EXPECT_EQ(SceneManager::activeSceneName(), "Two");
}

TEST_F(EngineTest, DuplicateSceneNameKeepsTheFirstBuilderUnlessReplacedExplicitly) {
  EXPECT_TRUE(SceneManager::registerScene("Menu", [](Scene& s) { s.create("Placeholder"); }));
  {
    LogCapture cap;
    // The second builder is dropped, not queued or merged, as the load below shows by creating
    // only Placeholder.
    EXPECT_FALSE(SceneManager::registerScene("Menu", [](Scene& s) { s.create("Accidental"); }));
    EXPECT_TRUE(cap.contains("\"Menu\" is already registered", LogLevel::Error));
  }
  SceneManager::loadScene("Menu");
  engine.step(0.1);
  EXPECT_NE(GameObject::find("Placeholder"), nullptr);
  EXPECT_EQ(GameObject::find("Accidental"), nullptr);

  LogCapture cap;
  // replaceScene changes only the registration. The objects already built stay until the scene is
  // loaded again.
  SceneManager::replaceScene("Menu", [](Scene& s) { s.create("RealMenu"); });
  SceneManager::replaceScene("Fresh", [](Scene& s) { s.create("FreshRoot"); });  // registers a new name too
  SceneManager::loadScene("Menu");
  engine.step(0.1);
  EXPECT_NE(GameObject::find("RealMenu"), nullptr);
  EXPECT_EQ(GameObject::find("Placeholder"), nullptr);
  EXPECT_TRUE(SceneManager::hasScene("Fresh"));
  EXPECT_FALSE(cap.contains("", LogLevel::Error));

  // A fresh world starts with no scenes, so fixtures can register theirs again.
  Engine::reset();
  EXPECT_FALSE(SceneManager::hasScene("Menu"));
  EXPECT_TRUE(SceneManager::registeredScenes().empty());
  EXPECT_TRUE(SceneManager::registerScene("Menu", [](Scene& s) { s.create("Again"); }));
}

TEST_F(EngineTest, BackgroundLoadHoldsActivationBack) {
  SceneManager::registerScene("Menu", [](Scene& s) { s.create("MenuRoot"); });
  auto op = SceneManager::loadSceneAsync("Menu");
  // Has to be set before the first step, since a load allowed to activate could finish in that
  // frame.
  op->allowSceneActivation = false;
  engine.stepFrames(3, 0.1);
  EXPECT_FALSE(op->isDone);
  // Progress stops at 0.9 while activation is held back; the rest belongs to building the scene.
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_EQ(GameObject::find("MenuRoot"), nullptr);
  op->allowSceneActivation = true;
  engine.step(0.1);
  EXPECT_TRUE(op->isDone);
  EXPECT_NE(GameObject::find("MenuRoot"), nullptr);
}

// --- routines -------------------------------------------------------------

namespace {
// Routines are member coroutines that write to the component's log, so they may run only while the
// component exists.
class Runner : public Component {
 public:
  std::vector<std::string> log;
  Routine Steps() {
    log.push_back("begin");
    co_await nextFrame();
    log.push_back("after frame");
    co_await waitSeconds(0.5);
    log.push_back("after 0.5s");
  }
  Routine Throws() {
    // Moves the throw into a later frame, so it comes out while the engine is stepping and not
    // inside startRoutine.
    co_await nextFrame();
    throw std::runtime_error("kaboom");
  }
  // The child is taken by value and so lives in this coroutine's frame until it is handed to
  // startRoutine.
  Routine Parent(Routine child) {
    co_await startRoutine(std::move(child));
    log.push_back("child done");
  }
  Routine Forever() {
    for (;;) {
      co_await nextFrame();
      log.push_back("tick");
    }
  }
  Routine DeactivateSelf() {
    co_await nextFrame();
    // Deactivation stops the routine, but running code cannot be cut off midway: it continues to
    // its next co_await and is not resumed from there.
    gameObject().setActive(false);
    log.push_back("still running this step");
    co_await nextFrame();
    log.push_back("never");
  }
};
}  // namespace

TEST_F(EngineTest, RoutineRunsAtOnceThenWaitsFramesAndSeconds) {
  auto& r = GameObject::create("R")->addComponent<Runner>();
  auto h = r.startRoutine(r.Steps());
  EXPECT_EQ(r.log, (std::vector<std::string>{"begin"}));
  engine.step(0.1);
  EXPECT_EQ(r.log.back(), "after frame");
  // The wait began in the first step. Four steps make 0.4 s, which is too short; the fifth reaches
  // 0.5 s and resumes the routine.
  engine.stepFrames(4, 0.1);  // 0.4 s since the wait began
  EXPECT_EQ(r.log.back(), "after frame");
  engine.step(0.1);
  EXPECT_EQ(r.log.back(), "after 0.5s");
  EXPECT_FALSE(h.running());
}

TEST_F(EngineTest, RoutineExceptionIsContainedAndLogged) {
  auto* g = GameObject::create("Bomb");
  auto& r = g->addComponent<Runner>();
  auto bad = r.startRoutine(r.Throws());
  // Runs on the same component as the failing routine, to show that one exception ends only its
  // own routine.
  auto good = r.startRoutine(r.Forever());
  LogCapture cap;
  engine.stepFrames(2, 0.1);
  EXPECT_FALSE(bad.running());
  EXPECT_TRUE(good.running());
  EXPECT_TRUE(cap.contains("kaboom", LogLevel::Error));
  EXPECT_TRUE(cap.contains("\"Bomb\"", LogLevel::Error));
}

TEST_F(EngineTest, RoutinesEndWithTheirOwnerAndCanBeStopped) {
  auto* g = GameObject::create("Owner");
  auto& r = g->addComponent<Runner>();
  auto a = r.startRoutine(r.Forever());
  auto b = r.startRoutine(r.Forever());
  r.stopRoutine(a);
  EXPECT_FALSE(a.running());
  engine.step(0.1);
  // Both routines write to the same log, so a single entry proves that only b ticked.
  EXPECT_EQ(r.log.size(), 1u);
  g->setActive(false);
  // No step in between: deactivating the object ends its routines at once, while destroying Owner2
  // below needs the step.
  EXPECT_FALSE(b.running());

  auto* g2 = GameObject::create("Owner2");
  auto& r2 = g2->addComponent<Runner>();
  auto c = r2.startRoutine(r2.Forever());
  GameObject::destroy(g2);
  engine.step(0.1);
  EXPECT_FALSE(c.running());

  auto* g3 = GameObject::create("Owner3");
  auto& r3 = g3->addComponent<Runner>();
  auto d = r3.startRoutine(r3.DeactivateSelf());
  engine.stepFrames(3, 0.1);
  EXPECT_FALSE(d.running());
  EXPECT_EQ(r3.log, (std::vector<std::string>{"still running this step"}));

  // An inactive object cannot start routines.
  LogCapture cap;
  EXPECT_FALSE(r.startRoutine(r.Forever()).running());
  EXPECT_TRUE(cap.contains("inactive", LogLevel::Warning));
}

TEST_F(EngineTest, RoutineAwaitsAnotherRoutineAndATask) {
  auto& r = GameObject::create("R")->addComponent<Runner>();
  r.startRoutine(r.Parent(r.Steps()));
  // Steps needs six frames, one for nextFrame and five for the half second. The seventh leaves
  // room for the parent to resume after its child.
  engine.stepFrames(7, 0.1);
  EXPECT_EQ(r.log, (std::vector<std::string>{"begin", "after frame", "after 0.5s", "child done"}));

  TaskSource<int> src;
  bool resumed = false;
  // A lambda coroutine reads its captures from the lambda object, not from its own frame, so
  // waiter must be a named variable that outlives the routine.
  auto waiter = [&]() -> Routine {
    co_await src.task();
    resumed = true;
  };
  r.startRoutine(waiter());
  engine.stepFrames(3, 0.1);
  EXPECT_FALSE(resumed);
  src.setResult(1);
  // Setting the result only marks the task as done; the waiting routine is expected to have
  // continued once this step returns.
  engine.step(0.1);
  EXPECT_TRUE(resumed);
}
