/*
 * Runs posted jobs one after another on a worker: running_ lets only one drain be active, and the
 * captured shared_ptr keeps the queue alive until it ends.
 */
#include "platform/embedded/serial_queue.h"

#include "platform/log.h"
#include "platform/task.h"

namespace plat::embedded {

void SerialQueue::post(std::function<void()> job) {
  bool start = false;
  {
    std::lock_guard<std::mutex> l(m_);
    jobs_.push_back(std::move(job));
    if (!running_) running_ = start = true;
  }
  if (start) Workers::run([self = shared_from_this()] { self->drain(); });
}

void SerialQueue::drain() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> l(m_);
      if (jobs_.empty()) {
        // Cleared under the same lock as the empty check; otherwise a job posted in between would
        // find running_ set and never be started.
        running_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // An escaping exception would end the loop with running_ still true, and later jobs would
    // never run.
    try {
      job();
    } catch (const std::exception& ex) {
      logError(std::string("Service request failed unexpectedly: ") + ex.what());
    } catch (...) {
      logError("Service request failed unexpectedly");
    }
  }
}

}  // namespace plat::embedded
