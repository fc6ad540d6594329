/*
 * Keeps one JSON tree in memory and in a file, and tells listeners what a write changed. Reads and
 * writes run as requests on queue_, which lets tree_ go without a lock; the listener table and the
 * push key state have mutexes because calling threads reach them too. submitWrite notes the
 * account at once, then on the queue prepares the writes, checks permission and calls applyWrites,
 * which changes the tree, saves it and compares values before and after to choose events.
 * Listeners run on the main thread. A shared_ptr must own the object, since requests hold one to
 * it.
 */
#include "platform/embedded/embedded_database.h"

#include <sodium.h>

#include <chrono>
#include <stdexcept>

#include "platform/files.h"
#include "platform/log.h"

namespace plat::embedded {

using nlohmann::json;
using services::DatabaseEvent;
using services::DatabasePath;
using services::DataSnapshot;
using services::ListenerKind;
using services::Subscription;
namespace fs = std::filesystem;
namespace dbtree = services::dbtree;

namespace {

using Segments = std::vector<std::string>;

// A path for an error message: quoted, and cut short when long.
std::string joined(const Segments& s) {
  DatabasePath p;
  p.segments = s;
  return excerpt(p.text(), 200);
}

// An empty path gives the root. A stored null counts as missing, and so does a path that runs
// through a leaf: with a = 5, a/b gives nullptr.
const json* nodeAt(const json& root, const Segments& path) {
  const json* n = &root;
  for (const auto& seg : path) {
    if (!n->is_object()) return nullptr;
    auto it = n->find(seg);
    if (it == n->end()) return nullptr;
    n = &*it;
  }
  return n->is_null() ? nullptr : n;
}

// Returns a copy, so a value taken before a write stays as it was while the tree changes;
// applyWrites relies on this. A missing node comes back as null.
json valueAt(const json& root, const Segments& path) {
  const json* n = nodeAt(root, path);
  return n ? *n : json();
}

// Removes the node and every parent it leaves empty.
void removeAt(json& root, const Segments& path) {
  if (path.empty()) {
    root = json();
    return;
  }
  // parents[i] is the object that holds path[i], and itself sits in parents[i - 1] under path[i -
  // 1]. Removing a/b/c from {a:{b:{c:1}}} empties b, so b is erased from a, then a from the root,
  // and the empty root becomes null.
  std::vector<json*> parents;
  json* n = &root;
  for (const auto& seg : path) {
    // Nothing has been changed when the walk stops early, so removing a missing path has no
    // effect.
    if (!n->is_object()) return;
    auto it = n->find(seg);
    if (it == n->end()) return;
    parents.push_back(n);
    n = &*it;
  }
  parents.back()->erase(path.back());
  for (std::size_t i = parents.size() - 1; i > 0; --i) {
    // A parent that still has a child stays, and so those above it are not empty either.
    if (!parents[i]->empty()) break;
    parents[i - 1]->erase(path[i - 1]);
  }
  if (root.is_object() && root.empty()) root = json();
}

// value is normalised: null means remove.
void setAt(json& root, const Segments& path, const json& value) {
  // Handled before the walk below, which would create parents for a node that is only to be
  // removed.
  if (value.is_null()) {
    removeAt(root, path);
    return;
  }
  json* n = &root;
  for (const auto& seg : path) {
    if (!n->is_object()) *n = json::object();  // a leaf on the way becomes a parent
    n = &(*n)[seg];
  }
  *n = value;
}

// True when the paths are equal or one lies above the other: a write to users/u1/score changes
// what a listener on users/u1 sees, and the other way round. users/u1 and users/u2 differ in the
// second segment and are unrelated. The root's empty path is related to every path.
bool related(const Segments& a, const Segments& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// An empty result means the write is allowed. With uid u1, users/u1/score passes and users/u2 is
// refused, while scores/x passes for whoever is signed in.
std::string permissionError(const Segments& path, const std::optional<std::string>& uid) {
  if (!uid) return "Permission denied: no account is signed in";
  if (path.empty()) return "Permission denied: the root cannot be written";
  if (path[0] == "users") {
    if (path.size() == 1) return "Permission denied: 'users' cannot be written as a whole";
    if (path[1] != *uid) return "Permission denied: " + excerpt("users/" + path[1], 200) + " belongs to another account";
  }
  return {};
}

// Copies the children out in the database's own key order, which need not be the order the JSON
// object iterates in. A leaf or null gives an empty list.
std::vector<std::pair<std::string, json>> sortedChildren(const json& node) {
  std::vector<std::pair<std::string, json>> out;
  if (!node.is_object()) return out;
  for (auto it = node.begin(); it != node.end(); ++it) out.emplace_back(it.key(), it.value());
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return services::databaseKeyLess(a.first, b.first); });
  return out;
}

void deliver(Subscription sub, services::DatabaseListener fn, DatabaseEvent ev) {
  MainThread::post([sub = std::move(sub), fn = std::move(fn), ev = std::move(ev)]() mutable {
    if (!sub.active()) return;  // unsubscribed after this was queued
    // A failure ends the subscription before the listener hears of it, so events queued behind it
    // are dropped by the check above.
    if (ev.failed()) sub.unsubscribe();
    fn(ev);
  });
}

}  // namespace

