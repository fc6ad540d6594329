/*
 * Implements the local side of the database client: path and key checks, key order, conversion
 * between JSON values and the stored tree, snapshots, subscriptions and references. In the stored
 * form arrays are objects keyed by index, and nulls and empty containers are absent; normalize
 * produces it and toValue brings arrays back where the keys are dense enough. Snapshots share one
 * immutable tree and point into it. References carry a path together with its error, and report
 * that error through a failed task or a listener event when a request is made.
 */
#include "platform/services/database.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace plat::services {

using nlohmann::json;

namespace {

// A key that the service orders as an integer: canonical decimal, 32-bit signed.
bool integerKey(std::string_view k, long long& out) {
  // The longest 32-bit value, "-2147483648", has eleven characters. Refusing longer keys here also
  // means the parse below cannot overflow a long long.
  if (k.empty() || k.size() > 11) return false;
  std::size_t i = k[0] == '-' ? 1 : 0;
  if (i == k.size()) return false;
  if (k[i] == '0' && (k.size() > i + 1 || i == 1)) return false;  // leading zero, "-0"
  for (std::size_t j = i; j < k.size(); ++j)
    if (k[j] < '0' || k[j] > '9') return false;
  long long v = 0;
  auto r = std::from_chars(k.data(), k.data() + k.size(), v);
  if (r.ec != std::errc()) return false;
  // Eleven characters can still exceed 32 bits: "99999999999" parses but is refused here, so it
  // sorts as a string.
  if (v < -2147483648LL || v > 2147483647LL) return false;
  out = v;
  return true;
}

}  // namespace

