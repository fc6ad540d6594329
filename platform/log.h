#pragma once
// Thread-safe engine log with three levels. Tests capture it with LogCapture.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class LogLevel { Log, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

void log(LogLevel level, std::string_view text);
inline void logInfo(std::string_view text) { log(LogLevel::Log, text); }
inline void logWarning(std::string_view text) { log(LogLevel::Warning, text); }
inline void logError(std::string_view text) { log(LogLevel::Error, text); }

// A value from outside (a file, a record, a request) made safe to put in a log line: in
// double quotes, at most maxBytes of it (cut at a character boundary, then "..." and the
// full size), control characters written as \xNN so it stays on one line
// (quotes and backslashes escaped).
std::string excerpt(std::string_view value, std::size_t maxBytes = 64);

// Echo to stderr (on by default, off when VELMORA_LOG_QUIET is set).
void setLogEcho(bool on);

// Records every line logged, from any thread, while it lives. Captures nest.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  // True when some line of the given level (any level when omitted) contains text.
  bool contains(std::string_view text) const;
  bool contains(std::string_view text, LogLevel level) const;
  // Number of lines containing text.
  std::size_t count(std::string_view text) const;
  // Index of the first line containing text, or -1.
  long indexOf(std::string_view text) const;
  void clear();

 private:
  friend void log(LogLevel, std::string_view);
  void add(LogLevel level, std::string_view text);
  struct Impl;
  Impl* impl_;
};

}  // namespace plat
