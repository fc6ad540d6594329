#pragma once
// The Google sign-in client: shows Google's account chooser and returns the chosen
// account's name, e-mail and ID token, which the authentication service turns into a
// session (services::googleCredential). Sign-in completes on a worker thread.
//
// A failure carries a status code: the task's error text starts with
// "GoogleSignIn(<status>): "; googleSignInStatus(task) reads it back. The player closing
// the chooser is the status Canceled.
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/task.h"

namespace plat::services {

// The sign-in client's status codes.
enum GoogleSignInStatus : int {
  GoogleSignInSuccess = 0,
  GoogleSignInSignInRequired = 4,
  GoogleSignInInvalidAccount = 5,
  GoogleSignInNetworkError = 7,
  GoogleSignInInternalError = 8,
  GoogleSignInDeveloperError = 10,
  GoogleSignInError = 13,
  GoogleSignInInterrupted = 14,
  GoogleSignInTimeout = 15,
  GoogleSignInCanceled = 16,
};

struct GoogleSignInConfiguration {
  bool RequestEmail = false;
  bool RequestIdToken = false;
  bool UseGameSignIn = false;
  // The web client id of the game's backend project; required.
  std::string WebClientId;
};

struct GoogleSignInUser {
  std::string UserId;  // Google's id of the person
  std::string DisplayName;
  std::string Email;    // empty unless RequestEmail
  std::string IdToken;  // empty unless RequestIdToken; a secret, never logged
};

class GoogleSignInFailure : public std::runtime_error {
 public:
  GoogleSignInFailure(int status, std::string_view message);
  int status() const { return status_; }

 private:
  int status_;
};

std::string formatGoogleSignInError(int status, std::string_view message);
// The status in an error text made by formatGoogleSignInError; GoogleSignInError for any
// other text (a failure without a status of its own).
int parseGoogleSignInStatus(std::string_view errorText);
// The message part of such a text (the whole text when it has no status prefix).
std::string googleSignInMessage(std::string_view errorText);
template <class T>
int googleSignInStatus(const Task<T>& task) {
  return task.isFaulted() ? parseGoogleSignInStatus(task.exception()) : GoogleSignInSuccess;
}
template <class T>
bool googleSignInCanceled(const Task<T>& task) {
  return googleSignInStatus(task) == GoogleSignInCanceled;
}

class GoogleSignIn {
 public:
  virtual ~GoogleSignIn() = default;
  // Shows the account chooser. Fails with GoogleSignInDeveloperError when the web client
  // id is missing or malformed.
  virtual Task<GoogleSignInUser> signIn(GoogleSignInConfiguration configuration) = 0;
  virtual void signOut() = 0;
};

// Twelve digits, a hyphen, 32 lower-case letters and digits and the client-id domain.
bool isWellFormedWebClientId(std::string_view id);

}  // namespace plat::services
