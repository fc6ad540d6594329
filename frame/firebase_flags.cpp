// Per-account tutorial and feature flags of the signed-in member under users/<uid>.
#include <algorithm>
#include <cctype>

#include "frame/firebase_detail.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/scene_loader.h"
#include "frame/state.h"
#include "platform/log.h"

using namespace firebase_detail;

namespace {
// The member's record fields live in the guest-account manager's record in memory.
bool* recordFlag(bool LocalAccountData::*field) {
  // The flag is chosen by pointer to member, so one helper serves every flag of the record. The
  // result is null without a manager, and callers test it before writing. They use it at once and
  // keep no copy across a co_await, after which the manager may be gone.
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  return lam ? &(lam->localAccountData.*field) : nullptr;
}
void setRecordFlag(bool LocalAccountData::*field) {
  // Changes memory only. Saving to the guest file is a separate step that writeUserFlag takes for
  // guests.
  if (bool* f = recordFlag(field)) *f = true;
}
// Going through valueText lets a JSON true and the string "True" both end as "true". A number 1
// becomes "1", matches neither word and gives none. The effect-tutorial flags are read this way;
// readUserFlag is stricter and takes JSON booleans only.
std::optional<bool> textBool(const nlohmann::json& value) {
  std::string t = valueText(value);
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char can hold for bytes outside ASCII.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (t == "true") return true;
  if (t == "false") return false;
  return std::nullopt;
}
bool isMember() { return PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK; }
}  // namespace

// The parameters are taken by value because they must live in the coroutine frame; a reference to
// a caller's temporary would dangle after the first wait. apply is called only with an answer
// obtained for the same account, while atEnd also runs when there is no user, the read fails or
// the account changes.
plat::Routine FirebaseManager::readUserFlag(std::string key, UserWait wait, FlagKind kind,
                                            std::function<void(bool)> apply, std::function<void()> atEnd) {
  plat::Ref<FirebaseManager> self(this);
  // Taken before the first wait, for comparison after each one. The Ref tells whether the gateway
  // still exists, the number whether the account is the same: with 7 here and 8 after a wait, the
  // answer belongs to the earlier account and is dropped.
  const auto generation = accountGeneration_;
  if (!user && wait == UserWait::OneFrame) co_await plat::nextFrame();
  bool current = self && self->accountGeneration_ == generation;
  std::optional<plat::Task<plat::services::DataSnapshot>> task;
  // userNode is a member call, so it needs a living gateway. If it gives no node, task stays empty
  // and control falls through to atEnd.
  if (current)
    if (auto node = userNode(key)) task = node->getValueAsync();
  if (task) {
    while (!task->isCompleted()) co_await plat::nextFrame();
    current = self && self->accountGeneration_ == generation;
  }
  if (task && current) {
    // A failed read does not reach apply, so the flag keeps its previous value. Only the
    // StoredBool kind logs the failure.
    if (task->isFaulted()) {
      if (kind == FlagKind::StoredBool) logTaskFailure(task->exception());
    } else {
      const auto& snap = task->result();
      // Presence ignores the content: a node holding false still yields true. For StoredBool a
      // missing node means false, so an account that has stored nothing counts as not done.
      if (kind == FlagKind::Presence) {
        apply(snap.exists());
      } else if (!snap.exists()) {
        apply(false);
      } else if (auto v = snap.value(); v.is_boolean()) {
        apply(v.get<bool>());
      } else {
        // No conversion is tried: the string "true" or the number 1 lands here, and apply is not
        // called.
        plat::logWarning("[FIREBASE MANAGER] The stored " + key + " is not true or false: " +
                         excerpt(valueText(v)) + "; it is left as it is");
      }
    }
  }
  // The gateway may already be gone at this point, so an atEnd callback must not use it.
  if (atEnd) atEnd();
}

