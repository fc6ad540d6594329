#pragma once
// The hosted realtime JSON database: one JSON tree addressed by slash-separated paths.
//
// Data model, as the service keeps it:
// - Setting null or an empty object removes a node; parents left empty disappear too.
// - Arrays are kept as objects keyed "0", "1", ...; a node whose keys are all array
//   indexes, with more than half of the indexes up to the largest one present, reads
//   back as an array (gaps as null).
// - Integers stay JSON integers. Non-finite numbers are refused.
// - Keys are not empty and contain none of . $ # [ ] / (nor in the keys of a written
//   value). A reference made from a bad path fails every request with a clear error.
// - Data is nested at most 32 levels below the root (dbtree::kMaxDepth); a write that
//   would go deeper fails with a clear error and changes nothing.
// - Children are listed in key order: keys that are 32-bit integers first, by value,
//   then the others by byte order. Push keys sort in creation order.
// - One client's requests are applied in the order issued: a read issued after a write
//   returns what was written.
// - Listeners are called on the main thread (plat::MainThread). A value listener is
//   called once with the current value and then after every change; a child-added
//   listener once per existing child and then for every new one.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/task.h"

namespace plat::services {

class Database;

// A parsed path: its segments, or the reason it is not a valid path.
struct DatabasePath {
  std::vector<std::string> segments;
  std::string error;  // empty when valid
  bool valid() const { return error.empty(); }
  std::string text() const;  // "a/b"; "" for the root
};
// Parses "a/b/c" ("" is the root). Empty segments and forbidden characters are errors.
DatabasePath parseDatabasePath(std::string_view path);
// Empty when key may name a child, else why not.
std::string checkDatabaseKey(std::string_view key);
// The service's child order (see above).
bool databaseKeyLess(std::string_view a, std::string_view b);

// Conversions between a written JSON value and the stored tree (used by the stand-in).
namespace dbtree {
// As the hosted service: no node lies more than this many keys below the root.
inline constexpr std::size_t kMaxDepth = 32;
// How deeply the arrays and objects of JSON text nest (0 for a scalar), counted without
// parsing; stops counting once past stopAbove. Lets text too deep to store be refused
// before it becomes a tree.
std::size_t textDepth(std::string_view text, std::size_t stopAbove);
// Empty when value can be stored at a node atDepth keys below the root, else why not
// (bad key, non-finite number, bad text, nested too deep). Works for a value of any
// depth and size.
std::string checkValue(const nlohmann::json& value, std::size_t atDepth = 0);
// The two below recurse: only for values that passed checkValue.
// Arrays become index-keyed objects; nulls and empty objects vanish (null when nothing remains).
nlohmann::json normalize(const nlohmann::json& value);
// Index-keyed objects read back as arrays (see above).
nlohmann::json toValue(const nlohmann::json& stored);
}  // namespace dbtree

// An immutable copy of a node as read. Absent nodes exist() false and value() null.
class DataSnapshot {
 public:
  DataSnapshot() = default;
  // stored: the node as kept in the tree (normalised), null when absent.
  DataSnapshot(std::string key, nlohmann::json stored);

  bool exists() const;
  // Last segment of the path read; "" for the root.
  const std::string& key() const { return key_; }
  nlohmann::json value() const;
  // The value as compact JSON text; for an absent node there is no value, so the
  // result is empty (std::nullopt), never the text "null".
  std::optional<std::string> getRawJsonValue() const;

  // A child path ("a/b"); an absent or invalid path gives an absent snapshot.
  DataSnapshot child(std::string_view path) const;
  // Direct children in key order.
  std::vector<DataSnapshot> children() const;
  std::size_t childrenCount() const;
  bool hasChild(std::string_view path) const;
  bool hasChildren() const { return childrenCount() > 0; }

 private:
  DataSnapshot(std::string key, std::shared_ptr<const nlohmann::json> root, const nlohmann::json* node)
      : key_(std::move(key)), root_(std::move(root)), node_(node) {}
  std::string key_;
  std::shared_ptr<const nlohmann::json> root_;  // keeps node_ alive
  const nlohmann::json* node_ = nullptr;
};

// What a listener receives: the node (value listeners) or the child (child listeners),
// or an error, after which the listener is cancelled.
struct DatabaseEvent {
  DataSnapshot snapshot;
  std::string error;  // empty unless the listener failed
  bool failed() const { return !error.empty(); }
};
using DatabaseListener = std::function<void(const DatabaseEvent&)>;

enum class ListenerKind { Value, ChildAdded, ChildChanged, ChildRemoved };

// Handle of a registered listener. Copies share it; dropping it keeps the listener;
// unsubscribe() stops it (no call reaches the listener afterwards, even if queued).
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel);
  void unsubscribe();
  bool active() const;

 private:
  struct State;
  std::shared_ptr<State> s_;
};

class DatabaseReference {
 public:
  DatabaseReference() = default;  // detached: every request fails

  DatabaseReference child(std::string_view path) const;
  // Last segment; "" for the root.
  std::string key() const;
  // "a/b"; "" for the root.
  std::string path() const;
  // None for the root.
  std::optional<DatabaseReference> parent() const;
  bool isRoot() const { return path_.segments.empty(); }
  // Why this reference cannot be used (bad path, detached); empty when it can.
  std::string error() const;

  // A child under a newly generated key that sorts after every key this client made before.
  DatabaseReference push() const;

  Task<DataSnapshot> getValueAsync() const;
  Task<void> setValueAsync(nlohmann::json value) const;
  // Faults, changing nothing, when json is not valid JSON text.
  Task<void> setRawJsonValueAsync(std::string json) const;
  Task<void> removeValueAsync() const;
  // Sets each relative child path ("a/b") to its value in one step.
  Task<void> updateChildrenAsync(std::map<std::string, nlohmann::json> values) const;

  Subscription onValueChanged(DatabaseListener listener) const;
  Subscription onChildAdded(DatabaseListener listener) const;
  Subscription onChildChanged(DatabaseListener listener) const;
  Subscription onChildRemoved(DatabaseListener listener) const;

 private:
  friend class Database;
  DatabaseReference(std::shared_ptr<Database> db, DatabasePath path) : db_(std::move(db)), path_(std::move(path)) {}
  Subscription listen(ListenerKind kind, DatabaseListener listener) const;
  std::shared_ptr<Database> db_;
  DatabasePath path_;
};

// A database client. Implementations receive validated paths only.
class Database : public std::enable_shared_from_this<Database> {
 public:
  virtual ~Database() = default;
  DatabaseReference rootReference();

 protected:
  friend class DatabaseReference;
  virtual Task<DataSnapshot> get(const DatabasePath& path) = 0;
  virtual Task<void> set(const DatabasePath& path, nlohmann::json value) = 0;
  virtual Task<void> setRaw(const DatabasePath& path, std::string json) = 0;
  virtual Task<void> remove(const DatabasePath& path) = 0;
  virtual Task<void> update(const DatabasePath& path, std::map<std::string, nlohmann::json> values) = 0;
  virtual std::string newPushKey() = 0;
  virtual Subscription listen(const DatabasePath& path, ListenerKind kind, DatabaseListener listener) = 0;
};

}  // namespace plat::services
