#pragma once
// Readiness of a hosted service on this device, as reported by its dependency check.
#include <string_view>

namespace plat::services {

enum class DependencyStatus {
  Available = 0,
  UnavailableDisabled = 1,
  UnavailableInvalid = 2,
  UnavailableMissing = 3,
  UnavailablePermission = 4,
  UnavailableUpdateRequired = 5,
  UnavailableUpdating = 6,
  UnavailableOther = 7,
};

// "Available", "UnavailableMissing", ... for log lines.
std::string_view dependencyStatusName(DependencyStatus status);

}  // namespace plat::services
