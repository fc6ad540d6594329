/*
 * Moves the player's training record forward, stores it and raises effect tiers. A won level or
 * test first has its indexes checked against both the record and the configuration, then sets
 * flags in the shared static record, and save() sends the result to the guest file or the database
 * by the account rank of that moment. UnlockEffects() is a separate step that does nothing until
 * the module is completed, so it belongs after the level has been counted. The database routines
 * wait across frames and stop if the account has changed meanwhile.
 */
#include "frame/progress_data.h"

#include <algorithm>

#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/state.h"
#include "platform/log.h"
#include "platform/record.h"
#include "platform/resources.h"

namespace {
const char* trueFalse(bool b) { return b ? "True" : "False"; }

std::string progressJson(const TrainingProgressData& p) { return plat::record::toJson(p).dump(); }

bool isMember() { return PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK; }

// Returns a pointer into the record itself, so a write through it changes the guest's tier.
// UnlockEffectsLocal() dereferences it unchecked, so each name in kUnlockableEffects needs a case
// here.
int* guestTier(LocalAccountData& d, const std::string& effect) {
  if (effect == "pan") return &d.panTierUnlocked;
  if (effect == "reverb") return &d.reverbTierUnlocked;
  if (effect == "delay") return &d.delayTierUnlocked;
  if (effect == "eq") return &d.eqTierUnlocked;
  return nullptr;
}
}  // namespace

// The latest component to wake takes over as instance. Waking also rereads the configuration and
// drops pending unlock marks, while the static progress is left alone.
void ProgressData::awake() {
  instance = this;
  plat::GameObject::dontDestroyOnLoad(&gameObject());
  readConfigFromXML();
  clearNewlyUnlocked();
}

ProgressData& ProgressData::ensureInstance() {
  if (ProgressData* p = instance.get(); p && !p->destroyed()) return *p;
  return plat::GameObject::create("ProgressData")->addComponent<ProgressData>();
}

void ProgressData::clearNewlyUnlocked() {
  newlyUnlockedEffects.clear();
  // Gives each effect an entry with a slot for tiers 1 to 4; the setters below ignore names that
  // have no entry.
  for (const auto& e : kUnlockableEffects) newlyUnlockedEffects[e] = {false, false, false, false};
}

void ProgressData::resetAccountState() {
  trainingProgress = TrainingProgressData{};
  // Marks that were never set up stay absent; awake() creates them. The configuration is kept,
  // since it does not depend on the account.
  if (!newlyUnlockedEffects.empty()) clearNewlyUnlocked();
}

void ProgressData::resetForTests() {
  trainingProgress = TrainingProgressData{};
  trainingConfig = TrainingConfigData{};
  newlyUnlockedEffects.clear();
  instance.reset();
}

void ProgressData::readConfigFromXML() {
  const std::string& name = GameConstants::PATH_TO_TRAINING_CONFIG;
  auto text = plat::Resources::loadText(name);
  if (!text) {
    plat::logError("[PROGRESS DATA] The training configuration \"" + name + "\" is missing; the curriculum is unchanged");
    return;
  }
  // Parsed into a local first, so a failed read or a misfit shape cannot leave the configuration
  // in use half replaced.
  TrainingConfigData parsed;
  std::string error;
  if (!plat::record::fromXml(*text, "TrainingConfigData", parsed, &error)) {
    plat::logError("[PROGRESS DATA] The training configuration cannot be read (" + error +
                   "); the curriculum is unchanged");
    return;
  }
  if (std::string why = parsed.shapeError(); !why.empty()) {
    plat::logError("[PROGRESS DATA] The training configuration does not fit the curriculum (" + why +
                   "); the curriculum is unchanged");
    return;
  }
  trainingConfig = std::move(parsed);
}

