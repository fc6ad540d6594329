#pragma once
// Sign in with Apple: two scene components, each behind an Apple button of its own
// screen. Both ask the Apple client for a credential with a hashed nonce and sign in to
// the authentication service with the identity token and the raw nonce; the sign-in then
// completes like every other (FirebaseManager::LoginSuccessful). Where the platform has no
// Apple client (this desktop build) neither makes one, and their operations do nothing.
#include <functional>
#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/services/apple_sign_in.h"
#include "platform/services/auth.h"
#include "platform/task.h"
#include "platform/ui.h"

namespace applesignin {
// 32 characters of the nonce alphabet from a secure random source; throws
// std::invalid_argument for a length of 0 or less.
std::string GenerateRandomString(int length);
// SHA-256 of the raw nonce's UTF-8 bytes, 64 lower-case hexadecimal digits.
std::string GenerateSHA256NonceFromRawNonce(const std::string& rawNonce);
// The nonce alphabet: digits, capitals without W, small letters, "-", "." and "_".
inline constexpr std::string_view kNonceAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
inline constexpr int kNonceLength = 32;
inline constexpr int kLoginOptions =
    plat::services::AppleLoginIncludeFullName | plat::services::AppleLoginIncludeEmail;
inline constexpr const char* kAppleUserIdKey = "AppleUserId";
}  // namespace applesignin

class AppleManager : public plat::Component {
 public:
  using UserCallback = std::function<void(const plat::services::User&)>;

  std::unique_ptr<plat::services::AppleAuthClient> appleAuthManager;
  plat::Ref<plat::Text> ERROR;
  UserCallback user;

  void AppleSignInClicked();
  void PerformLoginWithAppleIdAndFirebase(UserCallback callback);
  void PerformQuickLoginWithFirebase(UserCallback callback);
  void PerformFirebaseAuthentication(const plat::services::AppleCredential& credential, const std::string& rawNonce,
                                     UserCallback callback);
  void HandleSignInWithUser(const plat::Task<plat::services::User>& task, const UserCallback& callback);
  void CheckCredentialStatus(const std::string& userId);

 protected:
  void start() override;
  void update() override;

 private:
  void showError(const plat::services::AppleError& error);
  // The answers to a login or a quick login: an Apple ID goes on to the sign-in with the
  // service; another credential ends the attempt, and so does an error, which is shown.
  plat::services::AppleAuthClient::CredentialCallback credentialAnswer(std::string rawNonce, UserCallback callback);
  plat::services::AppleAuthClient::ErrorCallback errorAnswer();
  bool pending_ = false;
};

class AppleAuthentication : public plat::Component {
 public:
  std::unique_ptr<plat::services::AppleAuthClient> _appleAuthManager;

  void SignInWithAppleButtonPressed() { SignInWithApple(); }
  void SignInWithApple();
  void PerformLoginWithAppleIdAndFirebase(std::string appleIdToken);
  void AttemptQuickLogin();
  void CheckCredentialStatusForUserId(const std::string& appleUserId);

 protected:
  void start() override;
  void update() override;

 private:
  std::string rawNonce_;
  bool pending_ = false;
};
