#pragma once
// Signed identity tokens of the embedded identity providers (the Google account chooser,
// and the Apple client that tests fill in). A token is the base64url JSON claims, a dot,
// and the base64url Ed25519 signature over the claims' bytes. The key pair lives in
// memory only, so tokens of an earlier run are no longer accepted.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace plat::embedded {

class IdentityTokenIssuer {
 public:
  // issuer is written into every token as "iss".
  explicit IdentityTokenIssuer(std::string issuer);
  ~IdentityTokenIssuer();
  IdentityTokenIssuer(const IdentityTokenIssuer&) = delete;
  IdentityTokenIssuer& operator=(const IdentityTokenIssuer&) = delete;

  const std::string& issuer() const { return issuer_; }
  // Signs the claims with "iss" set to issuer(). claims must be a JSON object.
  std::string issue(const nlohmann::json& claims) const;
  // The claims of a token signed by this issuer with its "iss"; nothing when the token is
  // malformed, the signature does not match or the issuer differs. Expiry is the caller's.
  std::optional<nlohmann::json> verify(std::string_view token) const;

 private:
  std::string issuer_;
  unsigned char publicKey_[32];
  unsigned char secretKey_[64];
};

}  // namespace plat::embedded
