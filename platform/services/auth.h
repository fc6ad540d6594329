#pragma once
// The hosted user-authentication service: dependency check, the current account,
// e-mail sign-up and sign-in, sign-in with a Google or Apple credential, profile update,
// verification e-mail, sign-out and deletion. Every request returns a task that
// completes on a worker thread.
//
// Failures carry a numeric error code. The task's error text starts with
// "AuthError(<code>): " followed by a message; authErrorCode(task) reads the code back.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/services/dependency_status.h"
#include "platform/task.h"

namespace plat::services {

// The service's error numbering, as the account screens map it to messages.
enum AuthErrorCode : int {
  AuthErrorNone = 0,
  AuthErrorFailure = 1,
  AuthErrorInvalidCredential = 4,
  AuthErrorAccountExistsWithDifferentCredentials = 6,
  AuthErrorEmailAlreadyInUse = 8,
  AuthErrorInvalidEmail = 11,
  AuthErrorWrongPassword = 12,
  AuthErrorTooManyRequests = 13,
  AuthErrorUserNotFound = 14,
  AuthErrorWeakPassword = 23,
  AuthErrorMissingEmail = 37,
  AuthErrorMissingPassword = 38,
  AuthErrorUnverifiedEmail = 74,
};

// Sign-in provider ids.
inline constexpr std::string_view kPasswordProviderId = "password";
inline constexpr std::string_view kGoogleProviderId = "google.com";
inline constexpr std::string_view kAppleProviderId = "apple.com";

struct User {
  std::string userId;
  std::string displayName;
  std::string email;
  std::string providerId;
  bool isEmailVerified = false;
};

// What an identity provider vouches for, handed to signInWithCredentialAsync. Build it
// with googleCredential or appleCredential.
struct Credential {
  std::string providerId;
  std::string idToken;
  std::string accessToken;        // Google; may be empty
  std::string rawNonce;           // Apple: the nonce whose SHA-256 the token carries
  std::string authorizationCode;  // Apple; may be empty
};
Credential googleCredential(std::string idToken, std::string accessToken = {});
Credential appleCredential(std::string idToken, std::string rawNonce, std::string authorizationCode = {});

struct UserProfile {
  std::optional<std::string> displayName;  // none: left as it is
};

// Thrown inside the service's work; its what() is the task's error text.
class AuthError : public std::runtime_error {
 public:
  AuthError(int code, std::string_view message);
  int code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int code_;
  std::string message_;
};

std::string formatAuthError(int code, std::string_view message);
// The code in an error text made by formatAuthError, or AuthErrorNone when the text
// carries none.
int parseAuthErrorCode(std::string_view errorText);
template <class T>
int authErrorCode(const Task<T>& task) {
  return task.isFaulted() ? parseAuthErrorCode(task.exception()) : AuthErrorNone;
}

class Auth {
 public:
  virtual ~Auth() = default;

  virtual Task<DependencyStatus> checkAndFixDependenciesAsync() = 0;
  // The signed-in account, kept across runs; none when nobody is signed in.
  virtual std::optional<User> currentUser() const = 0;

  // Both sign the new or found account in on success.
  virtual Task<User> createUserWithEmailAndPasswordAsync(std::string email, std::string password) = 0;
  virtual Task<User> signInWithEmailAndPasswordAsync(std::string email, std::string password) = 0;
  // Signs in the provider's account, creating it on its first sign-in.
  virtual Task<User> signInWithCredentialAsync(Credential credential) = 0;
  virtual void signOut() = 0;

  // These act on the signed-in account and fail when there is none.
  virtual Task<void> updateUserProfileAsync(UserProfile profile) = 0;
  virtual Task<void> sendEmailVerificationAsync() = 0;
  // Deletes the account and signs it out.
  virtual Task<void> deleteUserAsync() = 0;
};

}  // namespace plat::services
