#pragma once
// Runs jobs one at a time, in the order posted, on the shared worker pool: each
// stand-in applies its client's requests in the order they were issued.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>

#include "platform/embedded/faults.h"
#include "platform/task.h"

namespace plat::embedded {

class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
 public:
  static std::shared_ptr<SerialQueue> create() { return std::shared_ptr<SerialQueue>(new SerialQueue()); }
  void post(std::function<void()> job);

 private:
  SerialQueue() = default;
  void drain();
  std::mutex m_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
};

// Issues one request of a stand-in: consults the fault registry for operation, then runs
// work on queue. The task completes with work's result or faults with what it threw.
template <class F>
auto submitRequest(const std::shared_ptr<SerialQueue>& queue, std::string_view operation, F work)
    -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  TaskSource<R> src;
  std::optional<Fault> fault = faults().take(operation);
  if (fault && fault->kind == Fault::Kind::Hang) return src.task();  // never completes
  queue->post([src, fault = std::move(fault), work = std::move(work)]() mutable {
    if (fault) {
      src.setError(fault->text);
      return;
    }
    try {
      if constexpr (std::is_void_v<R>) {
        work();
        src.setResult();
      } else {
        src.setResult(work());
      }
    } catch (const std::exception& ex) {
      src.setError(ex.what());
    } catch (...) {
      src.setError("unknown error");
    }
  });
  return src.task();
}

}  // namespace plat::embedded
