#pragma once
// Tasks: results that complete later, usually on a worker thread, with continuations
// on a worker or on the main thread. Game code polls a task from a routine
// (`co_await task` or `isCompleted()` once per frame) or hands a continuation over.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace plat {

// Work handed to the main thread; drained once per frame by the engine.
namespace MainThread {
void post(std::function<void()> fn);
// Runs everything queued so far (and what those calls queue in turn, next frame).
// Returns how many calls ran. Called by the frame loop.
std::size_t drain();
// The thread that first called drain() (or markCurrent()) counts as the main thread.
bool isMainThread();
void markCurrent();
}  // namespace MainThread

// A small pool of worker threads shared by the stand-ins and downloads.
namespace Workers {
void run(std::function<void()> fn);
// Blocks until every job queued so far has finished (tests). Refused (std::logic_error)
// while a Hold keeps queued jobs from starting, as it would never return.
void waitIdle();
// While one lives, the pool starts no job; jobs queued meanwhile start when the last hold
// ends. It is taken once the pool is idle, so nothing runs on a worker while it lives: a
// test can look at the state between issuing a request and its answer. Holds nest.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};
}  // namespace Workers

namespace detail {
template <class T>
struct TaskValue {
  using type = T;
};
template <>
struct TaskValue<void> {
  using type = std::monostate;
};
}  // namespace detail

template <class T>
class TaskSource;

// Shared state of one task. Completed once, with a value or an error text.
template <class T>
class Task {
 public:
  using Value = typename detail::TaskValue<T>::type;

  Task() : s_(std::make_shared<State>()) {}

  bool isCompleted() const {
    std::lock_guard<std::mutex> l(s_->m);
    return s_->done;
  }
  bool isFaulted() const {
    std::lock_guard<std::mutex> l(s_->m);
    return s_->done && s_->error.has_value();
  }
  bool isCompletedSuccessfully() const {
    std::lock_guard<std::mutex> l(s_->m);
    return s_->done && !s_->error.has_value();
  }
  // The error text of a faulted task ("" otherwise).
  std::string exception() const {
    std::lock_guard<std::mutex> l(s_->m);
    return s_->error.value_or(std::string());
  }
  // The value of a successful task. Throws std::logic_error otherwise.
  const Value& result() const {
    std::lock_guard<std::mutex> l(s_->m);
    if (!s_->done || s_->error || !s_->value) throw std::logic_error("task has no result");
    return *s_->value;
  }

  // Blocks the calling thread until the task completes (tests and tools only).
  // Returns false on time-out.
  bool wait(double seconds = 10.0) const {
    std::unique_lock<std::mutex> l(s_->m);
    return s_->cv.wait_for(l, std::chrono::duration<double>(seconds), [&] { return s_->done; });
  }

  // Runs fn(task) on a worker thread once this task completes. The returned task
  // completes with fn's result, or faults with the text of what fn threw.
  template <class F>
  auto continueWith(F fn) const -> Task<std::invoke_result_t<F, Task<T>>> {
    return chain(std::move(fn), false);
  }
  // Same, but fn runs on the main thread (during a frame).
  template <class F>
  auto continueWithOnMainThread(F fn) const -> Task<std::invoke_result_t<F, Task<T>>> {
    return chain(std::move(fn), true);
  }

  static Task fromResult(Value v) {
    Task t;
    t.complete(std::move(v), std::nullopt);
    return t;
  }
  static Task fromError(std::string error) {
    Task t;
    t.complete(std::nullopt, std::move(error));
    return t;
  }

 private:
  friend class TaskSource<T>;
  template <class U>
  friend class Task;

  struct State {
    mutable std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<Value> value;
    std::optional<std::string> error;
    // Each receives the completed task. They hold no handle of their own on this state:
    // a task that never completes is freed with its continuations once the last handle
    // on it goes.
    std::vector<std::function<void(const Task&)>> continuations;
  };

  bool complete(std::optional<Value> v, std::optional<std::string> e) {
    std::vector<std::function<void(const Task&)>> conts;
    {
      std::lock_guard<std::mutex> l(s_->m);
      if (s_->done) return false;
      s_->done = true;
      s_->value = std::move(v);
      s_->error = std::move(e);
      conts.swap(s_->continuations);
    }
    s_->cv.notify_all();
    for (auto& c : conts) c(*this);
    return true;
  }

  void onComplete(std::function<void(const Task&)> fn) const {
    {
      std::lock_guard<std::mutex> l(s_->m);
      if (!s_->done) {
        s_->continuations.push_back(std::move(fn));
        return;
      }
    }
    fn(*this);
  }

  template <class F>
  auto chain(F fn, bool onMain) const -> Task<std::invoke_result_t<F, Task<T>>> {
    using R = std::invoke_result_t<F, Task<T>>;
    Task<R> next;
    // The continuation must not capture this task: stored in its own state, that would be
    // a cycle that keeps a never-completed chain alive for ever. It is handed the task
    // when it completes instead.
    onComplete([next, onMain, fn = std::move(fn)](const Task<T>& done) mutable {
      auto body = [self = done, next, fn = std::move(fn)]() mutable {
        try {
          if constexpr (std::is_void_v<R>) {
            fn(self);
            next.complete(std::monostate{}, std::nullopt);
          } else {
            next.complete(fn(self), std::nullopt);
          }
        } catch (const std::exception& ex) {
          next.complete(std::nullopt, std::string(ex.what()));
        } catch (...) {
          next.complete(std::nullopt, std::string("unknown exception"));
        }
      };
      if (onMain)
        MainThread::post(std::move(body));
      else
        Workers::run(std::move(body));
    });
    return next;
  }

  std::shared_ptr<State> s_;
};

// The producer side of a task.
template <class T>
class TaskSource {
 public:
  using Value = typename Task<T>::Value;
  Task<T> task() const { return t_; }
  bool setResult(Value v = Value{}) { return t_.complete(std::move(v), std::nullopt); }
  bool setError(std::string e) { return t_.complete(std::nullopt, std::move(e)); }

 private:
  Task<T> t_;
};

// Runs fn on a worker thread; the task completes with its result or faults with what it threw.
template <class F>
auto runOnWorker(F fn) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  TaskSource<R> src;
  Workers::run([src, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        src.setResult();
      } else {
        src.setResult(fn());
      }
    } catch (const std::exception& ex) {
      src.setError(ex.what());
    } catch (...) {
      src.setError("unknown exception");
    }
  });
  return src.task();
}

}  // namespace plat
