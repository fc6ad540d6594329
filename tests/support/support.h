#pragma once
// Small helpers shared by the test folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/task.h"

namespace testsupport {

// A fresh folder name under the system's temporary folder (not created).
inline std::filesystem::path uniqueTempFolder(const std::string& tag) {
  std::random_device rd;
  return std::filesystem::temp_directory_path() /
         ("velmora_" + tag + "_" + std::to_string(rd()) + std::to_string(rd()));
}

// A whole file's bytes (empty when it cannot be read).
inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file's bytes with data.
inline void writeBytes(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// Blocks until the task completes and expects it to succeed; returns its value.
template <class T>
typename plat::Task<T>::Value waitResult(const plat::Task<T>& t) {
  EXPECT_TRUE(t.wait(10)) << "task did not complete";
  EXPECT_FALSE(t.isFaulted()) << t.exception();
  return t.result();
}

}  // namespace testsupport