// Not a coroutine itself: it hands back readUserFlag's routine, whose frame holds both callbacks.
// The first may capture this because apply runs only once the gateway is known to stand; the
// second captures nothing because it has no such guarantee.
plat::Routine FirebaseManager::GetTutorialCompleted() {
  // The log-in cover waits for this read; it fades whichever way the read ends.
  return readUserFlag(
      "tutorial", UserWait::OneFrame, FlagKind::StoredBool, [this](bool v) { introTutorialCompleted = v; },
      [] {
        if (auto* loader = plat::findObjectOfType<SceneLoader>(true)) loader->EnterFromLoginAnimation();
      });
}

// The answer goes to the gateway's field and to the record in memory, but not to the guest file.
// With UserWait::None and no user, the read ends without waiting and both keep their values.
plat::Routine FirebaseManager::GetGameTutorialCompleted() {
  return readUserFlag("gameSceneTutorial", UserWait::None, FlagKind::StoredBool, [this](bool v) {
    gameTutorialCompleted = v;
    if (bool* f = recordFlag(&LocalAccountData::gameSceneTutorial)) *f = v;
  });
}

plat::Routine FirebaseManager::GetMixMakerTutorialCompleted() {
  return readUserFlag("mixMakerTutorial", UserWait::None, FlagKind::StoredBool, [this](bool v) {
    mixMakerTutorialCompleted = v;
    if (bool* f = recordFlag(&LocalAccountData::mixMakerTutorial)) *f = v;
  });
}

// The record is the only place this value is kept, so without a manager the answer is dropped.
plat::Routine FirebaseManager::GetStoreTutorialComplete() {
  return readUserFlag("storeTutorial", UserWait::None, FlagKind::StoredBool, [](bool v) {
    if (bool* f = recordFlag(&LocalAccountData::storeTutorial)) *f = v;
  });
}

// The database key and the record field have different names here. SetTrainingTutorialCompleted
// uses the same pair, so a change to either must be made in both.
plat::Routine FirebaseManager::GetTrainingTutorialComplete() {
  return readUserFlag("trainingStore", UserWait::None, FlagKind::StoredBool, [](bool v) {
    if (bool* f = recordFlag(&LocalAccountData::trainingModeTutorialComplete)) *f = v;
  });
}

// SetDizizOdedTutCompleted creates this node, so its existence alone marks completion. Storing an
// explicit false under the key would therefore read as completed.
plat::Routine FirebaseManager::GetDizizOdedTutCompleted() {
  return readUserFlag("DizizOdedTutorial", UserWait::OneFrame, FlagKind::Presence,
                      [](bool v) { PlayerData::dizizOdedTutorial = v; });
}

plat::Routine FirebaseManager::GetMixSwitchTutCompleted() {
  return readUserFlag("MixSwitchTutorial", UserWait::OneFrame, FlagKind::Presence,
                      [](bool v) { PlayerData::mixSwitchTutorial = v; });
}

plat::Routine FirebaseManager::GetDailyChallengeCompleted() {
  return readUserFlag("playedDailyChallenge", UserWait::OneFrame, FlagKind::StoredBool, [](bool v) {
    plat::logInfo(v ? "[FIREBASE MANAGER] Player has already played daily challenge today."
                    : "[FIREBASE MANAGER] No daily challenge found.");
    CurrentGame::playedDailyChallenge = v;
  });
}

plat::Routine FirebaseManager::GetUpgradePurchaseTutorialCompleted() {
  // A false answer means members can no longer be used for this account, so the routine leaves
  // before calling userNode.
  if (!co_await OneFrameWithoutUser(this)) co_return;
  auto node = userNode("UpgradePurchaseTutorial");
  if (!node) co_return;
  auto snap = co_await NodeRead(this, node->getValueAsync(),
                                "FirebaseManager - Failed to register task UpgradePurchaseTutorial with ");
  // Covers a failed read, logged by NodeRead with the prefix above, as well as a stale one. The
  // member assignments below rely on this exit.
  if (!snap) co_return;
  // The text form makes a JSON false and the string "false" equal. Whatever else is stored counts
  // as completed.
  if (!snap->exists() || valueText(snap->value()) == "false") {
    plat::logInfo(
        "FirebaseManager - UpgradePurchaseTutorial incomplete and quavel threshold not surpassed. Loading "
        "notification now.");
    upgradePurchaseTutorialCompleted = false;
    co_return;
  }
  plat::logInfo("DBTask.Result.Value: " + valueText(snap->value()));
  plat::logInfo("FirebaseManager - UpgradePurchaseTutorial completed. No notification loaded.");
  upgradePurchaseTutorialCompleted = true;
}

