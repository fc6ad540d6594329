#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace plat {

namespace fs = std::filesystem;

bool writeFileAtomic(const fs::path& path, std::string_view data, unsigned mode) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  // The umask must not widen or narrow what was asked for.
  if (fd >= 0) ::fchmod(fd, static_cast<mode_t>(mode));
  if (fd < 0) {
    logError("Could not write " + path.string() + ": " + std::strerror(errno));
    return false;
  }
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      logError("Could not write " + path.string() + ": " + std::strerror(errno));
      ::close(fd);
      fs::remove(tmp, ec);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    logError("Could not flush " + path.string() + ": " + std::strerror(errno));
    fs::remove(tmp, ec);
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    logError("Could not replace " + path.string() + ": " + std::strerror(errno));
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::optional<fs::path> keepAside(const fs::path& path, std::string_view suffix) {
  std::error_code ec;
  for (int i = 0; i < 1000; ++i) {
    fs::path dest = path;
    dest += "." + std::string(suffix);
    if (i > 0) dest += "." + std::to_string(i);
    if (fs::exists(dest, ec)) continue;
    fs::rename(path, dest, ec);
    if (ec) {
      logError("Could not move " + path.string() + " aside: " + ec.message());
      return std::nullopt;
    }
    return dest;
  }
  return std::nullopt;
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

std::optional<fs::path> safeJoin(const fs::path& base, std::string_view relative) {
  fs::path out = base;
  while (!relative.empty()) {
    auto slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    if (!isPlainName(part)) return std::nullopt;
    out /= std::string(part);
    if (slash == std::string_view::npos) break;
    relative = relative.substr(slash + 1);
  }
  return out;
}

}  // namespace plat
