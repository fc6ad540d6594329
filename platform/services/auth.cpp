/*
 * Builds provider credentials and converts error codes to text and back, so that a numeric code
 * can travel inside a task's error text.
 */
#include "platform/services/auth.h"

#include <charconv>

namespace plat::services {

namespace {
constexpr std::string_view kPrefix = "AuthError(";
}

std::string formatAuthError(int code, std::string_view message) {
  return std::string(kPrefix) + std::to_string(code) + "): " + std::string(message);
}

AuthError::AuthError(int code, std::string_view message)
    : std::runtime_error(formatAuthError(code, message)), code_(code), message_(message) {}

Credential googleCredential(std::string idToken, std::string accessToken) {
  return Credential{std::string(kGoogleProviderId), std::move(idToken), std::move(accessToken), {}, {}};
}

Credential appleCredential(std::string idToken, std::string rawNonce, std::string authorizationCode) {
  return Credential{std::string(kAppleProviderId), std::move(idToken), {}, std::move(rawNonce),
                    std::move(authorizationCode)};
}

int parseAuthErrorCode(std::string_view text) {
  if (text.substr(0, kPrefix.size()) != kPrefix) return AuthErrorNone;
  text.remove_prefix(kPrefix.size());
  int code = 0;
  // For "AuthError(12): wrong" the prefix is already cut, so from_chars reads 12 and stops at the
  // ')'. Text with no digits, a number too large for int, or an end before the ')' gives
  // AuthErrorNone.
  auto r = std::from_chars(text.data(), text.data() + text.size(), code);
  if (r.ec != std::errc() || r.ptr == text.data() || r.ptr == text.data() + text.size() || *r.ptr != ')') return AuthErrorNone;
  return code;
}

}  // namespace plat::services