// ---- writes

plat::Routine FirebaseManager::writeUserFlag(std::string key, UserWait wait, std::function<void(bool ok)> done,
                                             bool LocalAccountData::*guestField) {
  // Gives a user who is not set yet one frame to appear before userNode looks. OneFrameWithoutUser
  // does its own check over that frame, so self and generation need to be taken only afterwards.
  if (wait == UserWait::OneFrame && !co_await OneFrameWithoutUser(this)) co_return;
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  // A non-null guestField marks a flag that guests can hold too. Below member rank it is set in
  // the record and saved, and the routine ends without calling done. Flags without a guestField go
  // on to userNode whatever the rank.
  if (guestField && !isMember()) {
    // A guest's flag lives in the guest file.
    setRecordFlag(guestField);
    if (LocalAccountManager* lam = LocalAccountManager::instance.get()) lam->WriteLocalAccountDataXML();
    co_return;
  }
  // Without a user nothing is written and done is not called, so state that a caller changes in
  // done stays as it was.
  auto node = userNode(key);
  if (!node) co_return;
  auto task = node->setValueAsync(true);
  while (!task.isCompleted()) co_await plat::nextFrame();
  // Comes before done so that a callback cannot apply one account's result to another. A failure
  // that arrives after an account change is not logged either.
  if (!self || self->accountGeneration_ != generation) co_return;
  // done also runs after a failed write; each caller decides whether its in-memory flag depends on
  // ok.
  const bool ok = !task.isFaulted();
  if (!ok) logTaskFailure(task.exception());
  if (done) done(ok);
}

// Stores the flag without touching introTutorialCompleted, which takes its value from the read in
// GetTutorialCompleted.
plat::Routine FirebaseManager::SetTutorialCompleted() {
  return writeUserFlag("tutorial", UserWait::OneFrame, [](bool ok) {
    if (ok) plat::logInfo("Tutorial done!");
  });
}

plat::Routine FirebaseManager::SetGameTutorialCompleted() {
  return writeUserFlag(
      "gameSceneTutorial", UserWait::OneFrame,
      [](bool ok) {
        // Raised before ok is looked at, so after a failed write the record says done while the
        // database may not. The next successful GetGameTutorialCompleted brings the record back to
        // the stored value.
        setRecordFlag(&LocalAccountData::gameSceneTutorial);
        if (ok) plat::logInfo("Game Tutorial done!");
      },
      &LocalAccountData::gameSceneTutorial);
}

plat::Routine FirebaseManager::SetMixMakerTutorialCompleted() {
  return writeUserFlag(
      "mixMakerTutorial", UserWait::OneFrame,
      [](bool ok) {
        setRecordFlag(&LocalAccountData::mixMakerTutorial);
        if (ok) plat::logInfo("Mix Maker Tutorial done!");
      },
      &LocalAccountData::mixMakerTutorial);
}

plat::Routine FirebaseManager::SetStoreTutorialCompleted() {
  return writeUserFlag(
      "storeTutorial", UserWait::OneFrame,
      [](bool ok) {
        setRecordFlag(&LocalAccountData::storeTutorial);
        if (ok) plat::logInfo("Store Tutorial done!");
      },
      &LocalAccountData::storeTutorial);
}

