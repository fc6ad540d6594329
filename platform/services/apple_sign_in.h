#pragma once
// The Sign in with Apple client. Where the platform offers no such feature (this desktop
// build among them) there is no client: appleSignInSupported() is false and
// createAppleAuthClient() returns null. Tests install a client factory of their own.
//
// The client delivers its callbacks from update(), which its owner pumps once per frame
// on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::services {

// Login options: bit 1 the full name, bit 2 the e-mail.
enum AppleLoginOptions : int { AppleLoginNone = 0, AppleLoginIncludeFullName = 1, AppleLoginIncludeEmail = 2 };

enum class AppleCredentialState : int { Revoked = 0, Authorized = 1, NotFound = 2, Transferred = 3 };

enum AppleAuthorizationErrorCode : int {
  AppleErrorUnknown = 1000,
  AppleErrorCanceled = 1001,
  AppleErrorInvalidResponse = 1002,
  AppleErrorNotHandled = 1003,
  AppleErrorFailed = 1004,
};
// "Canceled", "Failed", ... ; "Unknown" for a code outside the table.
std::string_view appleAuthorizationErrorName(int code);

struct ApplePersonName {
  std::string givenName;
  std::string familyName;
};

// A login returns one of two kinds of credential; only the Apple ID kind signs in.
struct AppleCredential {
  enum class Kind { AppleId, Password };
  Kind kind = Kind::AppleId;
  std::string user;  // Apple's user id
  // AppleId kind. Secrets: never logged.
  std::vector<std::uint8_t> identityToken;
  std::vector<std::uint8_t> authorizationCode;
  std::optional<ApplePersonName> fullName;  // first sign-in only
  std::optional<std::string> email;         // first sign-in only
};

struct AppleError {
  int code = AppleErrorUnknown;
  std::string text;
};

class AppleAuthClient {
 public:
  using CredentialCallback = std::function<void(const AppleCredential&)>;
  using ErrorCallback = std::function<void(const AppleError&)>;
  using StateCallback = std::function<void(AppleCredentialState)>;

  virtual ~AppleAuthClient() = default;
  virtual void loginWithAppleId(int options, std::string nonce, std::string state, CredentialCallback onSuccess,
                                ErrorCallback onError) = 0;
  virtual void quickLogin(std::string nonce, std::string state, CredentialCallback onSuccess,
                          ErrorCallback onError) = 0;
  virtual void getCredentialState(std::string userId, StateCallback onSuccess, ErrorCallback onError) = 0;
  // Delivers pending callbacks.
  virtual void update() = 0;
};

using AppleAuthClientFactory = std::function<std::unique_ptr<AppleAuthClient>()>;

bool appleSignInSupported();
// A new client, or null where the platform does not support the feature.
std::unique_ptr<AppleAuthClient> createAppleAuthClient();
// Replaces the platform's client (tests); an empty factory restores it.
void setAppleAuthClientFactory(AppleAuthClientFactory factory);

}  // namespace plat::services
