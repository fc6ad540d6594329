/*
 * Signs a member in with Apple and exchanges the Apple credential for a user of the authentication
 * service. In both components a login draws a random nonce, gives Apple its SHA-256 hash, and
 * later sends the raw nonce with Apple's identity token to the service. AppleManager passes the
 * resulting user to a callback and shows Apple's errors in a text, while AppleAuthentication hands
 * the user straight to the gateway and keeps the Apple user ID on the device. In each, pending_
 * holds off a second login until the first has ended. Answers arrive later, so the callbacks that
 * need the component reach it through a Ref and test it first.
 */
#include "frame/apple_sign_in.h"

#include <stdexcept>

#include "frame/firebase_manager.h"
#include "platform/crypto.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/services/services.h"

using plat::services::AppleCredential;
using plat::services::AppleCredentialState;
using plat::services::AppleError;
using plat::services::User;

namespace applesignin {

// Builds the string by rejection. With 64 characters in the alphabet, about a quarter of the 256
// byte values are usable, so a draw of 16 bytes yields some 4 characters and a length of 32 takes
// about 8 draws. Taking the byte modulo the alphabet size would need no rejection, but would stay
// even only while that size divides 256.
std::string GenerateRandomString(int length) {
  // Without this check a zero or negative length would skip the loop and return an empty nonce.
  if (length <= 0) throw std::invalid_argument("Expected nonce to have positive length");
  std::string result;
  int remaining = length;
  while (remaining > 0) {
    // A byte of 64 or more is skipped, so every character of the alphabet is equally likely.
    for (std::uint8_t b : plat::secureRandomBytes(16)) {
      // The bytes left over from the last draw are dropped, so the result has exactly the
      // requested length.
      if (remaining == 0) break;
      if (b < kNonceAlphabet.size()) {
        result.push_back(kNonceAlphabet[b]);
        --remaining;
      }
    }
  }
  return result;
}

// Apple puts this hash into the identity token. The authentication service hashes the raw nonce it
// receives and compares the two, which ties the token to this login attempt.
std::string GenerateSHA256NonceFromRawNonce(const std::string& rawNonce) { return plat::sha256Hex(rawNonce); }

}  // namespace applesignin

