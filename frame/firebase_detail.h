#pragma once
// Helpers shared by the gateway's record operations (not for use outside frame/).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "frame/firebase_manager.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/services/database.h"

namespace firebase_detail {

inline constexpr const char* kTaskFailure = "Failed to register task with ";

// The routine warning of a failed request: prefix followed by the failure's text.
void logTaskFailure(const std::string& error, const std::string& prefix = kTaskFailure);
// The stored value's text form: a string as it is, anything else as compact JSON.
std::string valueText(const nlohmann::json& value);
// The value's text form read as a decimal 32-bit integer; none when it is not one.
std::optional<int> parseStoredInt(const nlohmann::json& value);
// Stored text in a log line is quoted as everywhere else: bounded, on one line.
using plat::excerpt;
// A tier number from the database brought within 0..4; a value outside is logged.
int clampTier(int tier, const std::string& key);

// co_await in a routine of the gateway: without a signed-in user it waits one frame
// first. Yields false when the gateway is gone or the account changed over that frame.
class OneFrameWithoutUser {
 public:
  explicit OneFrameWithoutUser(FirebaseManager* gateway);
  bool await_ready() const noexcept { return ready_; }
  void await_suspend(plat::Routine::Handle h);
  bool await_resume() const;

 private:
  plat::Ref<FirebaseManager> gateway_;
  std::uint64_t generation_;
  bool ready_;
};

// What a read of a member node came to: the snapshot, while the gateway and the account
// the read was made for still stand and the read succeeded (a failure is logged).
class NodeAnswer {
 public:
  explicit operator bool() const { return answered_; }
  const plat::services::DataSnapshot& operator*() const { return task_.result(); }
  const plat::services::DataSnapshot* operator->() const { return &task_.result(); }
  // The gateway is gone or the account changed while the read was under way: nothing of
  // it may be used.
  bool stale() const { return stale_; }

 private:
  friend class NodeRead;
  plat::Task<plat::services::DataSnapshot> task_;
  bool stale_ = false;
  bool answered_ = false;
};

// co_await NodeRead(this, node->getValueAsync()) in a routine of the gateway: looks at
// the read once a frame, as `while (!task.isCompleted()) co_await plat::nextFrame();`
// does (not at all when it has completed already), then yields its NodeAnswer.
class NodeRead {
 public:
  NodeRead(FirebaseManager* gateway, plat::Task<plat::services::DataSnapshot> task,
           std::string failurePrefix = kTaskFailure);
  bool await_ready() const { return task_.isCompleted(); }
  void await_suspend(plat::Routine::Handle h);
  NodeAnswer await_resume() const;

 private:
  plat::Ref<FirebaseManager> gateway_;
  std::uint64_t generation_;
  plat::Task<plat::services::DataSnapshot> task_;
  std::string failurePrefix_;
};

}  // namespace firebase_detail
