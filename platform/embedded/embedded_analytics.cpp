/*
 * Records analytics events as JSON lines in a file and keeps an in-memory copy for callers of
 * events(). Each request is queued as a job that builds its line, appends it through appendLine
 * and only then takes m_ to add the event to events_, so a failed write leaves no event in memory.
 * The second class also keeps named timers: timeEvent starts one, and the next trackEvent of that
 * name reports the elapsed time and removes it. Times for these are taken when the call is made,
 * before queueing, so waiting in the queue does not count.
 */
#include "platform/embedded/embedded_analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/files.h"
#include "platform/log.h"

namespace plat::embedded {

using nlohmann::json;
using services::DependencyStatus;
namespace fs = std::filesystem;

namespace {

// Seconds and milliseconds come from one clock reading, so they cannot fall on different sides of
// a second. For 1700000000123 ms since the epoch the result is 2023-11-14T22:13:20.123Z.
std::string utcNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms));
  return out;
}

// The log is append-only: each line goes out in one write on a descriptor opened for
// appending, so a line is never mixed with another and earlier lines are never rewritten.
// What the player did is theirs alone: the log is owner-only, in an owner-only folder.
void appendLine(const fs::path& path, std::string line) {
  line += '\n';
  std::error_code ec;
  // With the error_code overload a failed check counts as "not a directory" instead of throwing,
  // so a folder removed since construction is made again here.
  if (!fs::is_directory(path.parent_path(), ec)) ensurePrivateFolder(path.parent_path());
  // O_NOFOLLOW makes the open fail if the file name is a symbolic link. The 0600 mode applies only
  // when the file is created, hence the fchmod below.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Could not open " + path.string() + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // a log from an earlier build may still be readable by others
  ssize_t n;
  // EINTR with a negative result means nothing was written, so repeating the whole line cannot
  // duplicate part of it.
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  // Saved before close, which may overwrite errno.
  int err = errno;
  ::close(fd);
  // A partial write is reported, not continued: a second write could land after another writer's
  // line.
  if (n != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("Could not append to " + path.string() + ": " + (n < 0 ? std::strerror(err) : "short write"));
}

}  // namespace

// ---- product analytics ----

EmbeddedAnalytics::EmbeddedAnalytics(fs::path folder) : folder_(std::move(folder)) { ensurePrivateFolder(folder_); }

Task<DependencyStatus> EmbeddedAnalytics::checkAndFixDependenciesAsync() {
  // The captured shared_ptr keeps the object alive until the job has run. The status is read at
  // that moment, not when the call was made.
  return submitRequest(queue_, "analytics.checkDependencies", [self = shared_from_this()] {
    std::lock_guard<std::mutex> l(self->m_);
    return self->status_;
  });
}

void EmbeddedAnalytics::setDependencyStatus(DependencyStatus status) {
  std::lock_guard<std::mutex> l(m_);
  status_ = status;
}

Task<void> EmbeddedAnalytics::logEvent(std::string name, services::EventParameters parameters) {
  return submitRequest(queue_, "analytics.logEvent",
                       [self = shared_from_this(), name = std::move(name), parameters = std::move(parameters)] {
                         json params = json::array();
                         // Parameters are written as [key, value] pairs in an array rather than as
                         // an object, which keeps their iteration order and any repeated key.
                         for (const auto& [k, v] : parameters) params.push_back(json::array({k, v}));
                         json line = {{"time", utcNow()}, {"event", name}, {"parameters", std::move(params)}};
                         appendLine(self->eventsFile(), line.dump());
                         std::lock_guard<std::mutex> l(self->m_);
                         // Reached only if appendLine did not throw. The lock is taken after the
                         // write, so events() never waits for the disk.
                         self->events_.push_back(RecordedEvent{name, parameters});
                       });
}

std::vector<RecordedEvent> EmbeddedAnalytics::events() const {
  std::lock_guard<std::mutex> l(m_);
  return events_;
}

// ---- tracked analytics ----

EmbeddedTrackedAnalytics::EmbeddedTrackedAnalytics(fs::path folder) : folder_(std::move(folder)) {
  ensurePrivateFolder(folder_);
}

Task<void> EmbeddedTrackedAnalytics::trackEvent(std::string name) { return trackEvent(std::move(name), json::object()); }

Task<void> EmbeddedTrackedAnalytics::trackEvent(std::string name, json properties) {
  // Read by the caller's thread, so the duration ends when the event was sent, not when its job
  // runs.
  const Clock::time_point sent = Clock::now();
  return submitRequest(queue_, "trackedAnalytics.trackEvent",
                       [self = shared_from_this(), name = std::move(name), properties = std::move(properties), sent] {
                         // Null properties become an empty object. Any other non-object, such as
                         // an array, is refused before a timer is looked at or a line is written.
                         RecordedTrackedEvent ev{name, properties.is_null() ? json::object() : properties, std::nullopt};
                         if (!ev.properties.is_object()) throw std::runtime_error("Event properties must be a JSON object");
                         {
                           // The timer is only read here. It is erased after the line is written,
                           // so a failed write leaves it running for a later event of that name.
                           std::lock_guard<std::mutex> l(self->m_);
                           auto it = self->timers_.find(name);
                           if (it != self->timers_.end())
                             ev.durationSeconds = std::chrono::duration<double>(sent - it->second).count();
                         }
                         json line = {{"time", utcNow()}, {"event", ev.name}, {"properties", ev.properties}};
                         if (ev.durationSeconds) line["durationSeconds"] = *ev.durationSeconds;
                         appendLine(self->eventsFile(), line.dump());
                         std::lock_guard<std::mutex> l(self->m_);
                         self->timers_.erase(name);  // a timer reports once
                         self->events_.push_back(std::move(ev));
                       });
}

Task<void> EmbeddedTrackedAnalytics::timeEvent(std::string name) {
  const Clock::time_point started = Clock::now();
  return submitRequest(queue_, "trackedAnalytics.timeEvent", [self = shared_from_this(), name = std::move(name), started] {
    std::lock_guard<std::mutex> l(self->m_);
    // Starting a timer that already runs restarts it. Started at 10.0 s and sent at 12.5 s, the
    // event reports 2.5.
    self->timers_[name] = started;
  });
}

std::vector<RecordedTrackedEvent> EmbeddedTrackedAnalytics::events() const {
  std::lock_guard<std::mutex> l(m_);
  return events_;
}

}  // namespace plat::embedded
