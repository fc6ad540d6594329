#pragma once
// The embedded services installed on a fresh data folder, for the services' own tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/services/services.h"
#include "platform/task.h"
#include "support/support.h"

namespace servicestest {

// The auth error code the task ended with (none for a success).
template <class T>
int waitCode(const plat::Task<T>& t) {
  EXPECT_TRUE(t.wait(10)) << "task did not complete";
  return plat::services::authErrorCode(t);
}

class ServicesTest : public ::testing::Test {
 protected:
  // tag names the data folder.
  explicit ServicesTest(const std::string& tag) : folder(testsupport::uniqueTempFolder(tag)) {}
  void SetUp() override {
    plat::embedded::faults().clear();
    plat::MainThread::markCurrent();
    install();
  }
  void TearDown() override {
    plat::Workers::waitIdle();
    plat::MainThread::drain();
    plat::embedded::uninstallServices();
    s = {};
    plat::embedded::faults().clear();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // Takes the stand-ins down once their work is done, leaving the folder as they left it.
  void stop() {
    plat::Workers::waitIdle();
    plat::embedded::uninstallServices();
    s = {};
  }
  // As at the next start of the game: new stand-ins on the same folder.
  void restart() {
    stop();
    install();
  }
  // Puts the stand-ins on the folder; a fixture that wires them further adds to it.
  virtual void install() { s = plat::embedded::installEmbeddedServices(folder); }

  std::filesystem::path folder;
  plat::embedded::EmbeddedServices s;
};

}  // namespace servicestest
