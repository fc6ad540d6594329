#pragma once
// Runs the bundle tool, for the tests that make their own content bundles. The test
// target gives the tool's path in VELMORA_BUNDLER.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/command_line.h"

extern char** environ;

namespace testsupport {

// Runs the bundle tool with its output (and errors) to logFile; its exit status, -1 when
// it could not be started or did not exit.
inline int runBundler(const std::vector<std::string>& args, const std::filesystem::path& logFile) {
  CommandLine cmd(VELMORA_BUNDLER, args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, cmd.argv[0], &actions, nullptr, cmd.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
