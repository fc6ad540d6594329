// The member's economy and ownership records under users/<uid>: effect tiers selected
// and owned.
#include <utility>

#include "frame/firebase_detail.h"
#include "frame/firebase_manager.h"
#include "frame/state.h"
#include "platform/engine.h"
#include "platform/log.h"

using namespace firebase_detail;

namespace firebase_detail {

void logTaskFailure(const std::string& error, const std::string& prefix) { plat::logWarning(prefix + error); }

// A string is returned without the quotes that dump() would add, so the number 3 and the string
// "3" both become the text 3 for parsing and for log lines.
std::string valueText(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Takes an optional sign followed by digits alone. A fraction, null, an object, blanks or a lone
// sign all give nullopt, so a caller can tell an unreadable value from a real 0.
std::optional<int> parseStoredInt(const nlohmann::json& value) {
  const std::string text = valueText(value);
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  long long v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Checking at every digit keeps a long run of digits from overflowing v. The limit is one
    // above the largest int so that "-2147483648" gets through; the positive 2147483648 is turned
    // away by the range test after the sign is applied.
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
  return static_cast<int>(v);
}

// Brings a stored tier into 0..4 with a warning: 7 reads as 4 and -1 as 0. The stored value itself
// is not corrected.
int clampTier(int tier, const std::string& key) {
  if (tier >= 0 && tier <= 4) return tier;
  const int clamped = tier < 0 ? 0 : 4;
  plat::logWarning("[FIREBASE MANAGER] The stored " + key + " " + std::to_string(tier) +
                   " is not a tier 0..4; reading it as " + std::to_string(clamped));
  return clamped;
}

// Whether a user was present and which account generation was current are both noted when the
// awaitable is built, so await_resume can compare them with the state after the wait. The gateway
// is dereferenced here and must not be null.
OneFrameWithoutUser::OneFrameWithoutUser(FirebaseManager* gateway)
    : gateway_(gateway), generation_(gateway->accountGeneration()), ready_(gateway->user.has_value()) {}

void OneFrameWithoutUser::await_suspend(plat::Routine::Handle h) { plat::nextFrame().await_suspend(h); }

// True does not promise that somebody is signed in, only that the caller may go on: either a user
// was there from the start, or the manager still exists with no reset in between. Callers
// therefore still test the result of userNode.
bool OneFrameWithoutUser::await_resume() const {
  return ready_ || (gateway_ && gateway_->accountGeneration() == generation_);
}

// The generation is taken as the read is issued, which ties the answer to the account it was asked
// for.
NodeRead::NodeRead(FirebaseManager* gateway, plat::Task<plat::services::DataSnapshot> task, std::string failurePrefix)
    : gateway_(gateway),
      generation_(gateway->accountGeneration()),
      task_(std::move(task)),
      failurePrefix_(std::move(failurePrefix)) {}

void NodeRead::await_suspend(plat::Routine::Handle h) {
  // Never in the frame the read was issued in, then at every later frame until it has
  // completed: the frames a loop of nextFrame() would take.
  const std::uint64_t issued = plat::Engine::instance().frameCount();
  // The predicate captures its own copy of the task and the issuing frame, so it does not depend
  // on this object while it is polled.
  plat::waitUntil([task = task_, issued] {
    return plat::Engine::instance().frameCount() > issued && task.isCompleted();
  }).await_suspend(h);
}

NodeAnswer NodeRead::await_resume() const {
  NodeAnswer answer;
  answer.task_ = task_;
  // Staleness is tested before failure, so an error that belongs to an earlier account is dropped
  // without a log line, and its data is never marked as answered.
  if (!gateway_ || gateway_->accountGeneration() != generation_) {
    answer.stale_ = true;
  } else if (task_.isFaulted()) {
    logTaskFailure(task_.exception(), failurePrefix_);
  } else {
    answer.answered_ = true;
  }
  return answer;
}

}  // namespace firebase_detail

// UserWait::None gives up at once when nobody is signed in, while UserWait::OneFrame allows a
// frame for a user to appear. Key, value and prefix are held by value because the coroutine
// outlives the call. A failed write is logged and not tried again.
plat::Routine FirebaseManager::writeUserValue(std::string key, nlohmann::json value, UserWait wait,
                                              std::string failurePrefix) {
  if (!user && wait == UserWait::None) co_return;
  // A write meant for the account before a reset never reaches the next one.
  if (!co_await OneFrameWithoutUser(this)) co_return;
  auto node = userNode(key);
  if (!node) co_return;
  auto task = node->setValueAsync(std::move(value));
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) logTaskFailure(task.exception(), failurePrefix);
}

