/*
 * Forwards menu and results actions to the FirebaseManager instance, the ProgressData model and
 * the platform services. Without a running gateway the calls fall back differently: the reloads do
 * nothing, the balance save logs an error, the effect name comes back empty and sign-out goes to
 * the auth service directly. The reload and save routines run on the caller's component, not on
 * the gateway.
 */
#include "modes/backend.h"

#include "console/promix_stems.h"
#include "frame/account_state.h"
#include "frame/firebase_manager.h"
#include "frame/progress_data.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/services/services.h"

namespace menus_backend {

void startMemberProgressReloads(plat::Component& owner) {
  FirebaseManager* gw = FirebaseManager::instance.get();
  if (!gw) return;
  owner.startRoutine(gw->reloadProgressData());
  // Started right after the first routine without waiting for it, so the two reloads may overlap.
  owner.startRoutine(gw->reloadProMixProgressData());
}

void saveMemberBalance(plat::Component& owner, int balance) {
  if (!FirebaseManager::instance) {
    plat::logError("Firebase manager not started: no backend gateway is running");
    return;
  }
  owner.startRoutine(FirebaseManager::instance->UpdateCoins(balance));
}

void incrementCompletedLevels(int tier, int module) { ProgressData::ensureInstance().IncrementCompletedLevels(tier, module); }
void unlockEffects(int tier, int module) { ProgressData::ensureInstance().UnlockEffects(tier, module); }
void incrementCompletedTests(int tier) { ProgressData::ensureInstance().IncrementCompletedTests(tier); }
std::string lowestAccuracyEffect() {
  FirebaseManager* gw = FirebaseManager::instance.get();
  return gw ? gw->lowestAccuracyEffect : std::string();
}
void cleanUpProMixSongData() {
  if (auto* holder = plat::findObjectOfType<SongStemDataProMix>(true)) holder->CleanupSongData();
}

void signOut() {
  // The gateway's sign-out also clears everything of the account in memory.
  if (FirebaseManager* gw = FirebaseManager::instance.get()) {
    gw->SignOut();
    return;
  }
  if (!plat::services::Services::isInstalled()) return;
  plat::services::Services::auth().signOut();
  // Nothing of the member outlives the sign-out.
  AccountState::reset();
  // Requested only after the account state is reset, so the start screen does not come up with the
  // previous member's data.
  plat::SceneManager::loadSceneAsync("StartScreen");
  // Success is logged only if the auth service no longer reports a user.
  if (!plat::services::Services::auth().currentUser()) plat::logInfo("Successfully signed out");
}

void track(const std::string& event) {
  if (!plat::services::Services::isInstalled()) return;
  // A standard exception from tracking ends as a warning here, so it cannot interrupt the menu
  // action that sent the event.
  try {
    plat::services::Services::trackedAnalytics().trackEvent(event);
  } catch (const std::exception& e) {
    plat::logWarning("The event \"" + event + "\" could not be tracked: " + e.what());
  }
}

}  // namespace menus_backend