plat::Routine FirebaseManager::SetTrainingTutorialCompleted() {
  return writeUserFlag(
      "trainingStore", UserWait::OneFrame,
      [](bool ok) {
        // Here the record follows the database: a failed write leaves it unchanged, unlike in the
        // game, mix-maker and store setters.
        if (!ok) return;
        plat::logInfo("Store Tutorial done!");
        setRecordFlag(&LocalAccountData::trainingModeTutorialComplete);
      },
      &LocalAccountData::trainingModeTutorialComplete);
}

// The in-memory flag rises once the write has ended, successful or not. It stays as it was when
// there is no user, because done is not reached then.
plat::Routine FirebaseManager::SetUpgradePurchaseTutorialCompleted() {
  return writeUserFlag("UpgradePurchaseTutorial", UserWait::OneFrame,
                       [](bool) { upgradePurchaseTutorialCompleted = true; });
}

plat::Routine FirebaseManager::SetDizizOdedTutCompleted() {
  return writeUserFlag("DizizOdedTutorial", UserWait::OneFrame, [](bool) { PlayerData::dizizOdedTutorial = true; });
}

plat::Routine FirebaseManager::SetMixSwitchTutCompleted() {
  return writeUserFlag("MixSwitchTutorial", UserWait::OneFrame, [](bool) { PlayerData::mixSwitchTutorial = true; });
}

plat::Routine FirebaseManager::SetDailyChallengeCompleted() {
  if (!co_await OneFrameWithoutUser(this)) co_return;
  auto node = userNode("playedDailyChallenge");
  if (!node) co_return;
  auto task = node->setValueAsync(true);
  // Set as soon as the write is requested, so code that looks while it is under way already sees
  // the challenge as played. A failed write does not take it back.
  CurrentGame::playedDailyChallenge = true;
  while (!task.isCompleted()) co_await plat::nextFrame();
  // Only the task and a free function are used after the wait, so no check of the gateway is
  // needed.
  if (task.isFaulted()) logTaskFailure(task.exception());
}

// ---- effect-tutorial flags

plat::Routine FirebaseManager::initTutorialFlag(std::string key, bool FirebaseManager::*field, std::string initLog,
                                                bool pan) {
  // Reads the stored flag into field, or creates it as false when it is missing. checkComplete is
  // raised when there is no node, when the read fails, when a value exists and when the new one
  // has been written, so a caller can poll that single signal.
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  // Capturing by reference is fine across co_await, because self and generation live in the
  // coroutine frame just as the lambda does.
  auto stale = [&] { return !self || self->accountGeneration_ != generation; };
  if (pan) plat::logInfo("[FIREBASE MANAGER] Running InitPanTutComplete Pt. 1");
  auto node = userNode("Tutorials/" + key);
  if (!node) {
    // Nobody to read for; the caller waiting on the signal must not wait for ever.
    checkComplete = true;
    co_return;
  }
  auto snap = co_await NodeRead(this, node->getValueAsync());
  // Must come before the plain failure test: that path writes checkComplete, which needs a living
  // gateway and the same account.
  if (snap.stale()) co_return;
  if (pan) plat::logInfo("[FIREBASE MANAGER] Running InitPanTutComplete Pt. 2");
  if (!snap) {
    checkComplete = true;
    co_return;
  }
  if (snap->exists()) {
    // Text in either case is accepted. An unreadable value leaves the field alone, yet the signal
    // below is still raised.
    if (auto v = textBool(snap->value()))
      this->*field = *v;
    else
      plat::logWarning("[FIREBASE MANAGER] The stored Tutorials/" + key + " is neither true nor false: " +
                       excerpt(valueText(snap->value())) + "; the flag is left as it is");
    if (pan) plat::logInfo("[FIREBASE MANAGER] No need to initialize panTutorialComplete");
    checkComplete = true;
    co_return;
  }
  // The signal waits for this write to end, so a caller that sees checkComplete does not go on
  // while the new node is still being written.
  auto write = node->setValueAsync(false);
  while (!write.isCompleted()) co_await plat::nextFrame();
  if (stale()) co_return;
  if (!initLog.empty()) plat::logInfo(initLog);
  this->*field = false;
  checkComplete = true;
}

