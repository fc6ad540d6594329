#include "modes/backend.h"

#include "console/promix_stems.h"
#include "frame/firebase_manager.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/services/services.h"

namespace menus_backend {

void startMemberProgressReloads(plat::Component& owner) {
  FirebaseManager* gw = FirebaseManager::instance.get();
  if (!gw) return;
  owner.startRoutine(gw->reloadProgressData());
  owner.startRoutine(gw->reloadProMixProgressData());
}

void saveMemberBalance(plat::Component& owner, int balance) {
  if (!FirebaseManager::instance) {
    plat::logError("Firebase manager not started: no backend gateway is running");
    return;
  }
  owner.startRoutine(FirebaseManager::instance->UpdateCoins(balance));
}

// Until the progression model exists, a won training game records nothing.
void incrementCompletedLevels(int, int) { plat::logWarning("[RESULTS PAGE] Training progress cannot be recorded yet"); }
void unlockEffects(int, int) {}
void incrementCompletedTests(int) { plat::logWarning("[RESULTS PAGE] Training progress cannot be recorded yet"); }
std::string lowestAccuracyEffect() {
  FirebaseManager* gw = FirebaseManager::instance.get();
  return gw ? gw->lowestAccuracyEffect : std::string();
}
void cleanUpProMixSongData() {
  if (auto* holder = plat::findObjectOfType<SongStemDataProMix>(true)) holder->CleanupSongData();
}

void signOut() {
  if (!plat::services::Services::isInstalled()) return;
  plat::services::Services::auth().signOut();
  if (FirebaseManager* gw = FirebaseManager::instance.get()) gw->user.reset();
  plat::SceneManager::loadSceneAsync("StartScreen");
  if (!plat::services::Services::auth().currentUser()) plat::logInfo("Successfully signed out");
}

void track(const std::string& event) {
  if (!plat::services::Services::isInstalled()) return;
  try {
    plat::services::Services::trackedAnalytics().trackEvent(event);
  } catch (const std::exception& e) {
    plat::logWarning("The event \"" + event + "\" could not be tracked: " + e.what());
  }
}

}  // namespace menus_backend
