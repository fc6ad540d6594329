/*
 * Puts a numeric status into an error text and reads it back, so that a failure can travel as a
 * plain string. The formatter and the parser share one prefix and must change together. A separate
 * check tests the shape of a web client id.
 */
#include "platform/services/google_sign_in.h"

#include <charconv>

namespace plat::services {

namespace {
constexpr std::string_view kPrefix = "GoogleSignIn(";
constexpr std::string_view kClientIdDomain = ".apps.googleusercontent.com";

// Length of the "GoogleSignIn(<n>): " prefix and its status; 0 when the text has none.
std::size_t statusPrefix(std::string_view text, int& status) {
  if (text.substr(0, kPrefix.size()) != kPrefix) return 0;
  std::string_view rest = text.substr(kPrefix.size());
  auto r = std::from_chars(rest.data(), rest.data() + rest.size(), status);
  // On a failed match status may already hold the parsed number, so callers rely on the returned
  // length alone.
  if (r.ec != std::errc() || r.ptr == rest.data()) return 0;
  std::string_view tail(r.ptr, rest.data() + rest.size() - r.ptr);
  if (tail.substr(0, 3) != "): ") return 0;
  // For "GoogleSignIn(16): closed", 24 characters long, the tail is "): closed" with 9, giving 24
  // - 9 + 3 = 18.
  return text.size() - tail.size() + 3;
}
}  // namespace

std::string formatGoogleSignInError(int status, std::string_view message) {
  return std::string(kPrefix) + std::to_string(status) + "): " + std::string(message);
}

GoogleSignInFailure::GoogleSignInFailure(int status, std::string_view message)
    : std::runtime_error(formatGoogleSignInError(status, message)), status_(status) {}

int parseGoogleSignInStatus(std::string_view text) {
  int status = 0;
  return statusPrefix(text, status) ? status : GoogleSignInError;
}

std::string googleSignInMessage(std::string_view text) {
  int status = 0;
  return std::string(text.substr(statusPrefix(text, status)));
}

bool isWellFormedWebClientId(std::string_view id) {
  // The exact length is checked first, which keeps the fixed indexes below in range.
  if (id.size() != 12 + 1 + 32 + kClientIdDomain.size()) return false;
  for (std::size_t i = 0; i < 12; ++i)
    if (id[i] < '0' || id[i] > '9') return false;
  if (id[12] != '-') return false;
  for (std::size_t i = 13; i < 45; ++i) {
    char c = id[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return id.substr(45) == kClientIdDomain;
}

}  // namespace plat::services
