// A process that ends while the stand-ins still have requests queued must end cleanly:
// the worker threads finish those requests while the process's other objects are being
// destroyed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/embedded/embedded_services.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/services/services.h"
#include "platform/task.h"
#include "support/support.h"

namespace {

// Run only inside the child process the test below starts.
TEST(ProcessExitChild, LeavesWithWritesQueued) {
  const char* folder = std::getenv("VELMORA_EXIT_CHILD_FOLDER");
  if (!folder) GTEST_SKIP() << "run by ProcessExit.EndsCleanlyWithRequestsStillQueued";
  plat::setLogEcho(false);
  plat::MainThread::markCurrent();
  auto s = plat::embedded::installEmbeddedServices(folder);
  auto root = plat::services::Services::database().rootReference();
  for (int i = 0; i < 100; ++i) root.child("exit/k" + std::to_string(i)).setValueAsync(i);
  // Saves of every kind still queued on the workers.
  const std::filesystem::path base(folder);
  for (int i = 0; i < 200; ++i)
    plat::Workers::run([base, i] { plat::writeFileAtomic(base / ("f" + std::to_string(i % 8)), std::string(4096, 'x')); });
  plat::logWarning("leaving with writes queued");
  std::exit(0);
}

TEST(ProcessExit, EndsCleanlyWithRequestsStillQueued) {
  const auto dir = testsupport::uniqueTempFolder("exit");
  for (int run = 0; run < 10; ++run) {
    const std::string folder = (dir / std::to_string(run)).string();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("VELMORA_EXIT_CHILD_FOLDER", folder.c_str(), 1);
      ::execl("/proc/self/exe", "tests_platform", "--gtest_filter=ProcessExitChild.*", static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "run " << run << ": "
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit " + std::to_string(WEXITSTATUS(status)));
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
