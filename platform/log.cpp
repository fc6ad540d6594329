/*
 * Sends each log line to the registered captures and, when echo is on, to stderr. One global mutex
 * guards the capture list, the echo flag and the delivery of a line, so captures and stderr see
 * lines in the same order. Each capture has a second mutex for its entries, taken inside the
 * global one when logging and alone when reading. Code holding a capture's mutex must therefore
 * not log.
 */
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat {

namespace {
// Never destroyed: worker threads may still log while the process exits.
std::mutex& logMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<LogCapture*>& captures() {
  static std::vector<LogCapture*>* c = new std::vector<LogCapture*>;
  return *c;
}
bool& echo() {
  // Only the variable's presence counts, even with an empty value. It is read once, at first use;
  // setLogEcho overrides it afterwards.
  static bool on = std::getenv("VELMORA_LOG_QUIET") == nullptr;
  return on;
}
const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Log: return "log";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "log";
}
}  // namespace

struct LogCapture::Impl {
  mutable std::mutex m;
  std::vector<LogEntry> entries;
};

// maxBytes counts input bytes before escaping, so the result can be longer. With maxBytes 2, the
// bytes 61 C3 A9 would be cut before A9, a continuation byte; keep drops to 1 and the result is
// "a" in quotes followed by "... (3 bytes)".
std::string excerpt(std::string_view value, std::size_t maxBytes) {
  std::size_t keep = value.size();
  if (keep > maxBytes) {
    keep = maxBytes;
    // Back up over continuation bytes so a character is never cut in two.
    while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string out = "\"";
  for (std::size_t i = 0; i < keep; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  out += '"';
  if (keep < value.size()) out += "... (" + std::to_string(value.size()) + " bytes)";
  return out;
}

void setLogEcho(bool on) {
  std::lock_guard<std::mutex> lock(logMutex());
  echo() = on;
}

void log(LogLevel level, std::string_view text) {
  std::lock_guard<std::mutex> lock(logMutex());
  for (LogCapture* c : captures()) c->add(level, text);
  if (echo()) {
    // A string_view need not end in NUL, so the length is passed explicitly.
    std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()), text.data());
  }
}

LogCapture::LogCapture() : impl_(new Impl) {
  std::lock_guard<std::mutex> lock(logMutex());
  captures().push_back(this);
}

LogCapture::~LogCapture() {
  {
    // Unregistering under the global mutex waits for a log call in progress, so none can still be
    // adding to impl_ when it is deleted.
    std::lock_guard<std::mutex> lock(logMutex());
    auto& c = captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
  }
  delete impl_;
}

void LogCapture::add(LogLevel level, std::string_view text) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->entries.push_back({level, std::string(text)});
}

// Returns a copy made under the lock, which later log lines do not change.
std::vector<LogEntry> LogCapture::entries() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->entries;
}

// Takes no lock itself: indexOf locks the same non-recursive mutex.
bool LogCapture::contains(std::string_view text) const { return indexOf(text) >= 0; }

bool LogCapture::contains(std::string_view text, LogLevel level) const {
  std::lock_guard<std::mutex> lock(impl_->m);
  for (const auto& e : impl_->entries)
    if (e.level == level && e.text.find(text) != std::string::npos) return true;
  return false;
}

std::size_t LogCapture::count(std::string_view text) const {
  std::lock_guard<std::mutex> lock(impl_->m);
  std::size_t n = 0;
  for (const auto& e : impl_->entries)
    if (e.text.find(text) != std::string::npos) ++n;
  return n;
}

long LogCapture::indexOf(std::string_view text) const {
  std::lock_guard<std::mutex> lock(impl_->m);
  for (std::size_t i = 0; i < impl_->entries.size(); ++i)
    if (impl_->entries[i].text.find(text) != std::string::npos) return static_cast<long>(i);
  return -1;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->entries.clear();
}

}  // namespace plat
