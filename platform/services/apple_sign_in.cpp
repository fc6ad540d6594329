/*
 * Keeps one process-wide client factory behind a mutex and answers from it both whether sign-in is
 * supported and which client to create. Installing a factory turns the feature on for later calls,
 * and installing an empty one turns it off again.
 */
#include "platform/services/apple_sign_in.h"

#include <mutex>

namespace plat::services {

namespace {
std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}
AppleAuthClientFactory& factory() {
  static AppleAuthClientFactory f;
  return f;
}
}  // namespace

std::string_view appleAuthorizationErrorName(int code) {
  switch (code) {
    case AppleErrorUnknown: return "Unknown";
    case AppleErrorCanceled: return "Canceled";
    case AppleErrorInvalidResponse: return "InvalidResponse";
    case AppleErrorNotHandled: return "NotHandled";
    case AppleErrorFailed: return "Failed";
    default: return "Unknown";
  }
}

bool appleSignInSupported() {
  std::lock_guard<std::mutex> l(factoryMutex());
  // This build runs on no platform that offers Sign in with Apple.
  return static_cast<bool>(factory());
}

std::unique_ptr<AppleAuthClient> createAppleAuthClient() {
  // The factory is copied under the lock and called after its release, so a factory that calls
  // back into these functions cannot deadlock.
  AppleAuthClientFactory f;
  {
    std::lock_guard<std::mutex> l(factoryMutex());
    f = factory();
  }
  return f ? f() : nullptr;
}

void setAppleAuthClientFactory(AppleAuthClientFactory f) {
  std::lock_guard<std::mutex> l(factoryMutex());
  factory() = std::move(f);
}

}  // namespace plat::services