// The log text is empty because pan already makes the routine log its own messages.
plat::Routine FirebaseManager::InitPanTutComplete() {
  return initTutorialFlag("panTutorialComplete", &FirebaseManager::panTutComplete, "", true);
}
plat::Routine FirebaseManager::InitReverbTutComplete() {
  return initTutorialFlag("reverbTutorialComplete", &FirebaseManager::reverbTutComplete,
                          "[FIREBASE MANAGER] Initializing reverbTutorialComplete", false);
}
plat::Routine FirebaseManager::InitDelayTutComplete() {
  return initTutorialFlag("delayTutorialComplete", &FirebaseManager::delayTutComplete,
                          "[FIREBASE MANAGER] Initializing delayTutorialComplete", false);
}
plat::Routine FirebaseManager::InitEQTut1Complete() {
  return initTutorialFlag("eqTutorial1Complete", &FirebaseManager::eqTut1Complete,
                          "[FIREBASE MANAGER] Initializing eqTutorial1Complete", false);
}
plat::Routine FirebaseManager::InitEQTut2Complete() {
  return initTutorialFlag("eqTutorial2Complete", &FirebaseManager::eqTut2Complete,
                          "[FIREBASE MANAGER] Initializing eqTutorial2Complete", false);
}

plat::Routine FirebaseManager::raiseTutorialFlag(std::string key, bool FirebaseManager::*field) {
  // Set before the node is looked up, so the flag holds for this session even without a user or
  // while the write is still under way.
  this->*field = true;
  auto node = userNode("Tutorials/" + key);
  if (!node) co_return;
  auto task = node->setValueAsync(true);
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) logTaskFailure(task.exception());
}

plat::Routine FirebaseManager::UpdatePanTutComplete() {
  return raiseTutorialFlag("panTutorialComplete", &FirebaseManager::panTutComplete);
}
plat::Routine FirebaseManager::UpdateReverbTutComplete() {
  return raiseTutorialFlag("reverbTutorialComplete", &FirebaseManager::reverbTutComplete);
}
plat::Routine FirebaseManager::UpdateDelayTutComplete() {
  return raiseTutorialFlag("delayTutorialComplete", &FirebaseManager::delayTutComplete);
}
plat::Routine FirebaseManager::UpdateEQTut1Complete() {
  return raiseTutorialFlag("eqTutorial1Complete", &FirebaseManager::eqTut1Complete);
}
plat::Routine FirebaseManager::UpdateEQTut2Complete() {
  return raiseTutorialFlag("eqTutorial2Complete", &FirebaseManager::eqTut2Complete);
}

// The signal is lowered before the routine starts. Without a user the routine raises it before any
// wait, and lowering it afterwards could erase that. All five init calls share checkComplete, so
// it cannot tell which of several overlapping ones has finished.
void FirebaseManager::initPanTutComplete() {
  checkComplete = false;
  startRoutine(InitPanTutComplete());
}
void FirebaseManager::initReverbTutComplete() {
  checkComplete = false;
  startRoutine(InitReverbTutComplete());
}
void FirebaseManager::initDelayTutComplete() {
  checkComplete = false;
  startRoutine(InitDelayTutComplete());
}
void FirebaseManager::initEQTut1Complete() {
  checkComplete = false;
  startRoutine(InitEQTut1Complete());
}
void FirebaseManager::initEQTut2Complete() {
  checkComplete = false;
  startRoutine(InitEQTut2Complete());
}
// The update calls leave checkComplete alone; there is no signal for the end of their write.
void FirebaseManager::updatePanTutComplete() { startRoutine(UpdatePanTutComplete()); }
void FirebaseManager::updateReverbTutComplete() { startRoutine(UpdateReverbTutComplete()); }
void FirebaseManager::updateDelayTutComplete() { startRoutine(UpdateDelayTutComplete()); }
void FirebaseManager::updateEQTut1Complete() { startRoutine(UpdateEQTut1Complete()); }
void FirebaseManager::updateEQTut2Complete() { startRoutine(UpdateEQTut2Complete()); }