EmbeddedDatabase::EmbeddedDatabase(fs::path folder, CurrentUserId currentUserId)
    : folder_(std::move(folder)), currentUserId_(std::move(currentUserId)) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) logError("libsodium failed to initialise; push keys lose their random part");
  // Every player's records are in here: owner-only.
  ensurePrivateFolder(folder_);
  // Touches tree_ outside the queue, which works because no request can exist before the
  // constructor is done.
  load();
}

// Throws std::bad_weak_ptr when no shared_ptr owns the object yet, so the constructor cannot use
// it.
std::shared_ptr<EmbeddedDatabase> EmbeddedDatabase::self() {
  return std::static_pointer_cast<EmbeddedDatabase>(shared_from_this());
}

// When the file loads, tree_ holds its normalised content. Otherwise tree_ stays null, and
// fileBroken_ decides whether applyWrites may create a new file; reads still work and find
// nothing.
void EmbeddedDatabase::load() {
  const fs::path path = dataFile();
  sweepStaleTemporaries(path);  // what saves cut short by a kill left behind
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  std::string why;
  auto text = readFile(path, &why);
  if (!text) {
    // Nothing says the content is bad: leave the file where it is for the next start,
    // and keep writes from replacing it meanwhile.
    fileBroken_ = true;
    logError("Database file " + path.string() + " cannot be read (" + why + "); it is left as it is and writes are refused");
    return;
  }
  std::string problem;
  {
    // Text nested past the limit is refused before it becomes a tree.
    if (dbtree::textDepth(*text, dbtree::kMaxDepth + 1) > dbtree::kMaxDepth + 1) {
      problem = "data nested more than " + std::to_string(dbtree::kMaxDepth) + " levels deep";
    } else {
      json doc;
      try {
        doc = json::parse(*text);
      } catch (const std::exception& ex) {
        problem = excerpt(ex.what(), 200);  // the parser's message quotes the text it stopped at
      }
      if (problem.empty()) problem = dbtree::checkValue(doc);
      if (problem.empty()) {
        tree_ = dbtree::normalize(doc);
        return;
      }
    }
  }
  // A false result means the bad file is still in place, where the next save would replace it, so
  // writes are blocked.
  if (!keepAsideUnreadable(path, "Database", problem, "starting empty", "writes are refused")) fileBroken_ = true;
}

// Reading on the queue shows the effect of writes issued earlier. A missing path is no error: the
// snapshot then holds null. The root's snapshot has an empty key.
Task<DataSnapshot> EmbeddedDatabase::get(const DatabasePath& path) {
  return submitRequest(queue_, "database.get", [self = self(), path = path.segments] {
    return DataSnapshot(path.empty() ? std::string() : path.back(), valueAt(self->tree_, path));
  });
}

Task<void> EmbeddedDatabase::submitWrite(std::string_view operation, std::function<std::vector<Write>()> prepare) {
  // The account is the one signed in when the request is issued, as with a request
  // that carries its sign-in token.
  std::optional<std::string> uid = currentUserId_ ? currentUserId_() : std::nullopt;
  return submitRequest(queue_, operation, [self = self(), uid = std::move(uid), prepare = std::move(prepare)] {
    // The value is validated here, inside the request, and not in the caller's call to set or
    // update.
    std::vector<Write> writes = prepare();
    // The whole list is checked before any of it is applied, so one refused path leaves the tree
    // untouched.
    for (const auto& w : writes) {
      std::string denied = permissionError(w.path, uid);
      if (!denied.empty()) throw std::runtime_error(denied);
    }
    self->applyWrites(writes);
  });
}

namespace {
// Validates and normalises a value written at path.
json prepared(const Segments& path, const json& value) {
  // The length of path counts towards the nesting limit, so a value accepted near the root may be
  // refused further down.
  std::string bad = dbtree::checkValue(value, path.size());
  if (!bad.empty()) throw std::runtime_error(bad + " (writing " + joined(path) + ")");
  return dbtree::normalize(value);
}
}  // namespace

Task<void> EmbeddedDatabase::set(const DatabasePath& path, json value) {
  return submitWrite("database.set", [path = path.segments, value = std::move(value)] {
    return std::vector<Write>{Write{path, prepared(path, value)}};
  });
}

