// What reaches the disk, seen through fsync: this test program's own fsync stands in for
// the C library's, notes what each call flushed, and passes the call on to the kernel.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {
struct SyncLog {
  std::mutex m;
  bool on = false;
  std::vector<std::string> flushed;  // what each fsync flushed, in order
};
SyncLog& syncLog() {
  static SyncLog l;
  return l;
}
}  // namespace

extern "C" int fsync(int fd) {
  auto& l = syncLog();
  {
    std::lock_guard<std::mutex> g(l.m);
    if (l.on) {
      std::error_code ec;
      l.flushed.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string());
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

TEST(FilesDurability, SaveFlushesTheFileThenItsFolderAfterTheRename) {
  const fs::path dir = testsupport::uniqueTempFolder("durable");
  fs::create_directories(dir);
  const fs::path file = fs::canonical(dir) / "database.json";
  {
    std::lock_guard<std::mutex> g(syncLog().m);
    syncLog().on = true;
    syncLog().flushed.clear();
  }
  ASSERT_TRUE(plat::writeFileAtomic(file, "{}"));
  std::vector<std::string> flushed;
  {
    std::lock_guard<std::mutex> g(syncLog().m);
    syncLog().on = false;
    flushed = syncLog().flushed;
  }
  ASSERT_EQ(flushed.size(), 2u);
  EXPECT_EQ(flushed[0].rfind(file.string() + ".tmp", 0), 0u) << flushed[0];  // the data, before the rename
  EXPECT_EQ(flushed[1], file.parent_path().string());                       // the folder's entry, after it
  fs::remove_all(dir);
}