// Reads the keys one after another into the fields paired with them. An absent value or one that
// is not a whole number leaves its field unchanged and still counts as answered; only a failed
// read makes *allRead false. On an early exit *allRead is not written at all, so the caller has to
// set it beforehand.
plat::Routine FirebaseManager::readTiers(std::vector<std::pair<std::string, int*>> keys, bool* allRead) {
  if (!co_await OneFrameWithoutUser(this)) co_return;
  bool ok = true;
  for (auto& [key, field] : keys) {
    auto node = userNode(key);
    if (!node) co_return;  // nobody signed in: no request, nothing changed
    auto snap = co_await NodeRead(this, node->getValueAsync());
    // A stale answer ends the whole routine, because the remaining fields now belong to another
    // account. A read that merely failed skips its own tier, and the loop goes on.
    if (snap.stale()) co_return;
    if (!snap) {
      ok = false;
      continue;
    }
    if (!snap->exists()) continue;
    auto tier = parseStoredInt(snap->value());
    if (!tier) {
      plat::logWarning("[FIREBASE MANAGER] The stored " + key + " is not a whole number: " +
                       excerpt(valueText(snap->value())));
      continue;
    }
    *field = clampTier(*tier, key);
  }
  if (allRead) *allRead = ok;
}

plat::Routine FirebaseManager::setPanTier(int tier) { return writeUserValue("panTier", tier, UserWait::OneFrame); }
plat::Routine FirebaseManager::setEqTier(int tier) { return writeUserValue("eqTier", tier, UserWait::OneFrame); }
plat::Routine FirebaseManager::setVrbTier(int tier) { return writeUserValue("vrbTier", tier, UserWait::OneFrame); }
plat::Routine FirebaseManager::setDelayTier(int tier) {
  return writeUserValue("delayTier", tier, UserWait::OneFrame);
}

// Starts four independent writes, so one may fail while the others are stored.
void FirebaseManager::setUpgradeTiers(int panTier, int eqTier, int vrbTier, int delayTier) {
  startRoutine(setPanTier(panTier));
  startRoutine(setEqTier(eqTier));
  startRoutine(setVrbTier(vrbTier));
  startRoutine(setDelayTier(delayTier));
}

plat::Routine FirebaseManager::updateData() {
  return readTiers({{"panTier", &pan}, {"eqTier", &eq}, {"vrbTier", &vrb}, {"delayTier", &delay}}, nullptr);
}

// The order pan, eq, vrb, delay is the same as the parameter order of setUpgradeTiers, so callers
// that index the array depend on it.
std::array<int, 4> FirebaseManager::getUpgradeTiers() const { return {pan, eq, vrb, delay}; }

plat::Routine FirebaseManager::setPanTierPurchased(int tier) {
  return writeUserValue("panTierPurchased", tier, UserWait::None);
}
plat::Routine FirebaseManager::setEqTierPurchased(int tier) {
  return writeUserValue("eqTierPurchased", tier, UserWait::None);
}
plat::Routine FirebaseManager::setVrbTierPurchased(int tier) {
  return writeUserValue("vrbTierPurchased", tier, UserWait::None);
}
plat::Routine FirebaseManager::setDelayTierPurchased(int tier) {
  // This one's warning has always had two blanks after "register"; log readers match it.
  return writeUserValue("delayTierPurchased", tier, UserWait::None, "Failed to register  task with ");
}

void FirebaseManager::setPurchasedTiers(int panTier, int eqTier, int vrbTier, int delayTier) {
  startRoutine(setPanTierPurchased(panTier));
  startRoutine(setEqTierPurchased(eqTier));
  startRoutine(setVrbTierPurchased(vrbTier));
  startRoutine(setDelayTierPurchased(delayTier));
}

void FirebaseManager::makePanPurchase(int tier) { startRoutine(setPanTierPurchased(tier)); }
void FirebaseManager::makeEQPurchase(int tier) { startRoutine(setEqTierPurchased(tier)); }
void FirebaseManager::makeReverbPurchase(int tier) { startRoutine(setVrbTierPurchased(tier)); }
void FirebaseManager::makeDelayPurchase(int tier) { startRoutine(setDelayTierPurchased(tier)); }

