/*
 * Keeps a first-in, first-out queue of pending faults per operation name, in one registry shared
 * through faults(). The queues are filled directly by failNext and hangNext, or from text by
 * queueList, which checks a whole list and then calls those two; take hands out one fault per
 * call. m_ guards the map and is not recursive, so queueList must not hold it while it calls them.
 */
#include "platform/embedded/faults.h"

#include <algorithm>
#include <charconv>

namespace plat::embedded {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One entry quoted for an error line, shortened when long.
std::string quoted(std::string_view s) {
  constexpr std::size_t kMax = 60;
  std::string out = "\"" + std::string(s.substr(0, kMax));
  if (s.size() > kMax) out += "...";
  return out + "\"";
}

// Each repeat is stored as a Fault of its own, so this also bounds what one list entry can add to
// the queue.
constexpr int kMaxCount = 10000;

}  // namespace

const std::vector<std::string_view>& faultOperations() {
  static const std::vector<std::string_view> ops = {
      "auth.checkDependencies", "auth.signUp", "auth.signIn", "auth.updateProfile", "auth.sendVerification",
      "auth.delete", "auth.signInWithCredential", "auth.applyVerificationCode", "googleSignIn.signIn",
      "database.get", "database.set", "database.setRaw", "database.remove", "database.update",
      "database.listen", "analytics.checkDependencies", "analytics.logEvent", "trackedAnalytics.trackEvent",
      "trackedAnalytics.timeEvent"};
  return ops;
}

std::optional<std::string> Faults::queueList(std::string_view list) {
  struct Entry {
    std::string operation;
    Fault::Kind kind;
    int count;
  };
  // Entries are collected here first and queued only after the last one has parsed, so an error in
  // a later entry leaves the registry untouched.
  std::vector<Entry> entries;
  std::string_view rest = list;
  while (true) {
    auto comma = rest.find(',');
    std::string_view raw = rest.substr(0, comma);
    std::string_view item = trim(raw);
    // Also rejects an empty list and a trailing comma: "auth.signUp=fail," leaves "" as its second
    // entry.
    if (item.empty()) return "empty entry in the fault list " + quoted(list);
    auto eq = item.find('=');
    if (eq == std::string_view::npos) return "fault entry " + quoted(item) + " is not OPERATION=fail or OPERATION=hang";
    std::string_view op = trim(item.substr(0, eq));
    std::string_view what = trim(item.substr(eq + 1));
    int count = 1;
    // For "fail * 3", n becomes "3" and what becomes "fail"; without a star the count stays 1.
    if (auto star = what.find('*'); star != std::string_view::npos) {
      std::string_view n = trim(what.substr(star + 1));
      what = trim(what.substr(0, star));
      auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), count);
      // The end check refuses trailing characters: "3x" parses as 3 but stops before the x.
      if (n.empty() || ec != std::errc() || end != n.data() + n.size() || count < 1 || count > kMaxCount)
        return "fault entry " + quoted(item) + ": the count after * must be a whole number from 1 to " +
               std::to_string(kMaxCount);
    }
    Fault::Kind kind;
    if (what == "fail")
      kind = Fault::Kind::Fail;
    else if (what == "hang")
      kind = Fault::Kind::Hang;
    else
      return "fault entry " + quoted(item) + ": the kind must be fail or hang";
    const auto& ops = faultOperations();
    if (std::find(ops.begin(), ops.end(), op) == ops.end())
      return "fault entry " + quoted(item) + ": no stand-in has the operation " + quoted(op);
    entries.push_back({std::string(op), kind, count});
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  for (const auto& e : entries) {
    if (e.kind == Fault::Kind::Fail)
      failNext(e.operation, "injected failure", e.count);
    else
      hangNext(e.operation, e.count);
  }
  return std::nullopt;
}

void Faults::failNext(std::string_view operation, std::string_view text, int count) {
  std::lock_guard<std::mutex> l(m_);
  auto& q = queued_[std::string(operation)];
  // With a count of 0 or less nothing is added, yet operator[] has already created an empty queue;
  // take treats that as no fault.
  for (int i = 0; i < count; ++i) q.push_back(Fault{Fault::Kind::Fail, std::string(text)});
}

void Faults::hangNext(std::string_view operation, int count) {
  std::lock_guard<std::mutex> l(m_);
  auto& q = queued_[std::string(operation)];
  for (int i = 0; i < count; ++i) q.push_back(Fault{Fault::Kind::Hang, {}});
}

void Faults::clear() {
  std::lock_guard<std::mutex> l(m_);
  queued_.clear();
}

std::optional<Fault> Faults::take(std::string_view operation) {
  std::lock_guard<std::mutex> l(m_);
  // The map's std::less<> comparator allows this lookup by string_view without building a
  // std::string.
  auto it = queued_.find(operation);
  if (it == queued_.end() || it->second.empty()) return std::nullopt;
  Fault f = std::move(it->second.front());
  it->second.pop_front();
  if (it->second.empty()) queued_.erase(it);
  return f;
}

Faults& faults() {
  // Constructed on first use, which C++ makes thread-safe, so it does not depend on the
  // initialisation order of other globals.
  static Faults f;
  return f;
}

}  // namespace plat::embedded