Task<void> EmbeddedDatabase::setRaw(const DatabasePath& path, std::string text) {
  return submitWrite("database.setRaw", [path = path.segments, text = std::move(text)] {
    // Text nested past what may be stored below path is refused before it is parsed.
    const std::size_t room = path.size() < dbtree::kMaxDepth ? dbtree::kMaxDepth - path.size() : 0;
    if (dbtree::textDepth(text, room + 1) > room + 1)
      throw std::runtime_error("Invalid value: data may be nested at most " + std::to_string(dbtree::kMaxDepth) +
                               " levels below the root (writing " + joined(path) + ")");
    json value;
    try {
      value = json::parse(text);
    } catch (const std::exception& ex) {
      throw std::runtime_error("Invalid JSON text for " + joined(path) + ": " + excerpt(ex.what(), 200));
    }
    return std::vector<Write>{Write{path, prepared(path, value)}};
  });
}

Task<void> EmbeddedDatabase::remove(const DatabasePath& path) {
  return submitWrite("database.remove", [path = path.segments] { return std::vector<Write>{Write{path, json()}}; });
}

// Each key is a path below base: with base users/u1, the key stats/score writes
// users/u1/stats/score. The values travel as one list, so they share one save and one round of
// events.
Task<void> EmbeddedDatabase::update(const DatabasePath& path, std::map<std::string, json> values) {
  return submitWrite("database.update", [base = path.segments, values = std::move(values)] {
    std::vector<Write> writes;
    for (const auto& [rel, value] : values) {
      DatabasePath relPath = services::parseDatabasePath(rel);
      if (!relPath.valid()) throw std::runtime_error(relPath.error);
      if (relPath.segments.empty()) throw std::runtime_error("Invalid database path '': empty segment");
      Segments full = base;
      full.insert(full.end(), relPath.segments.begin(), relPath.segments.end());
      writes.push_back(Write{full, prepared(full, value)});
    }
    return writes;
  });
}

// The order of steps matters: what listeners saw is copied first, then the tree changes, then the
// file is written, and only then do events go out, so a failed write is not announced.
void EmbeddedDatabase::applyWrites(const std::vector<Write>& writes) {
  if (writes.empty()) return;
  if (fileBroken_) throw std::runtime_error("Database file " + dataFile().string() + " could not be loaded at start; writes are refused");

  // What each affected listener saw before.
  std::vector<std::pair<std::shared_ptr<Listener>, json>> watched;
  {
    std::lock_guard<std::mutex> l(listenersMutex_);
    for (const auto& [id, lis] : listeners_) {
      // A listener that is not live still has its first events waiting on the queue. They will
      // read the tree with this write in it, so an event now would report the change twice.
      if (!lis->live) continue;
      for (const auto& w : writes)
        if (related(lis->path, w.path)) {
          watched.emplace_back(lis, valueAt(tree_, lis->path));
          break;
        }
    }
  }

  std::vector<json> undo;
  undo.reserve(writes.size());
  for (const auto& w : writes) {
    // Read just before its own write, so it includes the effect of earlier writes in the same
    // list.
    undo.push_back(valueAt(tree_, w.path));
    setAt(tree_, w.path, w.value);
  }
  bool saved = false;
  // dump throws on a string that is not valid UTF-8. That counts as a failed save, so the undo
  // below still runs.
  try {
    saved = writeFileAtomic(dataFile(), tree_.dump(1), 0600);
  } catch (const std::exception& ex) {
    logError(std::string("Database could not be serialised: ") + ex.what());
  }
  if (!saved) {
    // Goes from last to first because paths may overlap: with writes to a and then a/b, undo[1]
    // was taken from inside the new a and must go back before undo[0] replaces a.
    for (std::size_t i = writes.size(); i-- > 0;) setAt(tree_, writes[i].path, undo[i]);
    throw std::runtime_error("Database write of " + joined(writes.front().path) + " failed: could not save " +
                             dataFile().string());
  }

  for (const auto& [lis, before] : watched) {
    json after = valueAt(tree_, lis->path);
    // Writing the value that is already there is saved but raises no event.
    if (before == after) continue;
    std::string key = lis->path.empty() ? std::string() : lis->path.back();
    switch (lis->kind) {
      case ListenerKind::Value:
        deliver(lis->sub, lis->fn, DatabaseEvent{DataSnapshot(key, after), {}});
        break;
      case ListenerKind::ChildAdded:
        // If the node was missing or a leaf before, each of its children counts as added.
        for (const auto& [k, v] : sortedChildren(after))
          if (!before.is_object() || !before.contains(k)) deliver(lis->sub, lis->fn, DatabaseEvent{DataSnapshot(k, v), {}});
        break;
      case ListenerKind::ChildChanged:
        // Compares whole subtrees, so a change deep below a child is reported once, with the
        // child's full new value.
        for (const auto& [k, v] : sortedChildren(after))
          if (before.is_object() && before.contains(k) && before.at(k) != v)
            deliver(lis->sub, lis->fn, DatabaseEvent{DataSnapshot(k, v), {}});
        break;
      case ListenerKind::ChildRemoved:
        // Walks the old children, since a removed child's last value exists only there.
        for (const auto& [k, v] : sortedChildren(before))
          if (!after.is_object() || !after.contains(k)) deliver(lis->sub, lis->fn, DatabaseEvent{DataSnapshot(k, v), {}});
        break;
    }
  }
}