std::string DatabasePath::text() const {
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

// Returns the reason a key is refused, or an empty string when it is usable. A '/' is refused
// because it would read as two segments in a path.
std::string checkDatabaseKey(std::string_view key) {
  if (key.empty()) return "empty key";
  for (char c : key) {
    switch (c) {
      case '.':
      case '$':
      case '#':
      case '[':
      case ']':
      case '/':
        return std::string("keys may not contain '") + c + "'";
      default:
        break;
    }
  }
  return {};
}

// An empty path is the root: no segments and no error. "/a", "a//b" and "a/" all contain an empty
// segment and fail. On failure the segments gathered so far are dropped, so an invalid path never
// holds part of a location.
DatabasePath parseDatabasePath(std::string_view path) {
  DatabasePath out;
  if (path.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string_view seg = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    std::string bad = seg.empty() ? std::string("empty segment") : checkDatabaseKey(seg);
    if (!bad.empty()) {
      out.segments.clear();
      out.error = "Invalid database path " + excerpt(path, 200) + ": " + bad;
      return out;
    }
    out.segments.emplace_back(seg);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Integer keys come first in numeric order, then the others in byte order: "2", "10", "010", "a".
// The leading zero makes "010" a string.
bool databaseKeyLess(std::string_view a, std::string_view b) {
  long long ia = 0, ib = 0;
  bool na = integerKey(a, ia), nb = integerKey(b, ib);
  if (na && nb) return ia < ib;
  if (na != nb) return na;
  return a < b;
}

namespace dbtree {

// Counts bracket nesting in raw text without parsing it, skipping brackets inside strings:
// {"a":[1]} gives 2. The scan ends at the first depth above stopAbove, so such a result means only
// "too deep" and not the real depth. Unmatched closing brackets are ignored.
std::size_t textDepth(std::string_view text, std::size_t stopAbove) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // whatever is escaped cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > stopAbove) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Returns an empty string when the value can be stored, else a message. atDepth is how many levels
// below the root the value itself will lie.
std::string checkValue(const json& value, std::size_t atDepth) {
  auto badScalar = [](const json& v) -> const char* {
    if (v.is_number_float() && !std::isfinite(v.get<double>())) return "not a finite number";
    if (v.is_binary()) return "binary data";
    return nullptr;
  };
  const std::string tooDeep = "data may be nested at most " + std::to_string(kMaxDepth) + " levels below the root";
  if (const char* bad = badScalar(value)) return std::string("Invalid value: ") + bad;
  // A null passes even under a path that is too deep, since it holds no data to nest.
  if (atDepth > kMaxDepth && !value.is_null())
    return "Invalid path: " + tooDeep + ", and the path alone goes deeper";

  // Depth first with a stack of our own, so no value can exhaust the thread's stack; the
  // path of a node is only put together for the error that names it.
  struct Frame {
    const json* node;
    json::const_iterator it;
    std::size_t index;
  };
  std::vector<Frame> stack;
  // Each frame's iterator stays on the child being walked, so the stack spells the path from the
  // value down to the failing node. Arrays use the index because their iterators have no key.
  auto where = [&stack] {
    std::string out;
    for (const auto& f : stack) {
      if (!out.empty()) out += '/';
      out += f.node->is_object() ? f.it.key() : std::to_string(f.index);
    }
    return excerpt(out, 200);
  };
  if (value.is_structured() && !value.empty()) {
    if (atDepth + 1 > kMaxDepth) return "Invalid value: " + tooDeep;
    stack.push_back({&value, value.cbegin(), 0});
  }
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.it == f.node->cend()) {
      // The pop leaves f dangling, so the parent is fetched afresh. It advances only now, after
      // its child is finished, which keeps where() correct during the walk.
      stack.pop_back();
      if (!stack.empty()) {
        ++stack.back().it;
        ++stack.back().index;
      }
      continue;
    }
    if (f.node->is_object()) {
      std::string bad = checkDatabaseKey(f.it.key());
      if (!bad.empty()) return "Invalid key " + excerpt(f.it.key()) + " in value at " + where() + ": " + bad;
    }
    const json& child = *f.it;
    if (const char* bad = badScalar(child)) return "Invalid value at " + where() + ": " + bad;
    // With atDepth 2 and one frame on the stack, the child lies at level 3 and its children at 4,
    // the number held against kMaxDepth. Empty containers add no level and are stepped over like
    // scalars.
    if (child.is_structured() && !child.empty()) {
      // The child's own children lie one level below it.
      if (atDepth + stack.size() + 1 > kMaxDepth) return "Invalid value at " + where() + ": " + tooDeep;
      stack.push_back({&child, child.cbegin(), 0});
    } else {
      ++f.it;
      ++f.index;
    }
  }
  // This comes last because dump recurses into the value, and the checks above have bounded its
  // depth by now.
  try {
    (void)value.dump();  // strings must be valid UTF-8 to be stored and read back
  } catch (const std::exception& ex) {
    return "Invalid value: " + excerpt(ex.what(), 200);
  }
  return {};
}

// Works from the leaves up, so a container whose children all vanish becomes null and vanishes
// from its own parent too: [5,null,7] becomes {"0":5,"2":7}, and {"a":[null]} becomes null. It
// recurses once per level, so its stack use follows the nesting that checkValue limits.
json normalize(const json& value) {
  if (value.is_array()) {
    json out = json::object();
    for (std::size_t i = 0; i < value.size(); ++i) {
      json c = normalize(value[i]);
      if (!c.is_null()) out[std::to_string(i)] = std::move(c);
    }
    return out.empty() ? json() : out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      json c = normalize(it.value());
      if (!c.is_null()) out[it.key()] = std::move(c);
    }
    return out.empty() ? json() : out;
  }
  return value;
}

// Rebuilds nested values from the stored form. The result need not have the shape that was
// written: an object with keys "0" and "1" comes back as an array.
json toValue(const json& stored) {
  if (!stored.is_object()) return stored;
  long long maxIndex = -1;
  bool indexes = !stored.empty();
  for (auto it = stored.begin(); it != stored.end() && indexes; ++it) {
    long long v = 0;
    if (!integerKey(it.key(), v) || v < 0)
      indexes = false;
    else
      maxIndex = std::max(maxIndex, v);
  }
  // More than half of the slots must be filled. Keys 0 and 2 give 4 > 3, an array with null in the
  // middle; keys 0 and 3 give 4 > 4, which fails, so they stay an object. This also keeps a lone
  // key such as "2147483647" from allocating a huge array.
  if (indexes && static_cast<long long>(stored.size()) * 2 > maxIndex + 1) {
    json arr = json::array();
    for (long long i = 0; i <= maxIndex; ++i) {
      auto it = stored.find(std::to_string(i));
      arr.push_back(it == stored.end() ? json() : toValue(*it));
    }
    return arr;
  }
  json out = json::object();
  for (auto it = stored.begin(); it != stored.end(); ++it) out[it.key()] = toValue(it.value());
  return out;
}

}  // namespace dbtree

