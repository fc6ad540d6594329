/*
 * Holds the current player's stage counts for three engineers and keeps them in step with the
 * account in use. Each frame update() compares account rank and generation with those of the last
 * sync, and on a difference sync() loads from the guest record or starts a database routine. Until
 * a load succeeds hasRecord_ stays false and changes are refused, so fresh default counts cannot
 * overwrite stored ones. SaveProMixProgress() and LoadProMixProgress() form a separate path to one
 * shared database entry.
 */
#include "frame/promix_progression.h"

#include <algorithm>
#include <cstdlib>

#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/state.h"
#include "platform/log.h"
#include "platform/record.h"
#include "platform/services/services.h"

namespace {
bool isMember() { return PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK; }
// Without a manager the generation reads as 0, so a manager that appears later with another number
// triggers a new sync.
std::uint64_t currentGeneration() {
  FirebaseManager* gw = FirebaseManager::instance.get();
  return gw ? gw->accountGeneration() : 0;
}
// Returns a pointer into p for engineers 0 to 2 and null for other indexes, which the callers test
// before use.
int* countOf(ProMixProgress& p, int engineer) {
  switch (engineer) {
    case 0: return &p.torvekStagesComplete;
    case 1: return &p.pellacioStagesComplete;
    case 2: return &p.dovraneStagesComplete;
    default: return nullptr;
  }
}
void clampLogged(ProMixProgress& p, const char* from) {
  if (std::string changed = p.clampCounts(); !changed.empty())
    plat::logWarning(std::string("[PRO MIX PROGRESSION] ") + from + " holds stage counts outside 0..6 (" + changed +
                     "); they read as the nearest of 0 and 6");
}
}  // namespace

// The first live component stays the instance and a later one destroys its own object. The
// duplicate_ flag keeps update() from syncing if it still runs on that object.
void PlayerProMixProgression::awake() {
  if (PlayerProMixProgression* first = instance.get(); first && first != this && !first->destroyed()) {
    duplicate_ = true;
    plat::GameObject::destroy(&gameObject());
    return;
  }
  instance = this;
  plat::GameObject::dontDestroyOnLoad(&gameObject());
  if (FirebaseManager* gw = FirebaseManager::instance.get()) DB_URL = gw->DB_URL;
  if (DB_URL.empty()) {
    // Used only when the manager supplied no address; a variable that is set but empty counts as
    // unset.
    const char* v = std::getenv("VELMORA_DB_URL");
    DB_URL = v && *v ? v : "embedded://velmora";
  }
  // Without installed services databaseReference stays unset, and the shared save and load
  // routines end at once.
  if (plat::services::Services::isInstalled()) {
    databaseReference = plat::services::Services::database().rootReference();
    firebaseDatabase = true;
  }
}

PlayerProMixProgression& PlayerProMixProgression::ensureInstance() {
  if (PlayerProMixProgression* p = instance.get(); p && !p->destroyed()) return *p;
  return plat::GameObject::create("PlayerProMixProgression")->addComponent<PlayerProMixProgression>();
}

void PlayerProMixProgression::resetAccountState() {
  PlayerProMixProgression* p = instance.get();
  if (!p) return;
  p->proMixProgress = ProMixProgress{};
  p->engineerStagesComplete = 0;
  p->hasRecord_ = false;
  // Makes the next update() load again, even if rank and generation are the same.
  p->synced_ = false;
}

void PlayerProMixProgression::update() {
  if (duplicate_) return;
  // The first frame, and again whenever the account in use changed since the last sync.
  if (!synced_ || syncedRank_ != PlayerData::accountTypeRank || syncedGeneration_ != currentGeneration()) sync();
}

void PlayerProMixProgression::sync() {
  // Noted before the load finishes, or update() would restart it every frame. It also means
  // update() does not retry a failed load for the same account.
  synced_ = true;
  syncedRank_ = PlayerData::accountTypeRank;
  syncedGeneration_ = currentGeneration();
  hasRecord_ = false;
  // Ends a load still waiting for the previous account before a new one begins.
  stopAllRoutines();
  if (!isMember()) {
    syncWithLocal();
    plat::logInfo("synced with local");
  } else {
    startRoutine(syncWithDB());
    plat::logInfo("synced with DB");
  }
}

void PlayerProMixProgression::syncWithLocal() {
  localAccountManager = LocalAccountManager::instance;
  LocalAccountManager* lam = localAccountManager.get();
  if (!lam) return;
  proMixProgress = lam->localAccountData.proMixProgress;
  clampLogged(proMixProgress, "The guest record");
  hasRecord_ = true;
}