services::Subscription EmbeddedDatabase::listen(const DatabasePath& path, ListenerKind kind,
                                                services::DatabaseListener fn) {
  std::optional<Fault> fault = faults().take("database.listen");
  if (fault && fault->kind == Fault::Kind::Hang) return Subscription([] {});  // never fires

  auto lis = std::make_shared<Listener>();
  lis->path = path.segments;
  lis->kind = kind;
  lis->fn = std::move(fn);
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> l(listenersMutex_);
    id = nextListenerId_++;
  }
  // listeners_ holds the listener, which holds this subscription; a strong pointer here would
  // close a cycle and keep the database alive for good.
  std::weak_ptr<EmbeddedDatabase> weak = self();
  lis->sub = Subscription([weak, id] {
    if (auto db = weak.lock()) {
      std::lock_guard<std::mutex> l(db->listenersMutex_);
      db->listeners_.erase(id);
    }
  });
  Subscription sub = lis->sub;

  if (fault) {
    // The listener never enters listeners_, so this one failure is the only event it gets.
    queue_->post([lis, text = fault->text] { deliver(lis->sub, lis->fn, DatabaseEvent{DataSnapshot(), text}); });
    return sub;
  }
  {
    std::lock_guard<std::mutex> l(listenersMutex_);
    listeners_[id] = lis;
  }
  // First events on the queue, so they reflect every request issued before.
  queue_->post([self = self(), lis] {
    // A Value listener hears the current value even when it is null, a ChildAdded one hears of
    // each existing child, and the other two kinds have nothing to report yet.
    json now = valueAt(self->tree_, lis->path);
    std::string key = lis->path.empty() ? std::string() : lis->path.back();
    if (lis->kind == ListenerKind::Value) {
      deliver(lis->sub, lis->fn, DatabaseEvent{DataSnapshot(key, now), {}});
    } else if (lis->kind == ListenerKind::ChildAdded) {
      for (const auto& [k, v] : sortedChildren(now)) deliver(lis->sub, lis->fn, DatabaseEvent{DataSnapshot(k, v), {}});
    }
    std::lock_guard<std::mutex> l(self->listenersMutex_);
    // Set in the same queue task that sent the first events, so no write can fall between the two
    // and be missed.
    lis->live = true;
  });
  return sub;
}

std::string EmbeddedDatabase::newPushKey() {
  // 8 characters of creation time in milliseconds, then 12 random ones; within one
  // millisecond (or if the clock steps back) the random part counts up, so keys from
  // this client always increase. The alphabet is in byte order.
  static constexpr char kChars[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  using namespace std::chrono;
  std::int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Keys are made on the calling thread, not on the queue, so this state needs its own lock.
  std::lock_guard<std::mutex> l(pushMutex_);
  bool fresh = now > lastPushMs_;
  if (!fresh) {
    now = lastPushMs_;
    // Adds one to a 12-digit number in base 64: final digits 5, 63 become 6, 0. i drops below 0
    // only when all twelve were 63.
    int i = 11;
    while (i >= 0 && lastPushRandom_[i] == 63) lastPushRandom_[i--] = 0;
    if (i >= 0) {
      ++lastPushRandom_[i];
    } else {
      ++now;  // the random part ran over: move to the next millisecond
      fresh = true;
    }
  }
  if (fresh)
    for (int& r : lastPushRandom_) r = static_cast<int>(randombytes_uniform(64));
  lastPushMs_ = now;
  std::string key(20, ' ');
  std::int64_t t = now;
  // Writes the time as 8 base-64 digits, highest first, so that string order follows time. 65 ms
  // is 1 * 64 + 1 and gives "------00", since digit 0 is '-' and digit 1 is '0'.
  for (int i = 7; i >= 0; --i) {
    key[i] = kChars[t % 64];
    t /= 64;
  }
  for (int i = 0; i < 12; ++i) key[8 + i] = kChars[lastPushRandom_[i]];
  return key;
}

}  // namespace plat::embedded
