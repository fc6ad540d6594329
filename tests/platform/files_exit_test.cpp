// Saves still running on worker threads when the process exits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/task.h"
#include "support/support.h"

namespace {

TEST(FilesAtExit, SavesOnWorkersDoNotOutliveTheBookkeepingOfTheSaves) {
  auto dir = testsupport::uniqueTempFolder("files_exit");
  std::filesystem::create_directories(dir);
  // The process ends while the workers are still saving; under the sanitizers any use of
  // state that exit already destroyed fails the child.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 400; ++i)
          plat::Workers::run([dir, i] { plat::writeFileAtomic(dir / ("f" + std::to_string(i % 8)), "data"); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