plat::Routine PlayerProMixProgression::syncWithDB() {
  plat::Ref<FirebaseManager> gwRef = FirebaseManager::instance;
  if (!gwRef) co_return;
  const auto generation = gwRef->accountGeneration();
  auto reload = startRoutine(gwRef->reloadProMixProgressData());
  while (reload.running()) co_await plat::nextFrame();
  FirebaseManager* gw = gwRef.get();
  // Each early exit leaves hasRecord_ false, so the counts cannot be changed or saved without a
  // loaded record.
  if (!gw || gw->accountGeneration() != generation) co_return;
  if (!gw->proMixProgress) co_return;
  proMixProgress = *gw->proMixProgress;
  hasRecord_ = true;
}

// Copies the count at this moment; a later UpdateProMixProgress() does not refresh
// engineerStagesComplete. An unknown engineer leaves the previous value.
void PlayerProMixProgression::SelectedEngineerProgression(int engineer) {
  if (!hasRecord_) return;
  if (int* count = countOf(proMixProgress, engineer)) engineerStagesComplete = *count;
}

void PlayerProMixProgression::ProgressSelectedEngineerByOne() {
  // Only engineer 0 advances through this method; any other selection is ignored.
  if (selectedEngineerIndex != 0 || !hasRecord_) return;
  TorvekProgressByOne();
  plat::logInfo("increasing torvek stages by one");
}

void PlayerProMixProgression::TorvekProgressByOne() {
  // At kMaxStages the count stays put, though the record is still saved.
  UpdateProMixProgress(0, std::min(proMixProgress.torvekStagesComplete + 1, ProMixProgress::kMaxStages));
}

// Takes the new absolute count, not a step: -1 is stored as 0, and anything above kMaxStages as
// kMaxStages. The whole record is then saved to the side the account uses.
void PlayerProMixProgression::UpdateProMixProgress(int engineer, int progress) {
  if (!hasRecord_) return;
  if (int* count = countOf(proMixProgress, engineer)) *count = std::clamp(progress, 0, ProMixProgress::kMaxStages);
  if (isMember())
    setProMixProgressToDB(proMixProgress);
  else
    setProMixProgressToLocal(proMixProgress);
}

void PlayerProMixProgression::setProMixProgressToLocal(const ProMixProgress& record) {
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  if (!lam) {
    plat::logError("[PRO MIX PROGRESSION] No guest account to save the pro-mix progress in");
    return;
  }
  lam->localAccountData.proMixProgress = record;
  lam->WriteLocalAccountDataXML();
}

void PlayerProMixProgression::setProMixProgressToDB(const ProMixProgress& record) {
  plat::logInfo("setting progress to the DB");
  if (FirebaseManager* gw = FirebaseManager::instance.get()) startRoutine(gw->setProMixProgressData(record));
}

plat::Routine PlayerProMixProgression::SaveProMixProgress() {
  if (!databaseReference) co_return;
  // The text is fixed before the wait, so counts that change during the upload are not part of it.
  const std::string json = plat::record::toJson(proMixProgress).dump();
  plat::logInfo(json);
  auto task = databaseReference->child("ProMixProgress").setRawJsonValueAsync(json);
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) plat::logWarning("Failed to register task with " + task.exception());
  plat::logInfo("Done Uploading=");
  co_await plat::nextFrame();
}

plat::Routine PlayerProMixProgression::LoadProMixProgress() {
  if (!databaseReference) co_return;
  auto task = databaseReference->child("ProMixProgress").getValueAsync();
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) {
    plat::logWarning("Failed to register task with " + task.exception());
    co_return;
  }
  auto raw = task.result().getRawJsonValue();
  plat::logInfo("Data Loaded" + raw.value_or(std::string()));
  co_await plat::waitSeconds(1.0);
  // An entry without a value ends here and leaves the counts unchanged.
  if (!raw) co_return;
  // Read into a local record, so unreadable text leaves the counts in use untouched.
  ProMixProgress rec;
  std::string error;
  if (!plat::record::fromJsonText(*raw, rec, &error)) {
    plat::logError("[PRO MIX PROGRESSION] The shared pro-mix progress is not readable (" + error + ")");
    co_return;
  }
  clampLogged(rec, "The shared pro-mix progress");
  proMixProgress = rec;
  // These separate fields mirror the loaded record; UpdateProMixProgress() changes only
  // proMixProgress.
  torvekStagesComplete = rec.torvekStagesComplete;
  pellacioStagesComplete = rec.pellacioStagesComplete;
  dovraneStagesComplete = rec.dovraneStagesComplete;
}
