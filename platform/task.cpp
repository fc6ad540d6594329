#include "platform/task.h"

#include "platform/log.h"

#include <atomic>
#include <deque>
#include <thread>

namespace plat {

namespace {

struct MainQueue {
  std::mutex m;
  std::vector<std::function<void()>> items;
  std::atomic<std::thread::id> mainId{};
};
MainQueue& mainQueue() {
  static MainQueue q;
  return q;
}

// Fixed pool; jobs run in the order queued per worker pick-up.
class Pool {
 public:
  Pool() {
    unsigned n = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { loop(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void run(std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> l(m_);
      jobs_.push_back(std::move(fn));
      ++pending_;
    }
    cv_.notify_one();
  }
  void waitIdle() {
    std::unique_lock<std::mutex> l(m_);
    idle_.wait(l, [&] { return pending_ == 0; });
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return stop_ || !jobs_.empty(); });
        if (stop_ && jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      try {
        job();
      } catch (...) {
        // A job's own failure is reported through its task; nothing escapes the pool.
      }
      {
        std::lock_guard<std::mutex> l(m_);
        --pending_;
        if (pending_ == 0) idle_.notify_all();
      }
    }
  }
  std::mutex m_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t pending_ = 0;
  bool stop_ = false;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

namespace MainThread {
void post(std::function<void()> fn) {
  auto& q = mainQueue();
  std::lock_guard<std::mutex> l(q.m);
  q.items.push_back(std::move(fn));
}

std::size_t drain() {
  auto& q = mainQueue();
  if (q.mainId.load() == std::thread::id{}) q.mainId = std::this_thread::get_id();
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> l(q.m);
    batch.swap(q.items);
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& ex) {
      logError(std::string("Main-thread call failed: ") + ex.what());
    } catch (...) {
      logError("Main-thread call failed");
    }
  }
  return batch.size();
}

bool isMainThread() {
  auto id = mainQueue().mainId.load();
  return id == std::thread::id{} || id == std::this_thread::get_id();
}

void markCurrent() { mainQueue().mainId = std::this_thread::get_id(); }
}  // namespace MainThread

namespace Workers {
void run(std::function<void()> fn) { pool().run(std::move(fn)); }
void waitIdle() { pool().waitIdle(); }
}  // namespace Workers

}  // namespace plat
