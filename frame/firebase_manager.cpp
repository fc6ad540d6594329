/*
 * Brings the game from start-up to its first screen and sets up the account state that the
 * gateway's record operations rely on. awake settles the single instance and the settings; start
 * then runs the dependency check and copies built-in content. The check's answer and a time-out
 * compete, and routed_ lets just one of them route. Routing picks member, guest or no account,
 * sets the rank and loads the menu or start screen. InitFirebase must come before routing, because
 * a signed-in user is found only through auth, and userNode gives nothing without dBreference.
 */
#include "frame/firebase_manager.h"

#include <cstdlib>
#include <filesystem>

#include "frame/analytics.h"
#include "frame/local_account.h"
#include "frame/scene_loader.h"
#include "frame/state.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/services/services.h"

namespace fs = std::filesystem;
using plat::services::DataSnapshot;
using plat::services::DependencyStatus;
using plat::services::Services;

namespace {

// An empty variable counts as unset here, unlike the web client id in awake, where an empty value
// is kept.
std::string settingOr(const char* env, std::string fallback) {
  const char* v = std::getenv(env);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

void FirebaseManager::awake() {
  plat::Engine::instance().setTargetFrameRate(120);
  if (!instance) {
    instance = this;
  } else {
    plat::logInfo("FirebaseManager instance already exists, destroying object ");
    // Destroying the object does not end this function, so the flag is what makes start return
    // early on the duplicate.
    duplicate_ = true;
    plat::GameObject::destroy(&gameObject());
    // The surviving gateway has already chosen a screen and will not route again by itself, so it
    // is sent there anew. If it has not routed yet, its pending check or time-out does that.
    if (instance->hasRouted()) instance->ReturnFromSplash();
  }
  localAccountManager = LocalAccountManager::instance;
  if (Services::isInstalled()) {
    Services::trackedAnalytics().trackEvent("Game Opened");
    if (DB_URL.empty()) DB_URL = settingOr("VELMORA_DB_URL", "embedded://velmora");
    databaseReference = Services::database().rootReference();
    firebaseDatabase = true;
  } else {
    plat::logError("[FIREBASE MANAGER] No backend services are installed");
  }
  if (!webClientId) {
    // A setting that is present wins even when empty: that is how Google sign-in is switched off.
    const char* id = std::getenv("VELMORA_GOOGLE_WEB_CLIENT_ID");
    webClientId = id ? std::string(id) : kEmbeddedWebClientId;
  }
  // Routing loads other scenes, and the gateway with its routines has to outlast them.
  plat::GameObject::dontDestroyOnLoad(&gameObject());
}

void FirebaseManager::start() {
  if (duplicate_) return;
  if (firebaseActive) {
    // The configuration is filled in before the check starts, since the check can lead on to
    // routing.
    configuration.RequestEmail = true;
    configuration.RequestIdToken = true;
    configuration.UseGameSignIn = false;
    configuration.WebClientId = webClientId.value_or(std::string());
    CheckFirebaseDependencies();
  }
  copyBuiltInContent();
  // The pack catalogues ("SongPackInfo", "SkinPackInfo") are loaded by the catalogue
  // reader once it exists; nothing else waits for them at start-up.
}

// Runs at each start and overwrites earlier copies. The error_code overloads keep file errors from
// throwing, so a problem with one bundle does not stop the next.
void FirebaseManager::copyBuiltInContent() {
  const fs::path assets = plat::Device::streamingAssetsPath();
  const fs::path data = plat::Device::persistentDataPath();
  struct Copy {
    fs::path from, folder, to;
  };
  const Copy copies[] = {
      {assets / "Android" / "torvek", data / "ProMixMode" / "Torvek", data / "ProMixMode" / "Torvek" / "torvek"},
      {assets / "Android" / "ostrel", data / "SongPacks" / "Ostrel" / "Android",
       data / "SongPacks" / "Ostrel" / "Android" / "ostrel"},
  };
  for (const auto& c : copies) {
    std::error_code ec;
    fs::create_directories(c.folder, ec);
    if (!fs::is_regular_file(c.from, ec)) {
      plat::logError("[FIREBASE MANAGER] Built-in content missing, not copied: " + c.from.string());
      continue;
    }
    // Copy to a temporary name, then rename, so a half-copied bundle never replaces a good one.
    fs::path tmp = c.to;
    // The temporary file sits beside its target, for example torvek.copying next to torvek, so the
    // rename stays within one file system and replaces the old file in one step.
    tmp += ".copying";
    fs::copy_file(c.from, tmp, fs::copy_options::overwrite_existing, ec);
    // Skipped after a failed copy, which leaves ec set for the report below.
    if (!ec) fs::rename(tmp, c.to, ec);
    if (ec) {
      plat::logError("[FIREBASE MANAGER] Could not copy " + c.from.string() + ": " + ec.message());
      // The message is built before this call because remove overwrites ec. It clears away a
      // partial copy.
      fs::remove(tmp, ec);
    }
  }
}

void FirebaseManager::CheckFirebaseDependencies() {
  if (!Services::isInstalled()) {
    plat::logError("Could not resolve all Firebase dependencies: no backend services are installed");
    return;
  }
  // Shared by both continuations. The first writes it on a worker thread and the second reads it
  // only after the first has ended, so no lock is needed.
  auto result = std::make_shared<CheckResult>();
  plat::Ref<FirebaseManager> self(this);
  Services::auth()
      .checkAndFixDependenciesAsync()
      .continueWith([result](plat::Task<DependencyStatus> t) {
        // Worker thread: record the status and whether the handles may open; nothing else.
        result->status = t.isCompletedSuccessfully() ? t.result() : DependencyStatus::UnavailableOther;
        if (result->status == DependencyStatus::Available) {
          result->opened = true;
        } else {
          plat::logError("Could not resolve all Firebase dependencies: " +
                         std::string(plat::services::dependencyStatusName(result->status)));
        }
      })
      .continueWithOnMainThread([self, result](plat::Task<void>) {
        // The Ref is resolved on the main thread; it is null if the gateway was destroyed while
        // the check ran.
        FirebaseManager* gw = self.get();
        if (!gw) return;
        if (gw->routed_) {
          // Too late to route: the player has moved on. Open the handles anyway so the
          // sign-in screens can reach the backend.
          plat::logWarning("[FIREBASE MANAGER] The backend dependency check answered after the time-out");
          gw->dependencyStatus = result->status;
          if (result->opened) gw->InitFirebase();
          return;
        }
        gw->dependencyStatus = result->status;
        // Opens the handles first, because routeAfterCheck looks for a signed-in user through
        // auth. If the check failed, auth stays unset and the guest path is taken.
        if (result->opened) gw->InitFirebase();
        gw->routeAfterCheck();
      });
  startRoutine(routeWhenTheCheckTimesOut());
}

plat::Routine FirebaseManager::routeWhenTheCheckTimesOut() {
  co_await plat::waitSeconds(kStartupTimeoutSeconds);
  // The check answered first and has already routed; going on would load a second screen.
  if (routed_) co_return;
  plat::logWarning("[FIREBASE MANAGER] The backend dependency check did not answer within " +
                   std::to_string(static_cast<int>(kStartupTimeoutSeconds)) +
                   " s; going on as if it had failed");
  dependencyStatus = DependencyStatus::UnavailableOther;
  // InitFirebase has not run for this check, so with auth unset even a signed-in member is routed
  // by the guest account.
  routeAfterCheck();
}

void FirebaseManager::InitFirebase() {
  auth = &Services::auth();
  dBreference = Services::database().rootReference();
  mainDB = Services::database().rootReference();
}

// Goes by the rank already in memory, without reading an account again: guest rank or above leads
// to the menu.
void FirebaseManager::ReturnFromSplash() {
  if (PlayerData::accountTypeRank >= GameConstants::GUEST_ACCOUNT_RANK)
    startRoutine(GoToMenuScreen());
  else
    startRoutine(GoToStartScreen());
}

void FirebaseManager::routeAfterCheck() {
  // Set before anything else, so whichever of the check and the time-out comes second sees that
  // routing is done.
  routed_ = true;
  std::optional<plat::services::User> signedIn;
  if (auth) signedIn = auth->currentUser();
  // debugMode takes the guest path even with a signed-in user.
  if (!signedIn || debugMode) {
    plat::logInfo("No signed in account found, reading the guest account");
    LocalAccountManager* lam = localAccountManager.get();
    // The reference taken in awake is empty if the account manager had not registered by then, so
    // the instance is looked up again.
    if (!lam) lam = LocalAccountManager::instance.get();
    bool guest = lam && lam->ReadLocalAccountDataXML();
    if (!lam) plat::logError("[FIREBASE MANAGER] No LocalAccountManager in the first scene");
    if (!guest) {
      plat::logInfo("There's currently no guest account... going to start screen");
      PlayerData::accountTypeRank = GameConstants::NO_ACCOUNT_RANK;
      plat::logInfo("Account Rank = " + std::to_string(PlayerData::accountTypeRank));
      startRoutine(GoToStartScreen());
    } else {
      plat::logInfo("Managed to read guest account");
      PlayerData::accountTypeRank = GameConstants::GUEST_ACCOUNT_RANK;
      startRoutine(GoToMenuScreen());
    }
  } else {
    // Runs before the menu starts loading, so name and rank are set and the record reads are under
    // way.
    LoginRoutine();
    startRoutine(GoToMenuScreen());
  }
}

plat::Routine FirebaseManager::GoToStartScreen() {
  auto op = plat::SceneManager::loadSceneAsync(StartScreenSceneName);
  if (!op) co_return;
  while (!op->isDone) co_await plat::nextFrame();
  // Looked up only after the load is done, so that a loader belonging to the new scene can be
  // found.
  if (auto* loader = plat::findObjectOfType<SceneLoader>()) loader->LoadStartScreen();
}

plat::Routine FirebaseManager::GoToMenuScreen() {
  auto op = plat::SceneManager::loadSceneAsync(LevelSelectionSceneName);
  if (!op) co_return;
  while (!op->isDone) co_await plat::nextFrame();
  if (auto* loader = plat::findObjectOfType<SceneLoader>()) loader->LoadMenuScreen();
}

void FirebaseManager::LoginRoutine() {
  // Must precede the reads below: userNode needs user, and those with UserWait::None do not wait
  // for it.
  if (auth) user = auth->currentUser();
  if (user) {
    PlayerData::username = user->displayName;
    PlayerData::email = user->email;
  }
  PlayerData::accountTypeRank = GameConstants::MEMBER_ACCOUNT_RANK;
  if (auto* lam = localAccountManager.get()) {
    // Reloading the guest file also loads the guest's balance; that is not the member's.
    const int coins = PlayerData::numCoins;
    lam->RemoveLocalAccount();
    PlayerData::numCoins = coins;
  }
  // The account's id, not the name the player typed.
  plat::logInfo(user ? "Member account " + user->userId : std::string("Member account unknown"));
  // Started after RemoveLocalAccount, so the flags these reads put into the record are not undone
  // by that call.
  startRoutine(GetCoins());
  startRoutine(GetDizizOdedTutCompleted());
  startRoutine(GetMixSwitchTutCompleted());
  startRoutine(GetGameTutorialCompleted());
  startRoutine(GetMixMakerTutorialCompleted());
  startRoutine(GetStoreTutorialComplete());
  startRoutine(GetTrainingTutorialComplete());
  if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get()) {
    std::string provider = user ? user->providerId : std::string();
    if (provider == "google.com")
      a->ACCOUNT_LOGIN_GOOGLE();
    else if (provider == "apple.com")
      a->ACCOUNT_LOGIN_APPLE();
    else
      a->ACCOUNT_LOGIN_FIREBASE();
  }
}

// None means there is nobody to read or write for, and callers end quietly on it. A key may hold a
// path: "Tutorials/panTutorialComplete" leads to users/<uid>/Tutorials/panTutorialComplete.
std::optional<plat::services::DatabaseReference> FirebaseManager::userNode(const std::string& key) const {
  if (!user || !dBreference) return std::nullopt;
  return dBreference->child("users").child(user->userId).child(key);
}

bool NetworkConnection::checkNetworkConnection() {
  return plat::Device::internetReachability() == plat::NetworkReachability::NotReachable;
}

void DisconnectionSceneManager::Reconnect() {
  plat::SceneManager::loadSceneAsync("SplashScreen");
  if (auto* loader = plat::findObjectOfType<SceneLoader>()) loader->LoadMenuScreen();
}

// Automatic rotation chooses among the allowed directions, so they are narrowed to the two
// landscape ones before it is switched on.
void AndroidScreenOrientationLock::awake() {
  auto& o = plat::Device::orientation();
  o.autorotateToPortrait = false;
  o.autorotateToPortraitUpsideDown = false;
  o.autorotateToLandscapeLeft = true;
  o.autorotateToLandscapeRight = true;
  o.orientation = plat::ScreenOrientation::AutoRotation;
}
