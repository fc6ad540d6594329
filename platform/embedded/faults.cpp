#include "platform/embedded/faults.h"

namespace plat::embedded {

void Faults::failNext(std::string_view operation, std::string_view text, int count) {
  std::lock_guard<std::mutex> l(m_);
  auto& q = queued_[std::string(operation)];
  for (int i = 0; i < count; ++i) q.push_back(Fault{Fault::Kind::Fail, std::string(text)});
}

void Faults::hangNext(std::string_view operation, int count) {
  std::lock_guard<std::mutex> l(m_);
  auto& q = queued_[std::string(operation)];
  for (int i = 0; i < count; ++i) q.push_back(Fault{Fault::Kind::Hang, {}});
}

void Faults::clear() {
  std::lock_guard<std::mutex> l(m_);
  queued_.clear();
}

std::optional<Fault> Faults::take(std::string_view operation) {
  std::lock_guard<std::mutex> l(m_);
  auto it = queued_.find(operation);
  if (it == queued_.end() || it->second.empty()) return std::nullopt;
  Fault f = std::move(it->second.front());
  it->second.pop_front();
  if (it->second.empty()) queued_.erase(it);
  return f;
}

Faults& faults() {
  static Faults f;
  return f;
}

}  // namespace plat::embedded
