#pragma once
// Routines: C++20 coroutines owned by a component and stepped by the frame loop.
//
//   plat::Routine Fade() {
//     co_await plat::waitSeconds(0.5f);
//     co_await plat::nextFrame();
//     co_await plat::waitUntil([&] { return done; });
//     co_await someTask;            // a plat::Task<T>: resumes once it has completed
//     co_await startRoutine(Sub()); // another routine: resumes once it has ended
//   }
//   startRoutine(Fade());
//
// Starting runs the body at once up to its first wait. A wait for seconds counts game
// time and never resumes in the frame it began. An exception ends only its routine and
// is logged with the owner's name. A routine ends when its owner is destroyed or its
// owner's object is deactivated.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/task.h"

namespace plat {

class Component;
struct RoutineState;

// What a suspended routine waits for.
struct RoutineWait {
  enum class Kind { None, Frame, Seconds, Condition } kind = Kind::None;
  std::uint64_t frame = 0;  // frame in which the wait began
  double until = 0.0;       // game time to reach
  std::function<bool()> condition;
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    std::exception_ptr error;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle release() { return std::exchange(h_, {}); }
  bool valid() const { return static_cast<bool>(h_); }

 private:
  Handle h_;
};

// Handle to a started routine: stop it, ask whether it ended, or await it.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : s_(std::move(s)) {}
  bool running() const;
  bool valid() const { return static_cast<bool>(s_); }
  const std::shared_ptr<RoutineState>& state() const { return s_; }

 private:
  std::shared_ptr<RoutineState> s_;
};

namespace detail {
std::uint64_t currentFrame();
double currentTime();

struct WaitAwaiter {
  RoutineWait wait;
  bool ready = false;
  bool await_ready() const noexcept { return ready; }
  void await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes on the next frame.
inline detail::WaitAwaiter nextFrame() {
  return {{RoutineWait::Kind::Frame, detail::currentFrame(), 0.0, nullptr}};
}
// Resumes on the first later frame at which the game time has advanced by seconds.
inline detail::WaitAwaiter waitSeconds(double seconds) {
  return {{RoutineWait::Kind::Seconds, detail::currentFrame(), detail::currentTime() + seconds, nullptr}};
}
// Resumes on the first frame (this one included when already true) where pred holds.
inline detail::WaitAwaiter waitUntil(std::function<bool()> pred) {
  bool now = pred();
  return {{RoutineWait::Kind::Condition, detail::currentFrame(), 0.0, std::move(pred)}, now};
}
inline detail::WaitAwaiter waitWhile(std::function<bool()> pred) {
  return waitUntil([p = std::move(pred)] { return !p(); });
}

template <class T>
detail::WaitAwaiter operator co_await(const Task<T>& task) {
  return waitUntil([task] { return task.isCompleted(); });
}

inline detail::WaitAwaiter operator co_await(const RoutineHandle& h) {
  return waitUntil([h] { return !h.running(); });
}

}  // namespace plat
