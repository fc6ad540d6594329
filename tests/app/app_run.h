#pragma once
// Starts the real game binary in a child process and collects what it did.
#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

struct Run {
  int exitCode = -1;   // when it exited
  int signal = 0;      // when a signal ended it (a crash)
  bool timedOut = false;
  std::string out, err;
  // For failure messages: how it ended and the tail of its error output.
  std::string describe() const;
};

// Runs the game with args in folder (its working folder), stdout and stderr going to files
// there. A run longer than timeoutSeconds is killed and reported as timed out.
Run runGame(const std::vector<std::string>& args, const std::filesystem::path& folder, double timeoutSeconds = 120);

// The standard options of a test run: headless, no sound, the data in folder/data.
std::vector<std::string> headlessArgs(const std::filesystem::path& folder);

}  // namespace apptest