// ---- DataSnapshot ----

DataSnapshot::DataSnapshot(std::string key, json stored)
    : key_(std::move(key)), root_(std::make_shared<const json>(std::move(stored))), node_(root_.get()) {}

bool DataSnapshot::exists() const { return node_ != nullptr && !node_->is_null(); }

json DataSnapshot::value() const { return exists() ? dbtree::toValue(*node_) : json(); }

std::optional<std::string> DataSnapshot::getRawJsonValue() const {
  if (!exists()) return std::nullopt;
  return value().dump();
}

// A missing node, a step below a scalar or an invalid path gives a snapshot without a node, for
// which exists() is false, so lookups can be chained without checks. An empty path returns this
// snapshot.
DataSnapshot DataSnapshot::child(std::string_view path) const {
  DatabasePath p = parseDatabasePath(path);
  // An invalid path has had its segments cleared, so its key falls back to the text as given.
  std::string key = p.segments.empty() ? std::string(path) : p.segments.back();
  if (!p.valid()) return DataSnapshot(key, root_, nullptr);
  if (p.segments.empty()) return *this;
  const json* n = node_;
  for (const auto& s : p.segments) {
    if (n == nullptr || !n->is_object()) return DataSnapshot(key, root_, nullptr);
    auto it = n->find(s);
    n = it == n->end() ? nullptr : &*it;
  }
  // Passing root_ along keeps the tree alive while the child points into it, even after this
  // snapshot is gone.
  return DataSnapshot(key, root_, n);
}

std::vector<DataSnapshot> DataSnapshot::children() const {
  std::vector<DataSnapshot> out;
  if (node_ == nullptr || !node_->is_object()) return out;
  for (auto it = node_->begin(); it != node_->end(); ++it) out.push_back(DataSnapshot(it.key(), root_, &it.value()));
  // The JSON object iterates its keys in byte order, which puts "10" before "2", so the children
  // are sorted again by the service's order.
  std::sort(out.begin(), out.end(), [](const DataSnapshot& a, const DataSnapshot& b) { return databaseKeyLess(a.key(), b.key()); });
  return out;
}

std::size_t DataSnapshot::childrenCount() const {
  return node_ != nullptr && node_->is_object() ? node_->size() : 0;
}

bool DataSnapshot::hasChild(std::string_view path) const { return child(path).exists(); }

// ---- Subscription ----

struct Subscription::State {
  // Guards cancel and active, which copies of a subscription share.
  std::mutex m;
  std::function<void()> cancel;
  bool active = true;
};

Subscription::Subscription(std::function<void()> cancel) : s_(std::make_shared<State>()) { s_->cancel = std::move(cancel); }

// Only the first call among all copies takes the callback; later ones return early. It runs after
// the lock is released, so it may itself use this subscription without deadlocking.
void Subscription::unsubscribe() {
  if (!s_) return;
  std::function<void()> c;
  {
    std::lock_guard<std::mutex> l(s_->m);
    if (!s_->active) return;
    s_->active = false;
    c.swap(s_->cancel);
  }
  if (c) c();
}

bool Subscription::active() const {
  if (!s_) return false;
  std::lock_guard<std::mutex> l(s_->m);
  return s_->active;
}

// ---- DatabaseReference ----

DatabaseReference Database::rootReference() { return DatabaseReference(shared_from_this(), DatabasePath{}); }