// Call this before indexing tiers or modules: the callers use t and m unchecked once it returns
// true.
bool ProgressData::locate(int t, int m, const char* operation) {
  const bool inProgress = t >= 0 && static_cast<std::size_t>(t) < trainingProgress.tiers.size() && m >= 0 &&
                          static_cast<std::size_t>(m) < trainingProgress.tiers[t].modules.size();
  bool inConfig = t >= 0 && static_cast<std::size_t>(t) < trainingConfig.tiers.size() && m >= 0 &&
                  static_cast<std::size_t>(m) < trainingConfig.tiers[t].modules.size();
  // The rank index comes from the progress record but is also used on the configuration, so the
  // configuration needs at least as many ranks. With 3 ranks in the record and 2 configured, the
  // call is refused.
  if (inProgress && inConfig)
    inConfig = trainingConfig.tiers[t].modules[m].ranks.size() >= trainingProgress.tiers[t].modules[m].ranks.size();
  if (inProgress && inConfig) return true;
  plat::logError(std::string("[PROGRESS DATA] ") + operation + ": tier " + std::to_string(t) + ", module " +
                 std::to_string(m) + " lies outside the " + (inProgress ? "training configuration" : "progress record") +
                 "; nothing changed");
  return false;
}

void ProgressData::save() {
  if (isMember())
    setProgressToDB(trainingProgress);
  else
    setProgressToLocal(trainingProgress);
}

// Counts one win in the first unfinished rank, using the number of completed ranks and levels as
// the next index. The caller names only the module, never the level.
void ProgressData::IncrementCompletedLevels(int t, int m) {
  if (!locate(t, m, "IncrementCompletedLevels")) return;
  TierData& tier = trainingProgress.tiers[t];
  ModuleData& mod = tier.modules[m];
  const TierConfigData& tierCfg = trainingConfig.tiers[t];
  const ModuleConfigData& cfg = tierCfg.modules[m];
  // Uses |= rather than ||, so each setter runs even when an earlier one already reported a
  // change. The module comes before the tier, whose threshold is a number of modules.
  auto setters = [&] {
    bool changed = mod.setCompleted(cfg.numRanksForCompletion);
    changed |= mod.setMastered(cfg.numRanksForMastery);
    changed |= tier.setCompleted(tierCfg.numModulesForCompletion);
    return changed;
  };

  const int r = mod.ranksCompleted();
  if (r >= static_cast<int>(mod.ranks.size())) {
    // Every rank is done, perhaps only since the last won level filled its rank: the
    // completion flags must still be able to rise.
    if (setters()) save();
    return;
  }
  RanksData& rank = mod.ranks[r];
  // The count before this win, which is also the index of the level to mark. It is not refreshed,
  // so the later comparison with MODULES_COMPLETION_RATE uses the old count.
  const int i = rank.levelsCompleted();
  plat::logInfo("The level counted is " + std::to_string(i));
  plat::logInfo(progressJson(trainingProgress));
  if (i < static_cast<int>(rank.levels.size())) rank.levels[i] = true;
  // Counts again after the mark: with 2 levels done and a threshold of 3, levels[2] is set, the
  // count becomes 3 and the rank completes.
  if (rank.levelsCompleted() >= cfg.ranks[r].numLevelsForCompletion) rank.completed = true;
  setters();
  plat::logInfo(std::string("The value locally is ") + trueFalse(rank.levels.size() > 1 && rank.levels[1]));
  // Once this many levels were done before the win, the rest of the rank is filled and the rank
  // completed, whatever its own threshold.
  if (i >= AppUtility::MODULES_COMPLETION_RATE) {
    for (std::size_t l = static_cast<std::size_t>(std::max(i, 0)); l < rank.levels.size(); ++l) rank.levels[l] = true;
    rank.completed = true;
  }
  save();
}

