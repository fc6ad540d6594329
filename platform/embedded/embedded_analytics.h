#pragma once
// Embedded stand-ins for the two analytics services: recorders. Each event is appended
// as one JSON line to a file in the given folder ("analytics.jsonl",
// "tracked_events.jsonl") and kept in memory for tests, in the order sent. The folder and
// the files are the player's own: owner-only.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/embedded/serial_queue.h"
#include "platform/services/analytics.h"

namespace plat::embedded {

struct RecordedEvent {
  std::string name;
  services::EventParameters parameters;
};

struct RecordedTrackedEvent {
  std::string name;
  nlohmann::json properties;             // an object, possibly empty
  std::optional<double> durationSeconds;  // set when timeEvent started a timer for it
};

class EmbeddedAnalytics : public services::Analytics, public std::enable_shared_from_this<EmbeddedAnalytics> {
 public:
  // Create with std::make_shared.
  explicit EmbeddedAnalytics(std::filesystem::path folder);
  Task<services::DependencyStatus> checkAndFixDependenciesAsync() override;
  Task<void> logEvent(std::string name, services::EventParameters parameters = {}) override;

  void setDependencyStatus(services::DependencyStatus status);
  std::vector<RecordedEvent> events() const;
  std::filesystem::path eventsFile() const { return folder_ / "analytics.jsonl"; }

 private:
  std::filesystem::path folder_;
  std::shared_ptr<SerialQueue> queue_ = SerialQueue::create();
  mutable std::mutex m_;
  std::vector<RecordedEvent> events_;
  services::DependencyStatus status_ = services::DependencyStatus::Available;
};

class EmbeddedTrackedAnalytics : public services::TrackedAnalytics,
                                 public std::enable_shared_from_this<EmbeddedTrackedAnalytics> {
 public:
  // Create with std::make_shared.
  explicit EmbeddedTrackedAnalytics(std::filesystem::path folder);
  Task<void> trackEvent(std::string name) override;
  Task<void> trackEvent(std::string name, nlohmann::json properties) override;
  Task<void> timeEvent(std::string name) override;

  std::vector<RecordedTrackedEvent> events() const;
  std::filesystem::path eventsFile() const { return folder_ / "tracked_events.jsonl"; }

 private:
  using Clock = std::chrono::steady_clock;
  std::filesystem::path folder_;
  std::shared_ptr<SerialQueue> queue_ = SerialQueue::create();
  mutable std::mutex m_;
  std::vector<RecordedTrackedEvent> events_;
  std::map<std::string, Clock::time_point> timers_;
};

}  // namespace plat::embedded
