// Sign-in, sign-up and the account lifecycle: e-mail log-in and registration, Google and
// Apple sign-in, the common completion of a sign-in (record check, guest upload, member
// set-up, main menu), sign-out, account deletion and the member's name, e-mail, community
// name and onboarding answers.
#include <nlohmann/json.hpp>

#include "frame/account_screens.h"
#include "frame/account_state.h"
#include "frame/analytics.h"
#include "frame/firebase_detail.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/player_text.h"
#include "frame/questionnaire.h"
#include "frame/scene_loader.h"
#include "frame/state.h"
#include "frame/user_information.h"
#include "platform/crypto.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/services/services.h"

using firebase_detail::logTaskFailure;
using firebase_detail::NodeRead;
using plat::services::AuthErrorCode;
using plat::services::GoogleSignInUser;
using plat::services::Services;
using AuthUser = plat::services::User;

namespace {

// Seconds the main menu's tutorial-flag read has to lift the log-in cover before the
// gateway does: a main menu without that read must not stay covered.
constexpr double kLoginCoverGraceSeconds = 5.0;
// The longest part of a member record quoted in the log.
constexpr std::size_t kRecordLogLength = 200;

// An outcome without a wording of its own falls to the default. Login passes AuthErrorNone when
// the service is absent or the wait runs out, so both show "Login Failed!".
std::string loginMessage(int code) {
  switch (code) {
    case plat::services::AuthErrorInvalidEmail: return "Invalid Email";
    case plat::services::AuthErrorWrongPassword: return "Wrong Password";
    case plat::services::AuthErrorUserNotFound: return "Account does not exist";
    case plat::services::AuthErrorMissingEmail: return "Missing Email";
    case plat::services::AuthErrorMissingPassword: return "Missing Password";
    case plat::services::AuthErrorUnverifiedEmail: return "Please verify your email";
    default: return "Login Failed!";
  }
}

// Works as loginMessage does: AuthErrorNone, which Register passes for an absent service or a
// timeout, ends in the default text.
std::string registerMessage(int code) {
  switch (code) {
    case plat::services::AuthErrorEmailAlreadyInUse: return "Email Already In Use";
    case plat::services::AuthErrorWeakPassword: return "Weak Password";
    case plat::services::AuthErrorMissingEmail: return "Missing Email";
    case plat::services::AuthErrorMissingPassword: return "Missing Password";
    default: return "Register Failed!";
  }
}

// The member record for the log: what the player typed about themselves left out, and
// only the start of a long record.
std::string recordForLog(const std::string& raw) {
  // Parsing without exceptions gives a discarded value for malformed text instead of throwing, so
  // logging a record cannot break the read that called for it.
  nlohmann::json doc = nlohmann::json::parse(raw, nullptr, false);
  // Erasing by key throws on a JSON value that is not an object, hence the check before the loop.
  if (doc.is_object())
    for (const char* key : {"username", "email", "discordusername", "questionnaireData"}) doc.erase(key);
  std::string text = doc.is_discarded() ? raw : doc.dump();
  // A text of 250 bytes comes out as its first 200 plus "...", 203 in all; one of exactly 200
  // stays whole.
  if (text.size() > kRecordLogLength) text = text.substr(0, kRecordLogLength) + "...";
  return text;
}

// Failures stay inside: an exception let out here would leave LoginSuccessful before it loads the
// main menu and clears completing_, and every later sign-in would be refused.
void track(const std::string& event) {
  if (!Services::isInstalled()) return;
  try {
    Services::trackedAnalytics().trackEvent(event);
  } catch (const std::exception& e) {
    plat::logWarning("The event \"" + event + "\" could not be tracked: " + e.what());
  }
}

// A string shorter than the prefix compares unequal, so it gives false without a length check.
bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

// Claims the single sign-in slot, and what only names the refused attempt in the log. After a true
// result each way out must either call endSignIn or go on to LoginSuccessful, which takes the
// claim over; otherwise later attempts are turned away.
bool FirebaseManager::beginSignIn(const char* what) {
  // Two flags cover the two halves of an attempt: signInInFlight_ while the service is asked,
  // completing_ while LoginSuccessful runs.
  if (signInInFlight_ || completing_) {
    plat::logInfo(std::string("[FIREBASE MANAGER] A sign-in is already in progress; ") + what + " ignored");
    return false;
  }
  signInInFlight_ = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// E-mail log-in

void FirebaseManager::LoginWithEmail(std::string email, std::string password) {
  logInManager = LogInManager::instance;
  if (!beginSignIn("log-in")) {
    // A refused attempt never reaches Login, which would otherwise wipe the password, so it is
    // wiped here.
    plat::wipeSecret(password);
    return;
  }
  startRoutine(Login(std::move(email), std::move(password)));
}

// Waits for the service frame by frame up to a deadline. Success hands over to LoginSuccessful and
// keeps the slot claimed; the missing service, the timeout and the failure each take the loading
// circle down, set a message and release the slot.
plat::Routine FirebaseManager::Login(std::string email, std::string password) {
  if (AccountScreenManager* screen = AccountScreenManager::live()) screen->EnableLoadingCircle();
  if (!auth) {
    plat::wipeSecret(password);
    plat::logError("[FIREBASE MANAGER] Cannot log in: the authentication service is not available");
    if (AccountScreenManager* screen = AccountScreenManager::live()) {
      screen->DisableLoadingCircle();
      screen->SetLoginErrorMessage(loginMessage(plat::services::AuthErrorNone));
    }
    endSignIn();
    co_return;
  }
  auto task = auth->signInWithEmailAndPasswordAsync(std::move(email), password);
  // The password was passed without a move so that this copy can still be wiped, and it is wiped
  // before the first wait so that it does not live in the coroutine for the length of the request.
  plat::wipeSecret(password);
  const double deadline = plat::Engine::instance().time() + kSignInTimeoutSeconds;
  while (!task.isCompleted() && plat::Engine::instance().time() < deadline) co_await plat::nextFrame();
  // The screen is looked up again after the wait, because the one found at the start may have gone
  // in the frames between. It can be null, so each use below checks it.
  AccountScreenManager* screen = AccountScreenManager::live();
  if (!task.isCompleted()) {
    plat::logWarning("[FIREBASE MANAGER] The log-in did not answer within " +
                     std::to_string(static_cast<int>(kSignInTimeoutSeconds)) + " s; it is given up");
    if (screen) {
      screen->DisableLoadingCircle();
      screen->SetLoginErrorMessage(loginMessage(plat::services::AuthErrorNone));
    }
    endSignIn();
    co_return;
  }
  if (task.isFaulted()) {
    if (screen) screen->DisableLoadingCircle();
    logTaskFailure(task.exception());
    if (screen) screen->SetLoginErrorMessage(loginMessage(plat::services::authErrorCode(task)));
    endSignIn();
    co_return;
  }
  // No endSignIn on this path: LoginSuccessful lowers signInInFlight_ itself once completing_ is
  // up, so no second attempt slips in between.
  user = task.result();
  startRoutine(LoginSuccessful());
  plat::logInfo("User signed in successfully: " + user->userId);
  if (screen) screen->SetLoginErrorMessage("");
  // The one login event of this sign-in is the member set-up's.
}

// ---------------------------------------------------------------------------------------
// Registration

void FirebaseManager::RegisterWithEmail(std::string email, std::string password, std::string userName) {
  signUpManager = SignUpManager::instance;
  if (!beginSignIn("registration")) {
    plat::wipeSecret(password);
    return;
  }
  startRoutine(Register(std::move(email), std::move(password), std::move(userName)));
}

// Registration does its own completion instead of using LoginSuccessful: it creates the account,
// sets the display name, sends the verification mail, carries over a guest record if there is one
// and opens the questionnaire rather than the main menu. The slot from beginSignIn is held through
// all of it.
plat::Routine FirebaseManager::Register(std::string email, std::string password, std::string userName) {
  if (AccountScreenManager* screen = AccountScreenManager::live()) screen->EnableLoadingCircle();
  if (!auth) {
    plat::wipeSecret(password);
    plat::logError("[FIREBASE MANAGER] Cannot register: the authentication service is not available");
    if (AccountScreenManager* screen = AccountScreenManager::live()) {
      screen->DisableLoadingCircle();
      screen->SetRegisterErrorMessage(registerMessage(plat::services::AuthErrorNone));
    }
    endSignIn();
    co_return;
  }
  // Taken before the next statement moves email away; it is needed again when a guest record is
  // uploaded.
  const std::string enteredEmail = playertext::cleaned(email);
  auto created = auth->createUserWithEmailAndPasswordAsync(std::move(email), password);
  plat::wipeSecret(password);
  const double deadline = plat::Engine::instance().time() + kSignInTimeoutSeconds;
  while (!created.isCompleted() && plat::Engine::instance().time() < deadline) co_await plat::nextFrame();
  if (!created.isCompleted()) {
    plat::logWarning("[FIREBASE MANAGER] The account creation did not answer within " +
                     std::to_string(static_cast<int>(kSignInTimeoutSeconds)) + " s; it is given up");
    if (AccountScreenManager* screen = AccountScreenManager::live()) {
      screen->DisableLoadingCircle();
      screen->SetRegisterErrorMessage(registerMessage(plat::services::AuthErrorNone));
    }
    endSignIn();
    co_return;
  }
  if (created.isFaulted()) {
    logTaskFailure(created.exception());
    if (AccountScreenManager* screen = AccountScreenManager::live()) {
      screen->DisableLoadingCircle();
      screen->SetRegisterErrorMessage(registerMessage(plat::services::authErrorCode(created)));
    }
    endSignIn();
    co_return;
  }
  user = created.result();

  // The profile is written only after creation has succeeded, since it is the newly signed-in
  // account that receives the name.
  auto named = auth->updateUserProfileAsync(plat::services::UserProfile{userName});
  while (!named.isCompleted()) co_await plat::nextFrame();
  if (named.isFaulted()) {
    logTaskFailure(named.exception());
    if (AccountScreenManager* screen = AccountScreenManager::live()) {
      screen->DisableLoadingCircle();
      screen->SetRegisterErrorMessage("Username Set Failed!");
    }
    // The account exists but was never set up: the verification mail still goes out so it
    // can log in, and signing out now lets that log-in run the new account's set-up.
    auto mail = auth->sendEmailVerificationAsync();
    while (!mail.isCompleted()) co_await plat::nextFrame();
    if (mail.isFaulted()) plat::logError("SendEmailVerificationAsync encountered an error: " + mail.exception());
    // The service signs out before the reset, because the reset takes the signed-in account from
    // the service again. The other way round, the half-made account would come back as the current
    // user.
    auth->signOut();
    AccountState::reset();
    endSignIn();
    co_return;
  }
  auth->sendEmailVerificationAsync().continueWith([](plat::Task<void> t) {
    if (t.isFaulted())
      plat::logError("SendEmailVerificationAsync encountered an error: " + t.exception());
    else
      plat::logInfo("Email sent successfully.");
  });
  signUpManager = SignUpManager::instance;
  if (AccountScreenManager* screen = AccountScreenManager::live())
    screen->SetLoginErrorMessage(AccountScreenManager::kAccountCreatedMessage);

  // Nothing of an earlier account in this run reaches the new one.
  AccountState::reset();
  // Without a guest record this block is skipped, so neither GetAllData nor the upload runs for
  // the new account here.
  if (std::optional<LocalAccountData> guest = guestRecordForUpload()) {
    plat::logInfo("Local Account Exisit Uploading");
    startRoutine(GetAllData());
    while (!AppUtility::STATUS_CHECK) co_await plat::nextFrame();
    // The member's name and e-mail are what they just entered, not the guest file's blanks.
    guest->userName = userName;
    // The cleaned address replaces whatever the guest file holds, and setEmail then writes this
    // one to the member record.
    guest->Email = enteredEmail;
    uploadGuestData(std::move(*guest));
  }
  // The member set-up sends this sign-in's one login event (the façade's registration
  // events are login events too, so they are not sent as well).
  track("Account Registered");
  LoginRoutine();
  plat::SceneManager::loadScene("OnboardingQuestionnaire");
  // The questionnaire has no launcher that lifts the cover: lift it with the scene change.
  if (SceneLoader* loader = plat::findObjectOfType<SceneLoader>()) loader->EnterFromLoginAnimation();
  // Released only now: this path never raises completing_, so signInInFlight_ alone has kept other
  // attempts out during the waits above.
  endSignIn();
}

// ---------------------------------------------------------------------------------------
// Google sign-in

void FirebaseManager::LoginWithGoogle() {
  if (!beginSignIn("Google sign-in")) return;
  OnSignIn();
}

// Runs with the slot already claimed by LoginWithGoogle, so each early return gives it back. Past
// this method the duty passes to OnAuthenticationFinished and then to SignInWithGoogleOnFirebase.
void FirebaseManager::OnSignIn() {
  if (configuration.WebClientId.empty()) {
    plat::logError("[FIREBASE MANAGER] Google sign-in is not configured: the web client id setting is empty");
    endSignIn();
    return;
  }
  if (!Services::isInstalled()) {
    plat::logError("[FIREBASE MANAGER] Google sign-in is not available: no backend services are installed");
    endSignIn();
    return;
  }
  plat::services::GoogleSignIn* client = nullptr;
  // Asking for the client can throw even with services installed; that is treated as Google
  // sign-in being unavailable, not as a fatal error.
  try {
    client = &Services::googleSignIn();
  } catch (const std::exception& e) {
    plat::logError(std::string("[FIREBASE MANAGER] Google sign-in is not available: ") + e.what());
    endSignIn();
    return;
  }
  configuration.UseGameSignIn = false;
  // The ID token is what SignInWithGoogleOnFirebase turns into a credential, so the request has to
  // ask for it.
  configuration.RequestIdToken = true;
  // The answer may come after this object is gone. The callback therefore holds a Ref and tests
  // it, instead of capturing this.
  plat::Ref<FirebaseManager> self(this);
  client->signIn(configuration).continueWithOnMainThread([self](plat::Task<GoogleSignInUser> t) {
    if (FirebaseManager* gw = self.get()) gw->OnAuthenticationFinished(t);
  });
}

// First of two stages: Google's own answer only yields an ID token, and the player is not signed
// in to the authentication service until the next method has exchanged it.
void FirebaseManager::OnAuthenticationFinished(const plat::Task<GoogleSignInUser>& task) {
  if (task.isFaulted()) {
    const std::string error = task.exception();
    // The prefix separates errors raised by the Google client, which carry a status, from other
    // exceptions. A player's cancel is logged as information because it is not a failure.
    if (plat::services::googleSignInCanceled(task) && startsWith(error, "GoogleSignIn(")) {
      plat::logInfo("Canceled");
    } else if (startsWith(error, "GoogleSignIn(")) {
      plat::logError("Got Error: " + std::to_string(plat::services::googleSignInStatus(task)) + " " +
                     plat::services::googleSignInMessage(error));
    } else {
      plat::logError("Got Unexpected Exception?!?" + error);
    }
    endSignIn();
    return;
  }
  const GoogleSignInUser& g = task.result();
  plat::logInfo("Welcome: " + g.DisplayName + "!");
  plat::logInfo("Email = " + g.Email);
  SignInWithGoogleOnFirebase(g.IdToken);
}

void FirebaseManager::SignInWithGoogleOnFirebase(std::string idToken) {
  if (!auth) {
    plat::logError("[FIREBASE MANAGER] Cannot sign in with Google: the authentication service is not available");
    endSignIn();
    return;
  }
  plat::Ref<FirebaseManager> self(this);
  // Attempts are numbered from 1, and 0 in googleAwaited_ means none is awaited. If attempt 1 is
  // given up, the field goes to 0; a second try sets it to 2, and a late answer to 1 finds 2 and
  // is ignored. The number is set before the request so that the answer finds it in place.
  const std::uint64_t attempt = googleAwaited_ = ++googleAttempts_;
  startRoutine(GiveUpGoogleSignInLater(attempt));
  auth->signInWithCredentialAsync(plat::services::googleCredential(std::move(idToken)))
      .continueWithOnMainThread([self, attempt](plat::Task<AuthUser> t) {
        FirebaseManager* gw = self.get();
        if (!gw) return;
        if (gw->googleAwaited_ != attempt) {
          // Given up already: the player was left signed out, and stays so.
          plat::logWarning("[FIREBASE MANAGER] A Google sign-in answered after it was given up; it is ignored");
          // A late success may have signed the service in behind the player's back. It is undone
          // only when no user is set and no other sign-in is under way, so that a newer session is
          // not ended by an old answer.
          if (!t.isFaulted() && !gw->user && !gw->signInInProgress() && gw->auth) gw->auth->signOut();
          return;
        }
        // Clearing the number also disarms GiveUpGoogleSignInLater, which finds 0 instead of its
        // own attempt and ends quietly.
        gw->googleAwaited_ = 0;
        if (t.isFaulted()) {
          if (int code = plat::services::authErrorCode(t); code != plat::services::AuthErrorNone)
            plat::logError("\nError code = " + std::to_string(code) + " Message = " + t.exception());
          else
            logTaskFailure(t.exception());
          gw->endSignIn();
          return;
        }
        gw->user = t.result();
        gw->startRoutine(gw->LoginSuccessful());
        plat::logInfo("Sign In Successful.");
      });
}

// The timeout for one attempt. It acts only if that attempt is still the awaited one, so a timer
// left from an answered or replaced attempt cannot release the slot of a later sign-in.
plat::Routine FirebaseManager::GiveUpGoogleSignInLater(std::uint64_t attempt) {
  co_await plat::waitSeconds(kSignInTimeoutSeconds);
  if (googleAwaited_ != attempt) co_return;
  googleAwaited_ = 0;
  plat::logWarning("[FIREBASE MANAGER] The Google sign-in did not answer within " +
                   std::to_string(static_cast<int>(kSignInTimeoutSeconds)) + " s; it is given up");
  endSignIn();
}

// Joins the flow at the completion, as the caller already holds a signed-in user. LoginSuccessful
// would itself refuse a second run, but the check has to come before the assignment, or user would
// change in the middle of the completion under way.
void FirebaseManager::signInWithAppleOnFirebase(const AuthUser& signedIn) {
  if (completing_) {
    plat::logInfo("[FIREBASE MANAGER] A sign-in is already completing; the Apple sign-in is not completed again");
    return;
  }
  user = signedIn;
  startRoutine(LoginSuccessful());
}

// ---------------------------------------------------------------------------------------
// The completion of a sign-in

std::optional<LocalAccountData> FirebaseManager::guestRecordForUpload() {
  // Only a guest account this device still holds is carried into a new member record: a
  // file whose account went into a member at an earlier sign-in counts as none.
  LocalAccountManager* lam = localAccountManager.get();
  if (!lam) lam = LocalAccountManager::instance.get();
  // The file is read first because localAccountExists is judged on what the read leaves in
  // localAccountData. The caller gets a copy and may fill in names without changing the manager's
  // record.
  if (lam && lam->ReadLocalAccountDataXML() && lam->localAccountData.localAccountExists) return lam->localAccountData;
  return std::nullopt;
}

void FirebaseManager::uploadGuestData(LocalAccountData record) {
  // Both flags are set before their routines start, as those routines take no argument that
  // carries the value.
  purchasedSongPack = record.PurchasedSongPack;
  purchasedSkinPack = record.PurchasedSkinPack;
  startRoutine(SetSongPackPurchased());
  startRoutine(SetSkinPackPurchased());
  SyncLoaclDataWithDB(record);
}

// Starts one routine per value and does not wait for them, so the writes may finish in any order
// and after the caller has moved on.
void FirebaseManager::SyncLoaclDataWithDB(const LocalAccountData& record) {
  startRoutine(setUserName(record));
  startRoutine(setEmail(record));
  startRoutine(setPanTier(record.panTierUnlocked));
  startRoutine(setEqTier(record.eqTierUnlocked));
  startRoutine(setDelayTier(record.delayTierUnlocked));
  startRoutine(setVrbTier(record.reverbTierUnlocked));
  startRoutine(setProgressData(record.trainingProgress));
  startRoutine(setProMixProgressData(record.proMixProgress));
  // Coins come from PlayerData, not from the record. That is why LoginSuccessful copies the
  // record's default amount there when no guest exists.
  startRoutine(UpdateCoins(PlayerData::numCoins));
  setTutorialsCompleted(record.panTutComplete, record.reverbTutComplete, record.delayTutComplete,
                        record.eqTut1Complete, record.eqTut2Complete);
  // Only a finished tutorial is written; an unfinished one causes no write here.
  if (record.tutorial) startRoutine(SetTutorialCompleted());
}

// Common end of the e-mail, Google and Apple sign-ins: reset, check for a member record, fill a
// new one, run the member set-up, open the main menu. Existing members skip the upload, so guest
// data never replaces their record from here.
plat::Routine FirebaseManager::LoginSuccessful() {
  if (completing_) co_return;
  // Raised before signInInFlight_ is lowered, so beginSignIn finds at least one of the two set
  // throughout.
  completing_ = true;
  signInInFlight_ = false;
  // Nothing of an earlier account in this run reaches this one; the reset takes the
  // signed-in account from the authentication service again.
  AccountState::reset();
  startRoutine(GetAllData());
  plat::logInfo(std::string("STATUS CHECK=") + (AppUtility::STATUS_CHECK ? "True" : "False"));
  while (!AppUtility::STATUS_CHECK) co_await plat::nextFrame();
  plat::logInfo(std::string("STATUS CHECK=") + (AppUtility::STATUS_CHECK ? "True" : "False"));
  const bool newUser = AppUtility::NEW_USER;
  if (newUser) {
    std::optional<LocalAccountData> guest = guestRecordForUpload();
    // Without a guest a default record is uploaded, so that a new member still starts with a value
    // for each entry.
    LocalAccountData record = guest.value_or(LocalAccountData{});
    if (!guest) PlayerData::numCoins = record.numCoins;
    // The member's own name and e-mail, where the guest record has none.
    if (user) {
      if (!record.userName || record.userName->empty()) record.userName = user->displayName;
      if (!record.Email || record.Email->empty()) record.Email = user->email;
      // Runs after the fill-in for the case where the account has no name either. Guest name ""
      // and display name "" end as no value, and setUserName then passes JSON null instead of an
      // empty string.
      if (record.userName && record.userName->empty()) record.userName.reset();
      if (record.Email && record.Email->empty()) record.Email.reset();
    }
    uploadGuestData(std::move(record));
  }
  // One login event per sign-in: the member set-up's. The façade's registration events
  // are the same login events, so a new account is marked by "Account Registered" alone.
  LoginRoutine();
  if (newUser) track("Account Registered");
  track("Logged In");
  plat::SceneManager::loadScene(LevelSelectionSceneName);
  startRoutine(LiftLoginCoverLater());
  // Lowered last, once the scene change has been asked for; from here a new sign-in is accepted
  // again.
  completing_ = false;
}

// A fallback, not the normal way to lift the cover. A missing loader, cover or content, inactive
// content or an alpha of 0 all mean there is nothing left to lift, and it ends without a log
// entry.
plat::Routine FirebaseManager::LiftLoginCoverLater() {
  co_await plat::waitSeconds(kLoginCoverGraceSeconds);
  SceneLoader* loader = plat::findObjectOfType<SceneLoader>();
  if (!loader) co_return;
  plat::CanvasGroup* cover = loader->splashScreenCanvasGroup.get();
  plat::GameObject* content = loader->content();
  if (!cover || !content || !content->activeSelf() || cover->alpha <= 0.0f) co_return;
  plat::logWarning("[FIREBASE MANAGER] The main menu did not lift the log-in cover; lifting it now");
  loader->EnterFromLoginAnimation();
}

// Finds out whether the signed-in account has a member record, and leaves the answer in NEW_USER.
// That flag is valid only once STATUS_CHECK is true, which is why STATUS_CHECK is raised last.
plat::Routine FirebaseManager::GetAllData() {
  AppUtility::NEW_USER = false;
  AppUtility::STATUS_CHECK = false;
  // With no user or no database there is nothing to look up; NEW_USER stays false, so the caller
  // uploads nothing.
  auto node = user && dBreference ? std::optional(dBreference->child("users").child(user->userId)) : std::nullopt;
  if (!node) {
    AppUtility::STATUS_CHECK = true;
    co_return;
  }
  auto task = node->getValueAsync();
  while (!task.isCompleted()) co_await plat::nextFrame();
  // A failed read must not count as a new user: LoginSuccessful would then write default values
  // over a record that may well exist.
  if (task.isFaulted()) {
    logTaskFailure(task.exception());
  } else {
    auto raw = task.result().getRawJsonValue();
    // An absent record can show as no value, an empty string or the JSON text "null"; the three
    // are treated alike.
    if (!raw || raw->empty() || *raw == "null") {
      AppUtility::NEW_USER = true;
      plat::logInfo("Brand New User");
    } else {
      plat::logInfo("Exisiting User" + recordForLog(*raw));
    }
  }
  AppUtility::STATUS_CHECK = true;
}

// ---------------------------------------------------------------------------------------
// Sign-out and deletion

void FirebaseManager::SignOut() {
  if (auth) auth->signOut();
  if (Services::isInstalled()) {
    try {
      Services::googleSignIn().signOut();
    } catch (const std::exception&) {
      // No Google client installed: nothing to forget.
    }
  }
  // Comes after auth->signOut(), since the reset asks the service for its current account and
  // would otherwise pick up the one just leaving.
  AccountState::reset();
  AppUtility::NEW_USER = false;
  AppUtility::STATUS_CHECK = false;
  if (auto info = UserSharedInformation::load()) info->SET_VALUES_TO_NULL();
  plat::SceneManager::loadSceneAsync(StartScreenSceneName);
  if (!auth || !auth->currentUser()) plat::logInfo("Successfully signed out");
}

// Deletes the database record first and the account second, keeping a copy of the record so that a
// failed second step can be reversed. Deletion is reported as successful only after both steps,
// and a failed read stops it before anything is removed.
plat::Routine FirebaseManager::DeleteAccount(DeleteDone done) {
  auto report = [done](bool ok, const std::string& message) {
    if (done) done(ok, message);
  };
  if (deleting_) co_return;
  // One frame of grace for user to be set before the request is turned down.
  if (!user) co_await plat::nextFrame();
  if (!user || !auth) {
    report(false, kDeleteFailedMessage);
    co_return;
  }
  if (!dBreference) {
    plat::logError("[FIREBASE MANAGER] Cannot delete the account: the database is not available");
    report(false, kDeleteFailedMessage);
    co_return;
  }
  deleting_ = true;
  // The node is built once from the user id and serves the read, the removal and the restore, so
  // all three address the same record.
  auto node = dBreference->child("users").child(user->userId);
  // Kept so the record can be put back if the account itself cannot be deleted.
  auto read = node.getValueAsync();
  while (!read.isCompleted()) co_await plat::nextFrame();
  if (read.isFaulted()) {
    logTaskFailure(read.exception());
    // Lowered before the report, here and on the later exits, so that a done callback can start a
    // new attempt at once.
    deleting_ = false;
    report(false, kDeleteFailedMessage);
    co_return;
  }
  const std::optional<std::string> backup = read.result().getRawJsonValue();

  auto removed = node.removeValueAsync();
  while (!removed.isCompleted()) co_await plat::nextFrame();
  if (removed.isFaulted()) {
    logTaskFailure(removed.exception());
    deleting_ = false;
    report(false, kDeleteFailedMessage);
    co_return;
  }

  auto deleted = auth->deleteUserAsync();
  while (!deleted.isCompleted()) co_await plat::nextFrame();
  if (deleted.isFaulted()) {
    plat::logError("DeleteAsync encountered an error: " + deleted.exception());
    // An account without a stored record has no backup, and then there is nothing to put back.
    if (backup) {
      auto restored = node.setRawJsonValueAsync(*backup);
      while (!restored.isCompleted()) co_await plat::nextFrame();
      if (restored.isFaulted())
        plat::logError("[FIREBASE MANAGER] The member record could not be put back after the failed deletion: " +
                       restored.exception());
    }
    deleting_ = false;
    report(false, kDeleteFailedMessage);
    co_return;
  }
  plat::logInfo("User deleted successfully.");
  deleting_ = false;
  // SignOut clears the local state and loads the start screen before done hears of the success, so
  // the callback must not count on the old user still being there.
  SignOut();
  report(true, "");
}

// ---------------------------------------------------------------------------------------
// The member's own values

plat::Routine FirebaseManager::setUserName(LocalAccountData record) {
  // An absent name is passed on as JSON null, which keeps it distinct from an empty string;
  // setEmail and setDiscordUserName do the same.
  nlohmann::json v = record.userName ? nlohmann::json(*record.userName) : nlohmann::json();
  return writeUserValue("username", std::move(v), UserWait::OneFrame);
}

plat::Routine FirebaseManager::setEmail(LocalAccountData record) {
  nlohmann::json v = record.Email ? nlohmann::json(*record.Email) : nlohmann::json();
  return writeUserValue("email", std::move(v), UserWait::OneFrame);
}

plat::Routine FirebaseManager::setDiscordUserName(LocalAccountData record) {
  nlohmann::json v = record.discordUsername ? nlohmann::json(*record.discordUsername) : nlohmann::json();
  return writeUserValue("discordusername", std::move(v), UserWait::OneFrame);
}

plat::Routine FirebaseManager::GetDiscordUserName(plat::Ref<plat::Text> text) {
  auto node = userNode("discordusername");
  if (!node) co_return;
  auto snap = co_await NodeRead(this, node->getValueAsync());
  if (!snap) co_return;
  // With no stored name the guest file is left alone: its figures are not this member's.
  if (!snap->exists() || !snap->value().is_string()) co_return;
  const std::string name = snap->value().get<std::string>();
  // Changes only the record in memory; nothing is saved to the guest file here.
  if (LocalAccountManager* lam = localAccountManager.get()) lam->localAccountData.discordUsername = name;
  plat::logInfo("Discord UserName");
  // The label may have been destroyed during the read, so the Ref is resolved only now.
  if (plat::Text* t = text.get()) {
    // The name is player input: with rich text off, any markup tags in it are shown as plain
    // characters instead of being applied.
    t->richText = false;
    t->text = playertext::forDisplay(name);
  }
}

plat::Routine FirebaseManager::setOnboardingQuestionnaireData(QuestionnaireData answers) {
  auto node = userNode("questionnaireData");
  if (!node) co_return;
  // Sent as raw JSON so that the answers are stored as a structure under the node, not as one
  // quoted string. This replaces whatever answers were there before.
  auto task = node->setRawJsonValueAsync(answers.toJson());
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) logTaskFailure(task.exception());
}