void ProgressData::IncrementCompletedTests(int t) {
  if (t < 0 || static_cast<std::size_t>(t) >= trainingProgress.tiers.size() ||
      static_cast<std::size_t>(t) >= trainingConfig.tiers.size()) {
    plat::logError("[PROGRESS DATA] IncrementCompletedTests: tier " + std::to_string(t) +
                   " lies outside the progress record or the training configuration; nothing changed");
    return;
  }
  // Needs only the tier index, so locate() is not used. The test flag is set before setCompleted()
  // judges the tier.
  TierData& tier = trainingProgress.tiers[t];
  tier.testCompleted = true;
  tier.setCompleted(trainingConfig.tiers[t].numModulesForCompletion);
  save();
}

void ProgressData::SetEffectAsNewlyUnlocked(const std::string& effectName, int tier) {
  plat::logInfo("Setting " + effectName + " at tier " + std::to_string(tier) + " to newly unlocked");
  auto it = newlyUnlockedEffects.find(effectName);
  // Unknown effects and tiers outside 1 to 4 are ignored; tier 3 is kept in slot 2.
  if (it == newlyUnlockedEffects.end() || tier < 1 || tier > 4) return;
  it->second[static_cast<std::size_t>(tier - 1)] = true;
}

void ProgressData::UnsetEffectAsNewlyUnlocked(const std::string& effectName, int tier) {
  auto it = newlyUnlockedEffects.find(effectName);
  if (it == newlyUnlockedEffects.end() || tier < 1 || tier > 4) return;
  it->second[static_cast<std::size_t>(tier - 1)] = false;
}

namespace {
// The effects the module unlocks and the tier they reach, or none.
const std::vector<std::string>* unlockList(int t, int m, int* reached) {
  // The list is taken from the same module position one tier further on: completing module 1 of
  // tier 0 yields the effects of tiers[1].modules[1] and a reached tier of 1. The last tier
  // therefore unlocks nothing. The caller must have checked that t and m are not negative.
  const auto& cfg = ProgressData::trainingConfig;
  const std::size_t next = static_cast<std::size_t>(t) + 1;
  if (next >= cfg.tiers.size() || static_cast<std::size_t>(m) >= cfg.tiers[next].modules.size()) return nullptr;
  *reached = t + 1;
  return &cfg.tiers[next].modules[m].effects;
}
bool lists(const std::vector<std::string>& l, const std::string& e) { return std::find(l.begin(), l.end(), e) != l.end(); }
}  // namespace

// For a guest the tiers are raised before this returns; for a member the work goes on in a routine
// over later frames.
void ProgressData::UnlockEffects(int t, int m) {
  if (!locate(t, m, "UnlockEffects")) return;
  if (!trainingProgress.tiers[t].modules[m].completed) return;
  if (isMember())
    startRoutine(UnlockEffectsDB(t, m));
  else
    UnlockEffectsLocal(t, m);
}

void ProgressData::UnlockEffectsLocal(int t, int m) {
  int n = 0;
  const auto* list = unlockList(t, m, &n);
  if (!list) return;
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  if (!lam) {
    plat::logError("[PROGRESS DATA] No guest account to unlock effects in");
    return;
  }
  std::map<std::string, int> tiers;
  for (const auto& e : kUnlockableEffects) {
    // A reference into the guest record, so the assignment below changes it directly. Tiers only
    // rise: with tier 3 owned and tier 2 reached, nothing changes and no mark is set.
    int& owned = *guestTier(lam->localAccountData, e);
    if (lists(*list, e) && owned < n) {
      owned = n;
      SetEffectAsNewlyUnlocked(e, n);
    }
    // Collected for all four effects, raised or not, so the call below receives the full set.
    tiers[e] = owned;
  }
  lam->SetEffectsUnlocked(tiers);
}

