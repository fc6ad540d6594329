#pragma once
// Embedded stand-in for the realtime JSON database. The whole tree is kept in
// "database.json" in the given folder (owner-only), rewritten atomically after every
// change. A file whose content is unusable at start (not JSON, bad keys or numbers,
// nested too deep) is logged and moved aside ("database.json.corrupt"), never
// overwritten; a file that cannot be opened or read is left in place and writes are
// refused until the next start.
//
// Access rule: anyone may read; writes need a signed-in account; under users/<uid> only
// the account uid may write; the root and "users" itself are never written whole.
// Refused writes fail with "Permission denied: ...".
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/embedded/serial_queue.h"
#include "platform/services/database.h"

namespace plat::embedded {

class EmbeddedDatabase : public services::Database {
 public:
  // How the database learns who is signed in (the auth stand-in's current account id).
  using CurrentUserId = std::function<std::optional<std::string>()>;
  // Create with std::make_shared.
  EmbeddedDatabase(std::filesystem::path folder, CurrentUserId currentUserId);

  std::filesystem::path dataFile() const { return folder_ / "database.json"; }

 protected:
  Task<services::DataSnapshot> get(const services::DatabasePath& path) override;
  Task<void> set(const services::DatabasePath& path, nlohmann::json value) override;
  Task<void> setRaw(const services::DatabasePath& path, std::string json) override;
  Task<void> remove(const services::DatabasePath& path) override;
  Task<void> update(const services::DatabasePath& path, std::map<std::string, nlohmann::json> values) override;
  std::string newPushKey() override;
  services::Subscription listen(const services::DatabasePath& path, services::ListenerKind kind,
                                services::DatabaseListener listener) override;

 private:
  struct Write {
    std::vector<std::string> path;
    nlohmann::json value;  // normalised; null removes
  };
  struct Listener {
    std::vector<std::string> path;
    services::ListenerKind kind;
    services::DatabaseListener fn;
    services::Subscription sub;
    bool live = false;  // has had its first events; set on the queue
  };

  std::shared_ptr<EmbeddedDatabase> self();
  Task<void> submitWrite(std::string_view operation, std::function<std::vector<Write>()> prepare);
  // On the queue: applies, saves (undoing on failure) and tells the listeners.
  void applyWrites(const std::vector<Write>& writes);
  void load();

  std::filesystem::path folder_;
  CurrentUserId currentUserId_;
  std::shared_ptr<SerialQueue> queue_ = SerialQueue::create();
  nlohmann::json tree_;  // touched only on the queue (and while loading)
  bool fileBroken_ = false;

  std::mutex listenersMutex_;
  std::map<std::uint64_t, std::shared_ptr<Listener>> listeners_;
  std::uint64_t nextListenerId_ = 1;

  std::mutex pushMutex_;
  std::int64_t lastPushMs_ = -1;
  int lastPushRandom_[12] = {};
};

}  // namespace plat::embedded