// Not a coroutine itself, so the flag drops at the call and not when the reads begin. It becomes
// true again only when readTiers gets through all four keys without a failed read.
plat::Routine FirebaseManager::updatePurchasedTiers() {
  purchasedTiersLoaded = false;
  return readTiers({{"panTierPurchased", &panTierPurchased},
                    {"eqTierPurchased", &eqTierPurchased},
                    {"vrbTierPurchased", &vrbTierPurchased},
                    {"delayTierPurchased", &delayTierPurchased}},
                   &purchasedTiersLoaded);
}

// These keys, including "reverb" for the vrb tier, are the ones
// LocalAccountManager::SetEffectsUnlocked looks up.
std::map<std::string, int> FirebaseManager::getPurchasedTiers() const {
  return {{"pan", panTierPurchased}, {"eq", eqTierPurchased}, {"reverb", vrbTierPurchased}, {"delay", delayTierPurchased}};
}

// Puts the per-account fields back to their empty state. Raising the generation is what stops
// routines still waiting on a request: they compare it with the one they started under and leave
// without touching the cleared fields. A new per-account field has to be cleared here as well, or
// it carries over to the next account.
void FirebaseManager::resetAccountState() {
  ++accountGeneration_;
  // The identity afterwards is whatever the authentication service holds now: none after
  // a sign-out, the new account at the start of a sign-in completion.
  user = auth ? auth->currentUser() : std::nullopt;
  pan = eq = vrb = delay = 0;
  panTierPurchased = eqTierPurchased = vrbTierPurchased = delayTierPurchased = 0;
  purchasedTiersLoaded = false;
  songPackPurchased.clear();
  purchasedSongPack = emptyPackRoot();
  purchasedSkinPack = emptyPackRoot();
  songPacksRead_ = skinPacksRead_ = false;
  appliedSkin.clear();
  balanceLoaded_ = false;
  unsavedBalance_.reset();
  balanceReads_ = 0;
  progressData.reset();
  proMixProgress.reset();
  currentGameNum = panGameNum = reverbGameNum = delayGameNum = eqGameNum = 0;
  panAccuracy = reverbAccuracy = delayAccuracy = eqAccuracy = 0;
  lowestAccuracy = 0;
  lowestAccuracyEffect.clear();
  introTutorialCompleted = gameTutorialCompleted = mixMakerTutorialCompleted = false;
  upgradePurchaseTutorialCompleted = false;
  panTutComplete = reverbTutComplete = delayTutComplete = eqTut1Complete = eqTut2Complete = false;
  trainingModeTutorialComplete = checkComplete = popUpCheckComplete = false;
}

namespace {
double gameTime() { return plat::Engine::instance().time(); }
}  // namespace

// The counter goes up before the write starts, so a GetCoins read already under way sees the
// change and discards its older figure.
void FirebaseManager::writeBalance(int coins) {
  ++balanceWrites_;
  startRoutine(writeUserValue("quavels", coins, UserWait::None));
}