// An error sticks: a child of an invalid reference is that same reference, so a chain of calls
// still reports its first error. A relative path is checked whole before any segment is appended.
DatabaseReference DatabaseReference::child(std::string_view path) const {
  DatabaseReference out = *this;
  if (!path_.valid()) return out;
  DatabasePath rel = parseDatabasePath(path);
  if (!rel.valid()) {
    out.path_.segments.clear();
    out.path_.error = rel.error;
    return out;
  }
  // Unlike DataSnapshot::child, an empty path is an error here. Otherwise a write to a child with
  // an empty name would land on this node itself.
  if (path.empty()) {
    out.path_.error = "Invalid database path '': empty segment";
    return out;
  }
  for (auto& s : rel.segments) out.path_.segments.push_back(std::move(s));
  return out;
}

std::string DatabaseReference::key() const { return path_.segments.empty() ? std::string() : path_.segments.back(); }

std::string DatabaseReference::path() const { return path_.text(); }

// The root has no parent, and neither has a reference whose segments were cleared by an error.
std::optional<DatabaseReference> DatabaseReference::parent() const {
  if (path_.segments.empty()) return std::nullopt;
  DatabaseReference out = *this;
  out.path_.segments.pop_back();
  return out;
}

// Empty when requests can go ahead. The request methods below test it before they touch db_, which
// may be null.
std::string DatabaseReference::error() const {
  if (!path_.valid()) return path_.error;
  if (!db_) return "Database reference is not attached to a database";
  return {};
}

// Only extends the path by a new key and sets no value there. An invalid reference comes back
// unchanged, leaving the next request to report its error.
DatabaseReference DatabaseReference::push() const {
  if (!error().empty()) return *this;
  DatabaseReference out = *this;
  out.path_.segments.push_back(db_->newPushKey());
  return out;
}

Task<DataSnapshot> DatabaseReference::getValueAsync() const {
  if (auto e = error(); !e.empty()) return Task<DataSnapshot>::fromError(e);
  return db_->get(path_);
}

Task<void> DatabaseReference::setValueAsync(json value) const {
  if (auto e = error(); !e.empty()) return Task<void>::fromError(e);
  return db_->set(path_, std::move(value));
}

Task<void> DatabaseReference::setRawJsonValueAsync(std::string text) const {
  if (auto e = error(); !e.empty()) return Task<void>::fromError(e);
  return db_->setRaw(path_, std::move(text));
}

Task<void> DatabaseReference::removeValueAsync() const {
  if (auto e = error(); !e.empty()) return Task<void>::fromError(e);
  return db_->remove(path_);
}

Task<void> DatabaseReference::updateChildrenAsync(std::map<std::string, json> values) const {
  if (auto e = error(); !e.empty()) return Task<void>::fromError(e);
  return db_->update(path_, std::move(values));
}

Subscription DatabaseReference::listen(ListenerKind kind, DatabaseListener listener) const {
  if (auto e = error(); !e.empty()) {
    // Reported like any listener failure: once, on the main thread.
    Subscription sub([] {});
    // The posted function holds a copy sharing state with the returned subscription, so
    // unsubscribing before it runs suppresses the event. It ends the subscription before calling
    // the listener, which therefore already finds it inactive.
    MainThread::post([sub, listener = std::move(listener), e]() mutable {
      if (!sub.active()) return;
      sub.unsubscribe();
      DatabaseEvent ev;
      ev.error = e;
      listener(ev);
    });
    return sub;
  }
  return db_->listen(path_, kind, std::move(listener));
}

Subscription DatabaseReference::onValueChanged(DatabaseListener l) const { return listen(ListenerKind::Value, std::move(l)); }
Subscription DatabaseReference::onChildAdded(DatabaseListener l) const { return listen(ListenerKind::ChildAdded, std::move(l)); }
Subscription DatabaseReference::onChildChanged(DatabaseListener l) const { return listen(ListenerKind::ChildChanged, std::move(l)); }
Subscription DatabaseReference::onChildRemoved(DatabaseListener l) const { return listen(ListenerKind::ChildRemoved, std::move(l)); }

}  // namespace plat::services
