/*
 * Replaces files through a temporary in the same folder and a rename, sets aside files that cannot
 * be used, creates owner-only folders and turns relative names into paths under a base. A save
 * registers its temporary's name in a mutex-guarded set shared by the process, sweeps leftovers of
 * the same target, then writes, flushes, renames and flushes the folder. The sweep reads the pid
 * out of each name and consults that set for its own process, so a name must be registered before
 * its file exists. For writes, the lexical check of a relative path comes before links are
 * followed.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/log.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// Temporaries this process is writing right now, by file name (unique in the process,
// whatever the folder): the sweep leaves them alone.
struct InFlight {
  std::mutex m;
  std::set<std::string> names;
};
InFlight& inFlight() {
  // Never destroyed: saves on worker threads may still run while the process exits.
  static InFlight* f = new InFlight();
  return *f;
}

// Holds a name in the set for one scope, so each way out of a save, early returns included,
// unregisters it.
class InFlightGuard {
 public:
  explicit InFlightGuard(std::string name) : name_(std::move(name)) {
    std::lock_guard<std::mutex> l(inFlight().m);
    inFlight().names.insert(name_);
  }
  ~InFlightGuard() {
    std::lock_guard<std::mutex> l(inFlight().m);
    inFlight().names.erase(name_);
  }
  InFlightGuard(const InFlightGuard&) = delete;
  InFlightGuard& operator=(const InFlightGuard&) = delete;

 private:
  std::string name_;
};

bool isInFlight(const std::string& name) {
  std::lock_guard<std::mutex> l(inFlight().m);
  return inFlight().names.count(name) > 0;
}

// The pid of a temporary of `target` named "<target>.tmp<pid>_<n>", or 0 when the name
// is not exactly that.
long temporaryOwner(std::string_view name, std::string_view target) {
  std::string_view rest = name;
  if (rest.size() <= target.size() + 4 || rest.substr(0, target.size()) != target) return 0;
  rest.remove_prefix(target.size());
  if (rest.substr(0, 4) != ".tmp") return 0;
  rest.remove_prefix(4);
  auto underscore = rest.find('_');
  if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 == rest.size()) return 0;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (i != underscore && (rest[i] < '0' || rest[i] > '9')) return 0;
  long pid = 0;
  auto r = std::from_chars(rest.data(), rest.data() + underscore, pid);
  if (r.ec != std::errc() || r.ptr != rest.data() + underscore || pid <= 0) return 0;
  return pid;
}

// Signal 0 delivers nothing and only tests whether the process exists. EPERM means it exists but
// belongs to another user, so it counts as alive.
bool processAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

fs::path folderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

}  // namespace

bool writeFileAtomic(const fs::path& path, std::string_view data, unsigned mode) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  // Staying in the target's folder keeps the rename within one directory. The pid separates
  // processes and the counter separates saves within this one, even two threads saving the same
  // path.
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  // Registered before the file is created, so a sweep on another thread cannot take it for a
  // leftover. The guard lasts until return, when the temporary has been renamed or its removal
  // attempted.
  InFlightGuard guard(tmp.filename().string());
  // Before writing: what killed saves left may be what keeps this one from fitting.
  sweepStaleTemporaries(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  // The umask must not widen or narrow what was asked for.
  if (fd >= 0) ::fchmod(fd, static_cast<mode_t>(mode));
  if (fd < 0) {
    logError("Could not write " + path.string() + ": " + std::strerror(errno));
    return false;
  }
  const char* p = data.data();
  std::size_t left = data.size();
  // write may accept only part of the data, so the loop advances by what was taken. Empty data
  // skips it and produces an empty file.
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
  // The flush comes before this step: otherwise the new name could reach the disk ahead of its
  // content, and a power cut would leave a damaged file where the old one was.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    logError("Could not replace " + path.string() + ": " + std::strerror(errno));
    fs::remove(tmp, ec);
    return false;
  }
  // Until the folder's entry is on disk, a power cut can bring the old file back.
  if (!syncFolder(folderOf(path))) {
    logError("Could not flush the folder of " + path.string() + "; the save may not survive a power cut");
    return false;
  }
  return true;
}

std::optional<std::string> readFile(const fs::path& path, std::string* error) {
  // Reads errno when called, so nothing that may change errno can run between the failing call and
  // this; the read loop saves it around close for that reason.
  auto fail = [&](const char* what) -> std::optional<std::string> {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return std::nullopt;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("could not open it");
  std::string out;
  struct stat st {};
  // The size is only a hint for reserving memory. Reading goes on until read returns 0, so a file
  // that grows meanwhile, or reports size 0, is still read to its end.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      errno = err;
      return fail("could not read it");
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// With suffix "corrupt" it tries "<name>.corrupt", then "<name>.corrupt.1" up to
// "<name>.corrupt.999", and gives up with nothing when all are taken.
std::optional<fs::path> keepAside(const fs::path& path, std::string_view suffix) {
  std::error_code ec;
  for (int i = 0; i < 1000; ++i) {
    fs::path dest = path;
    dest += "." + std::string(suffix);
    if (i > 0) dest += "." + std::to_string(i);
    // rename would replace an existing file, so a taken name is skipped. symlink_status looks at
    // the link itself, which makes a dangling link count as taken too.
    if (fs::exists(fs::symlink_status(dest, ec))) continue;
    fs::rename(path, dest, ec);
    if (ec) {
      logError("Could not move " + path.string() + " aside: " + ec.message());
      return std::nullopt;
    }
    return dest;
  }
  return std::nullopt;
}

bool keepAsideUnreadable(const fs::path& path, std::string_view what, const std::string& problem,
                         std::string_view goesOn, std::string_view refused) {
  // The parenthesis stays open here; each of the two endings below closes it.
  const std::string head = std::string(what) + " file " + path.string() + " is unreadable (" + problem;
  if (auto aside = keepAside(path, "corrupt")) {
    logError(head + "); kept as " + aside->string() + ", " + std::string(goesOn));
    return true;
  }
  logError(head + ") and could not be moved aside; " + std::string(refused));
  return false;
}

bool syncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  // Some file systems cannot flush a folder; there is nothing more to do on those.
  bool ok = rc == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

std::size_t sweepStaleTemporaries(const fs::path& path) {
  const std::string target = path.filename().string();
  if (target.empty()) return 0;
  const long self = static_cast<long>(::getpid());
  std::size_t removed = 0;
  std::error_code ec;
  // A folder that cannot be opened sets ec and the loop never runs; an error while advancing ends
  // the sweep with the count so far.
  for (fs::directory_iterator it(folderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    long owner = temporaryOwner(entry.filename().string(), target);
    if (owner == 0) continue;
    std::error_code sec;
    if (!fs::is_regular_file(it->symlink_status(sec))) continue;
    // For this process's own pid the set decides, since the process is obviously alive. That also
    // clears files from an earlier process that had the same pid. For another pid, a running owner
    // is enough to keep the file.
    if (owner == self ? isInFlight(entry.filename().string()) : processAlive(owner)) continue;
    if (fs::remove(entry, sec)) ++removed;
  }
  return removed;
}

bool ensurePrivateFolder(const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  std::vector<fs::path> missing;
  // Climbs to the nearest existing ancestor. For "a/b/c" where only "a" exists, missing holds
  // "a/b/c" then "a/b", and is created in reverse. A relative path ends at the empty parent, an
  // absolute one at the root, which is its own parent.
  for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have created the folder in between; the stat
    // below decides whether the result is usable.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      logError("Could not create the folder " + it->string() + ": " + std::strerror(errno));
      return false;
    }
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    logError("The folder " + folder.string() + " is not a folder that can be used");
    return false;
  }
  // The mask includes the setuid, setgid and sticky bits, so a folder with mode 01700 is also
  // reset to 0700.
  if ((st.st_mode & 07777) == 0700) return true;
  if (st.st_uid != ::geteuid() || ::chmod(folder.c_str(), 0700) != 0) {
    logError("Could not make the folder " + folder.string() + " private to its owner");
    return false;
  }
  return true;
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would compare below 0x20; the cast
    // lets UTF-8 names pass.
    const auto u = static_cast<unsigned char>(c);
    // Control characters (line breaks, escapes, NUL) have no place in a file name.
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// An empty relative path gives base itself, and "a/" is accepted like "a". "/a" and "a//b" contain
// an empty component and are refused, as is "a/../b".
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

namespace {
// True when path lies in root or below it, compared component by component ("/data2" is
// not inside "/data"). Both are absolute and normal.
bool within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}
}  // namespace

std::optional<fs::path> safeJoinForWrite(const fs::path& base, std::string_view relative) {
  auto joined = safeJoin(base, relative);
  if (!joined) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(base.empty() ? fs::path(".") : base, ec);
  if (ec) return std::nullopt;
  // Walk down from the base, following each link on the way, dangling ones included (a
  // write through a dangling link creates its target).
  fs::path at = root;
  for (const auto& part : fs::path(std::string(relative))) {
    if (part.empty()) continue;  // "a/": the trailing separator
    at /= part;
    // A link may lead to another link, so each component is followed until it is none. With base
    // "/data" and "a" linking to "../etc", at becomes "/etc" and the path is refused below.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
      if (hops == 40) return std::nullopt;  // a loop of links
      fs::path target = fs::read_symlink(at, ec);
      if (ec) return std::nullopt;
      // A relative target counts from the folder holding the link. The weak form tolerates parts
      // that do not exist yet, as files about to be written do not.
      at = fs::weakly_canonical(target.is_absolute() ? target : at.parent_path() / target, ec);
      if (ec) return std::nullopt;
    }
    if (!within(at, root)) return std::nullopt;
  }
  // The caller gets the path as joined, with its links unresolved.
  return joined;
}

}  // namespace plat