namespace {

std::string bytesAsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string describe(const AppleError& e) {
  return std::string(plat::services::appleAuthorizationErrorName(e.code)) + " " + e.text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// AppleManager

void AppleManager::start() {
  // The gateway is looked up when the sign-in completes, not now, so one that appears later is
  // still found; with none, the user is not passed on.
  user = [](const User& signedIn) {
    if (FirebaseManager* gw = FirebaseManager::instance.get()) gw->signInWithAppleOnFirebase(signedIn);
  };
  // Where Apple sign-in is not supported the client stays null, and the login methods then return
  // without calling their callback.
  if (plat::services::appleSignInSupported()) appleAuthManager = plat::services::createAppleAuthClient();
}

void AppleManager::update() {
  if (appleAuthManager) appleAuthManager->update();
}

void AppleManager::AppleSignInClicked() { PerformLoginWithAppleIdAndFirebase(user); }

void AppleManager::showError(const AppleError& error) {
  // The text is optional: with none assigned, the error is not shown.
  if (plat::Text* t = ERROR.get()) t->text = describe(error);
}

// Makes the answer to a successful Apple request. The raw nonce is captured by value because the
// answer outlives the login method that drew it, and it must be the one whose hash went into that
// request.
plat::services::AppleAuthClient::CredentialCallback AppleManager::credentialAnswer(std::string rawNonce,
                                                                                    UserCallback callback) {
  plat::Ref<AppleManager> self(this);
  return [self, rawNonce, callback](const AppleCredential& credential) {
    AppleManager* m = self.get();
    if (!m) return;
    if (credential.kind != AppleCredential::Kind::AppleId) {
      // Another kind of credential ends the attempt here, so the guard is released; for an Apple
      // ID it stays set until the authentication service has answered too.
      m->pending_ = false;
      return;
    }
    m->PerformFirebaseAuthentication(credential, rawNonce, callback);
  };
}

plat::services::AppleAuthClient::ErrorCallback AppleManager::errorAnswer() {
  plat::Ref<AppleManager> self(this);
  return [self](const AppleError& error) {
    if (AppleManager* m = self.get()) {
      m->pending_ = false;
      m->showError(error);
    }
  };
}

// A call made while a login is running is ignored and its callback dropped. Each way an attempt
// can end has to clear pending_: Apple's error, another credential kind, no installed service, or
// HandleSignInWithUser. A path that missed it would block further logins on this component.
void AppleManager::PerformLoginWithAppleIdAndFirebase(UserCallback callback) {
  if (!appleAuthManager || pending_) return;
  pending_ = true;
  const std::string rawNonce = applesignin::GenerateRandomString(applesignin::kNonceLength);
  appleAuthManager->loginWithAppleId(applesignin::kLoginOptions, applesignin::GenerateSHA256NonceFromRawNonce(rawNonce),
                                     std::string(), credentialAnswer(rawNonce, std::move(callback)), errorAnswer());
}

// Shares pending_ with the full login, so the two cannot overlap. It differs in the request alone:
// no login options are passed, and the answers take the same path.
void AppleManager::PerformQuickLoginWithFirebase(UserCallback callback) {
  if (!appleAuthManager || pending_) return;
  pending_ = true;
  const std::string rawNonce = applesignin::GenerateRandomString(applesignin::kNonceLength);
  appleAuthManager->quickLogin(applesignin::GenerateSHA256NonceFromRawNonce(rawNonce), std::string(),
                               credentialAnswer(rawNonce, std::move(callback)), errorAnswer());
}

void AppleManager::PerformFirebaseAuthentication(const AppleCredential& credential, const std::string& rawNonce,
                                                 UserCallback callback) {
  // Tested before the service is used, and the guard is released because no continuation will run
  // to do it.
  if (!plat::services::Services::isInstalled()) {
    plat::logError("Firebase auth failed: no authentication service is installed");
    pending_ = false;
    return;
  }
  auto cred = plat::services::appleCredential(bytesAsText(credential.identityToken), rawNonce,
                                              bytesAsText(credential.authorizationCode));
  plat::Ref<AppleManager> self(this);
  // The continuation runs on the main thread because it changes the component and calls back into
  // game code. If the component has gone by then, the callback is not called.
  plat::services::Services::auth().signInWithCredentialAsync(std::move(cred))
      .continueWithOnMainThread([self, callback](plat::Task<User> t) {
        if (AppleManager* m = self.get()) m->HandleSignInWithUser(t, callback);
      });
}

void AppleManager::HandleSignInWithUser(const plat::Task<User>& task, const UserCallback& callback) {
  // Cleared before the result is looked at, so a failure allows another try and the callback may
  // itself start a new login.
  pending_ = false;
  if (task.isFaulted()) {
    plat::logError("Firebase auth failed");
    return;
  }
  const User& signedIn = task.result();
  plat::logInfo("Firebase auth completed | User ID:" + signedIn.userId);
  if (callback) callback(signedIn);
}

void AppleManager::CheckCredentialStatus(const std::string& userId) {
  if (!appleAuthManager) return;
  plat::Ref<AppleManager> self(this);
  appleAuthManager->getCredentialState(
      userId, [](AppleCredentialState) {},
      [self](const AppleError& error) {
        if (AppleManager* m = self.get()) m->showError(error);
      });
}

// ---------------------------------------------------------------------------------------
// AppleAuthentication

void AppleAuthentication::start() {
  if (plat::services::appleSignInSupported())
    _appleAuthManager = plat::services::createAppleAuthClient();
  else
    plat::logInfo("Platform not supported");
}

void AppleAuthentication::update() {
  if (_appleAuthManager) _appleAuthManager->update();
}

// The raw nonce is kept in a member because the second step reads it after Apple has answered. The
// guard also protects it: a second request would overwrite it, and the first token would no longer
// match.
void AppleAuthentication::SignInWithApple() {
  if (!_appleAuthManager || pending_) return;
  pending_ = true;
  rawNonce_ = applesignin::GenerateRandomString(applesignin::kNonceLength);
  plat::Ref<AppleAuthentication> self(this);
  _appleAuthManager->loginWithAppleId(
      applesignin::kLoginOptions, applesignin::GenerateSHA256NonceFromRawNonce(rawNonce_), std::string(),
      [self](const AppleCredential& credential) {
        AppleAuthentication* a = self.get();
        if (!a) return;
        if (credential.kind != AppleCredential::Kind::AppleId) {
          a->pending_ = false;
          return;
        }
        // Stored before the authentication service is asked, so the ID remains on the device even
        // if that sign-in fails.
        plat::Device::setString(applesignin::kAppleUserIdKey, credential.user);
        a->PerformLoginWithAppleIdAndFirebase(bytesAsText(credential.identityToken));
      },
      [self](const AppleError& error) {
        // The component is needed just for the guard; the warning is logged even when it has gone.
        if (AppleAuthentication* a = self.get()) a->pending_ = false;
        plat::logWarning("Sign in with Apple failed " + describe(error));
      });
}

// Relies on rawNonce_ from the request that produced this token, so it belongs after
// SignInWithApple. Unlike AppleManager, it passes no authorization code.
void AppleAuthentication::PerformLoginWithAppleIdAndFirebase(std::string appleIdToken) {
  if (!plat::services::Services::isInstalled()) {
    plat::logError("Signing in with the Apple credential failed: no authentication service is installed");
    pending_ = false;
    return;
  }
  plat::Ref<AppleAuthentication> self(this);
  plat::services::Services::auth()
      .signInWithCredentialAsync(plat::services::appleCredential(std::move(appleIdToken), rawNonce_))
      .continueWithOnMainThread([self](plat::Task<User> t) {
        // A missing component does not end the continuation: the result is still logged and handed
        // to the gateway.
        if (AppleAuthentication* a = self.get()) a->pending_ = false;
        if (t.isFaulted()) {
          plat::logError("Signing in with the Apple credential failed: " + t.exception());
          return;
        }
        plat::logInfo("Signed in with the Apple credential");
        // The completion runs on the gateway, which outlives this screen.
        if (FirebaseManager* gw = FirebaseManager::instance.get()) gw->signInWithAppleOnFirebase(t.result());
      });
}

// Refreshes the stored Apple user ID and nothing more: it does not sign in to the authentication
// service, and it neither tests nor sets pending_.
void AppleAuthentication::AttemptQuickLogin() {
  if (!_appleAuthManager) return;
  _appleAuthManager->quickLogin(
      std::string(), std::string(),
      [](const AppleCredential& credential) {
        if (credential.kind == AppleCredential::Kind::AppleId)
          plat::Device::setString(applesignin::kAppleUserIdKey, credential.user);
      },
      [](const AppleError& error) { plat::logWarning("Quick Login Failed " + describe(error)); });
}

// Forgets the stored ID once Apple reports it revoked or unknown. Other states keep it, and so
// does a failed query, which says nothing about the credential.
void AppleAuthentication::CheckCredentialStatusForUserId(const std::string& appleUserId) {
  if (!_appleAuthManager) return;
  _appleAuthManager->getCredentialState(
      appleUserId,
      [](AppleCredentialState state) {
        if (state == AppleCredentialState::Revoked || state == AppleCredentialState::NotFound)
          plat::Device::deleteKey(applesignin::kAppleUserIdKey);
      },
      [](const AppleError& error) {
        plat::logWarning("Error while trying to get credential state " + describe(error));
      });
}
