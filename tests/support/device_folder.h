#pragma once
// The device's folders in a test's own folder, with the embedded services on its data
// folder, as the game finds them when it starts.
#include <filesystem>
#include <system_error>

#include "platform/device.h"
#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/task.h"

namespace testsupport {

// Creates dir, points the device's data, assets and cache folders into it, clears the
// planned faults and installs the services on dir/data.
inline plat::embedded::EmbeddedServices openDeviceFolder(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  plat::Device::resetForTests();
  plat::Device::configure({dir / "data", dir / "assets", dir / "cache"});
  plat::embedded::faults().clear();
  return plat::embedded::installEmbeddedServices(dir / "data");
}

// Takes the services down and removes dir. Requests still in flight finish before their
// folder goes.
inline void closeDeviceFolder(const std::filesystem::path& dir, plat::embedded::EmbeddedServices& services) {
  plat::Workers::waitIdle();
  plat::embedded::uninstallServices();
  services = {};
  plat::embedded::faults().clear();
  plat::Device::resetForTests();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace testsupport
