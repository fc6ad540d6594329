/*
 * Runs queued calls in two places: a pool of worker threads, and a list that the main thread
 * empties when it drains. Task continuations arrive through either one. Both queues are created on
 * first use, and an exception from a call stops neither.
 */
#include "platform/task.h"

#include "platform/log.h"

#include <atomic>
#include <deque>
#include <stdexcept>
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
    // Between 2 and 4 threads: an unknown core count, reported as 0, gives 2, and 16 cores give 4.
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
      // Counts jobs queued and running, not just those in jobs_, so zero means truly idle. A job
      // that called waitIdle would wait for itself.
      ++pending_;
    }
    cv_.notify_one();
  }
  void waitIdle() {
    std::unique_lock<std::mutex> l(m_);
    if (held_ > 0 && pending_ > 0) throw std::logic_error("Workers::waitIdle while a hold keeps queued jobs waiting");
    idle_.wait(l, [&] { return pending_ == 0; });
  }
  void hold() {
    std::unique_lock<std::mutex> l(m_);
    // Under a hold nothing runs already; jobs queued meanwhile must not be waited for.
    if (held_ == 0) idle_.wait(l, [&] { return pending_ == 0; });
    ++held_;
  }
  void release() {
    {
      std::lock_guard<std::mutex> l(m_);
      --held_;
    }
    cv_.notify_all();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> l(m_);
        // At shutdown the queue is worked off whatever holds there are.
        cv_.wait(l, [&] { return stop_ || (held_ == 0 && !jobs_.empty()); });
        // Stopping alone does not end a worker; it leaves once the queue is empty, so jobs already
        // queued still run before the destructor's join returns.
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
        // Lowered only after the job has returned or thrown, since waiters take zero to mean
        // finished.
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
  int held_ = 0;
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
    // Swapping the list out lets the calls run without the lock, so they can post more; those land
    // in q.items for the next drain.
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
  // Until some thread is marked, every caller counts as the main thread.
  return id == std::thread::id{} || id == std::this_thread::get_id();
}

void markCurrent() { mainQueue().mainId = std::this_thread::get_id(); }
}  // namespace MainThread

namespace Workers {
void run(std::function<void()> fn) { pool().run(std::move(fn)); }
void waitIdle() { pool().waitIdle(); }
Hold::Hold() { pool().hold(); }
Hold::~Hold() { pool().release(); }
}  // namespace Workers

}  // namespace plat