// A true argument is pushed to the database, while a false one only starts an Init routine, which
// prefers what is stored. With false here and true in the database, the field becomes true, so
// local progress can raise a stored flag but not lower it.
void FirebaseManager::setTutorialsCompleted(bool localPanTutComplete, bool localReverbTutComplete,
                                            bool localDelayTutComplete, bool localEQTut1Complete,
                                            bool localEQTut2Complete) {
  startRoutine(localPanTutComplete ? UpdatePanTutComplete() : InitPanTutComplete());
  startRoutine(localReverbTutComplete ? UpdateReverbTutComplete() : InitReverbTutComplete());
  startRoutine(localDelayTutComplete ? UpdateDelayTutComplete() : InitDelayTutComplete());
  startRoutine(localEQTut1Complete ? UpdateEQTut1Complete() : InitEQTut1Complete());
  startRoutine(localEQTut2Complete ? UpdateEQTut2Complete() : InitEQTut2Complete());
}

// ---- training pop-ups

plat::Routine FirebaseManager::popUpRoutine(std::string popup, bool raiseCheck) {
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  auto stale = [&] { return !self || self->accountGeneration_ != generation; };
  // This is the one name with a field behind it. Another name still gets a node holding false when
  // none exists, and is then logged as not valid.
  const bool known = popup == "TrainingModeTutorial";
  auto node = userNode("TrainingPopups/" + popup);
  if (!node) co_return;
  // The name becomes part of a database path, so it is checked before a read or write is requested
  // with it.
  if (std::string why = plat::services::checkDatabaseKey(popup); !why.empty()) {
    plat::logError("[FIREBASE MANAGER] The pop-up name " + excerpt(popup) + " cannot be a record key: " + why);
    co_return;
  }
  auto snap = co_await NodeRead(this, node->getValueAsync());
  if (!snap) co_return;
  const std::string invalid = "[FIREBASE MANAGER] " + popup + " is not a valid tutorial";
  if (snap->exists()) {
    if (!known) {
      plat::logInfo(invalid);
    } else {
      // Existence decides, not the stored value. For TrainingModeTutorial a first run finds
      // nothing and creates false; the next run finds that node and turns both field and node to
      // true.
      trainingModeTutorialComplete = true;
      auto write = node->setValueAsync(true);
      while (!write.isCompleted()) co_await plat::nextFrame();
      if (stale()) co_return;
    }
  } else {
    auto write = node->setValueAsync(false);
    while (!write.isCompleted()) co_await plat::nextFrame();
    if (stale()) co_return;
    if (known)
      trainingModeTutorialComplete = false;
    else
      plat::logInfo(invalid);
  }
  // Reached once the read has answered and a write, if one was needed, has ended for the same
  // account.
  if (raiseCheck) popUpCheckComplete = true;
}

// Differs from UpdatePopUpComplete only in raising popUpCheckComplete; both can write to the node.
plat::Routine FirebaseManager::GetPopUpComplete(std::string popup) { return popUpRoutine(std::move(popup), true); }
plat::Routine FirebaseManager::UpdatePopUpComplete(std::string popup) { return popUpRoutine(std::move(popup), false); }

void FirebaseManager::getPopUpComplete(std::string popup) {
  // Lowered first, so that a true seen later comes from a run that ended after this call.
  popUpCheckComplete = false;
  startRoutine(GetPopUpComplete(std::move(popup)));
}
void FirebaseManager::updatePopUpComplete(std::string popup) { startRoutine(UpdatePopUpComplete(std::move(popup))); }
