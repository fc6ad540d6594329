#pragma once
// The frame loop. One frame: input, main-thread queue, starts and per-frame calls,
// routines, late per-frame calls, systems (tweens, animators, UI), deferred destruction
// and scene changes, then render. Time comes from the caller: the app passes the real
// clock, tests step it (`engine.step(dt)`), so every wait is deterministic under test.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Component;
class GameObject;
class Scene;

// A subsystem that the frame loop drives (tweens, animators, UI events, renderer, audio).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // Before the per-frame calls: read input.
  virtual void input() {}
  // After routines and late updates: advance animations by dt (game time).
  virtual void advance(double /*dt*/) {}
  // Last in the frame.
  virtual void render() {}
  // An object is about to be destroyed (drop anything tied to it).
  virtual void objectDestroyed(GameObject&) {}
  // Lower runs first in each phase.
  virtual int order() const { return 0; }
};

struct RunOptions {
  bool headless = true;
  long maxFrames = -1;     // stop after this many frames (-1: no limit)
  double maxSeconds = -1;  // stop after this much real time (-1: no limit)
  // Called after each frame (render included) with the number of frames run so far.
  std::function<void(long)> afterFrame;
};

class Engine {
 public:
  static Engine& instance();
  // Destroys every scene, object, routine and system, forgets the registered scenes and
  // sets time and frame to 0 (tests).
  static void reset();

  // One frame of dt seconds.
  void step(double dt);
  // Steps frames until pred holds or maxFrames have run; each frame starts once the work
  // handed to the worker pool so far has ended (tests). Returns whether pred held.
  bool stepUntil(const std::function<bool()>& pred, int maxFrames = 600, double dt = 1.0 / 60.0);
  void stepFrames(int n, double dt = 1.0 / 60.0);
  // The real-clock loop of the app. Returns when asked to quit or a limit is reached.
  void run(const RunOptions& opts);
  void requestQuit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

  double time() const { return time_; }
  float deltaTime() const { return static_cast<float>(dt_); }
  std::uint64_t frameCount() const { return frame_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s; }
  int targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  // Real-time length of the last frame's work (seconds), for diagnostics.
  double lastFrameWorkSeconds() const { return lastWork_; }

  void addSystem(std::shared_ptr<EngineSystem> system);
  void removeSystem(EngineSystem* system);
  const std::vector<std::shared_ptr<EngineSystem>>& systems() const { return systems_; }
  template <class T>
  T* system() const {
    for (auto& s : systems_)
      if (auto* p = dynamic_cast<T*>(s.get())) return p;
    return nullptr;
  }

  // Called on the main thread at the end of the current frame's destruction phase.
  void atEndOfFrame(std::function<void()> fn) { endOfFrame_.push_back(std::move(fn)); }

 private:
  Engine() = default;
  void runStarts();
  void runUpdates(bool late);
  void runRoutines();
  void runDestruction();

  double time_ = 0.0;
  double dt_ = 0.0;
  std::uint64_t frame_ = 0;
  float timeScale_ = 1.0f;
  int targetFrameRate_ = 60;
  bool quit_ = false;
  double lastWork_ = 0.0;
  std::vector<std::shared_ptr<EngineSystem>> systems_;
  std::vector<std::function<void()>> endOfFrame_;
};

}  // namespace plat
