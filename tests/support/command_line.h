#pragma once
// A command line to hand to posix_spawn: its words, and the argv that points into them.
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct CommandLine {
  CommandLine(std::string program, const std::vector<std::string>& args) : words{std::move(program)} {
    words.insert(words.end(), args.begin(), args.end());
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
  // argv points into words.
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  std::vector<std::string> words;
  std::vector<char*> argv;
};

}  // namespace testsupport