plat::Routine ProgressData::UnlockEffectsDB(int t, int m) {
  int n = 0;
  const auto* listPtr = unlockList(t, m, &n);
  if (!listPtr) co_return;
  // Copied because the routine waits below, and a configuration read in the meantime would replace
  // the vector the pointer refers to.
  const std::vector<std::string> list = *listPtr;
  plat::Ref<FirebaseManager> gwRef = FirebaseManager::instance;
  FirebaseManager* gw = gwRef.get();
  if (!gw) co_return;
  const auto generation = gw->accountGeneration();
  auto reload = startRoutine(gw->updatePurchasedTiers());
  while (reload.running()) co_await plat::nextFrame();
  // Fetched again after the wait, as the manager may be gone. A different generation means another
  // account, which must not receive these unlocks.
  gw = gwRef.get();
  if (!gw || gw->accountGeneration() != generation) co_return;
  if (!gw->purchasedTiersLoaded) {
    // Without the stored tiers a write could lower one: leave them for the next unlock.
    plat::logWarning("[PROGRESS DATA] The owned effect tiers could not be read; no tier was unlocked now");
    co_return;
  }
  const auto owned = gw->getPurchasedTiers();
  for (const auto& e : kUnlockableEffects) {
    if (!lists(list, e) || owned.at(e) >= n) continue;
    SetEffectAsNewlyUnlocked(e, n);
    // Only the tiers that rose are written: the others stay as stored.
    if (e == "pan") {
      gw->makePanPurchase(n);
    } else if (e == "reverb") {
      plat::logInfo("unlocking reverb tier " + std::to_string(n));
      gw->makeReverbPurchase(n);
    } else if (e == "delay") {
      gw->makeDelayPurchase(n);
    } else {
      // Handles "eq" as the one name left. A fifth entry in kUnlockableEffects would also end up
      // here unless it gets its own branch.
      gw->makeEQPurchase(n);
    }
  }
}

void ProgressData::readProgressFromLocal() {
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  if (!lam) {
    plat::logError("[PROGRESS DATA] No guest account to read the progress from");
    return;
  }
  const TrainingProgressData& guest = lam->localAccountData.trainingProgress;
  // A record of another shape is refused before the copy, because the progress in use is later
  // indexed by tier, module and rank.
  if (std::string why = guest.shapeError(); !why.empty()) {
    plat::logError("[PROGRESS DATA] The guest's training progress has another shape (" + why +
                   "); the progress in use is unchanged");
    return;
  }
  trainingProgress = guest;
}

plat::Routine ProgressData::readProgressFromDB() {
  plat::Ref<FirebaseManager> gwRef = FirebaseManager::instance;
  if (!gwRef) co_return;
  const auto generation = gwRef->accountGeneration();
  auto reload = startRoutine(gwRef->reloadProgressData());
  while (reload.running()) co_await plat::nextFrame();
  FirebaseManager* gw = gwRef.get();
  if (!gw || gw->accountGeneration() != generation) co_return;
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  // With KeepLocalData set, the guest's progress wins over what was just reloaded. If neither
  // source applies, the progress in use stays as it was.
  if (lam && lam->KeepLocalData)
    trainingProgress = lam->localAccountData.trainingProgress;
  else if (gw->progressData)
    trainingProgress = *gw->progressData;
  plat::logInfo("USER DATA" + progressJson(trainingProgress));
  if (lam) lam->trainingProgressData = trainingProgress;
}

void ProgressData::setProgressToLocal(const TrainingProgressData& record) {
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  if (!lam) {
    plat::logError("[PROGRESS DATA] No guest account to save the progress in");
    return;
  }
  lam->localAccountData.trainingProgress = record;
  // The file holds the whole guest record, so this also stores other changes that were so far only
  // in memory.
  lam->WriteLocalAccountDataXML();
}

void ProgressData::setProgressToDB(const TrainingProgressData& record) {
  plat::logInfo("setting progress to the DB");
  // Starts the write without waiting for it, so returning from here does not mean the record is
  // stored.
  if (FirebaseManager* gw = FirebaseManager::instance.get()) startRoutine(gw->setProgressData(record));
}
