#pragma once
// The two analytics services: product analytics (named events with string parameters)
// and tracked analytics (named events with JSON properties, plus timed events).
// Sending never blocks; the returned task reports whether the event was recorded.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/dependency_status.h"
#include "platform/task.h"

namespace plat::services {

// Parameters in the order the caller gave them; names may repeat.
using EventParameters = std::vector<std::pair<std::string, std::string>>;

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual Task<DependencyStatus> checkAndFixDependenciesAsync() = 0;
  virtual Task<void> logEvent(std::string name, EventParameters parameters = {}) = 0;
};

class TrackedAnalytics {
 public:
  virtual ~TrackedAnalytics() = default;
  virtual Task<void> trackEvent(std::string name) = 0;
  // properties: a JSON object (null counts as no properties).
  virtual Task<void> trackEvent(std::string name, nlohmann::json properties) = 0;
  // Starts a timer; the next trackEvent of the same name reports the seconds since.
  virtual Task<void> timeEvent(std::string name) = 0;
};

}  // namespace plat::services