// Loads the balance into PlayerData::numCoins, with up to kBalanceReadAttempts tries, each limited
// by a timeout. Until one succeeds balanceLoaded_ stays false and UpdateCoins holds its figure
// back, so an unread balance is not overwritten from there.
plat::Routine FirebaseManager::GetCoins() {
  if (!co_await OneFrameWithoutUser(this)) co_return;
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  if (!userNode("quavels")) co_return;
  ++balanceReads_;
  struct Done {
    plat::Ref<FirebaseManager> gw;
    std::uint64_t generation;
    // The destructor lowers the count on every way out of the coroutine. The generation test is
    // needed because resetAccountState already set the count to 0: a late decrement would make it
    // -1 or cancel a read of the new account.
    ~Done() {
      if (FirebaseManager* g = gw.get(); g && g->accountGeneration_ == generation) --g->balanceReads_;
    }
  } done{self, generation};

  for (int attempt = 1; attempt <= kBalanceReadAttempts; ++attempt) {
    auto node = userNode("quavels");
    if (!node) co_return;
    // Noted before the request goes out, so that a write made at any point during the wait shows
    // up as a difference.
    const std::uint64_t writesBefore = balanceWrites_;
    auto task = node->getValueAsync();
    const double deadline = gameTime() + kBalanceReadTimeoutSeconds;
    while (!task.isCompleted() && gameTime() < deadline) co_await plat::nextFrame();
    if (!self || self->accountGeneration_ != generation) co_return;
    // A timed-out or failed task falls through to the pause below and the next try issues a new
    // request; the answered cases return from inside the branch.
    if (!task.isCompleted()) {
      plat::logWarning("[FIREBASE MANAGER] The quavel balance read did not answer within " +
                       std::to_string(static_cast<int>(kBalanceReadTimeoutSeconds)) + " s");
    } else if (task.isFaulted()) {
      logTaskFailure(task.exception());
    } else {
      // A read issued before a balance write reports the balance before it: the write,
      // made from a figure read already, stands.
      if (balanceWrites_ != writesBefore) co_return;
      const auto& snap = task.result();
      int stored = 0;
      if (!snap.exists()) {
        plat::logInfo("[FIREBASE MANAGER] No quavels found.");
      } else if (auto v = parseStoredInt(snap.value())) {
        stored = *v;
        plat::logInfo("[FIREBASE MANAGER] Initializing quavel balance of " + std::to_string(stored));
      } else {
        // Another try reads the same text; keep it for whoever can mend it, and save nothing over it.
        plat::logError("[FIREBASE MANAGER] The stored quavel balance is not a whole number: " +
                       excerpt(valueText(snap.value())) + "; the balance stays not loaded");
        co_return;
      }
      balanceLoaded_ = true;
      // A figure that UpdateCoins held back is added to the stored one: 120 stored and 30 held
      // give 150, which is shown and written. With 0 held the sum equals what is stored, so no
      // write is needed.
      if (unsavedBalance_) {
        const int earned = *unsavedBalance_;
        unsavedBalance_.reset();
        PlayerData::numCoins = stored + earned;
        if (earned != 0) writeBalance(PlayerData::numCoins);
      } else {
        PlayerData::numCoins = stored;
      }
      co_return;
    }
    if (attempt < kBalanceReadAttempts) {
      co_await plat::waitSeconds(kBalanceRetryPauseSeconds);
      if (!self || self->accountGeneration_ != generation) co_return;
    }
  }
  // Another GetCoins may have loaded the balance in the meantime, in which case the warning would
  // be false.
  if (!balanceLoaded_)
    plat::logWarning("[FIREBASE MANAGER] The quavel balance could not be read after " +
                     std::to_string(kBalanceReadAttempts) + " tries; it stays not loaded and is not saved");
}

// The argument is the whole new balance, not a gain. Before the balance has been read it is kept
// in unsavedBalance_ by assignment, so calls with 10 and then 25 leave 25 to be added later.
plat::Routine FirebaseManager::UpdateCoins(int _coins) {
  if (!co_await OneFrameWithoutUser(this)) co_return;
  if (!userNode("quavels")) co_return;
  if (!balanceLoaded_) {
    unsavedBalance_ = _coins;
    plat::logWarning("[FIREBASE MANAGER] The quavel balance has not been read yet; " + std::to_string(_coins) +
                     " is saved on top of the stored balance once it is");
    // A read already running will pick up the held figure when it finishes, so another is started
    // only when there is none.
    if (balanceReads_ == 0) startRoutine(GetCoins());
    co_return;
  }
  // Counted as in writeBalance, but the write is awaited here, so whoever waits on this routine
  // also waits for the store to answer.
  ++balanceWrites_;
  auto task = userNode("quavels")->setValueAsync(_coins);
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) logTaskFailure(task.exception());
}

// Adds to the stored balance rather than to PlayerData::numCoins, which it leaves alone. An absent
// balance counts as 0, while an unreadable one ends the routine with nothing written over it.
plat::Routine FirebaseManager::AddCoins(int _coins) {
  if (!co_await OneFrameWithoutUser(this)) co_return;
  auto node = userNode("quavels");
  if (!node) co_return;
  auto snap = co_await NodeRead(this, node->getValueAsync());
  if (!snap) co_return;
  int stored = 0;
  if (!snap->exists()) {
    plat::logInfo("User has no coins, initializing balance now");
  } else if (auto v = parseStoredInt(snap->value())) {
    stored = *v;
  } else {
    plat::logError("[FIREBASE MANAGER] The stored quavel balance is not a whole number: " +
                   excerpt(valueText(snap->value())));
    co_return;
  }
  // The sum is made from a figure just read, so it may be written whatever the balance's state.
  writeBalance(stored + _coins);
}
