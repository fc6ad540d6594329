/*
 * Issues and checks signed claims with an Ed25519 key pair made afresh for each
 * IdentityTokenIssuer. issue() signs the serialised JSON and encodes those same bytes; verify()
 * decodes them and checks the signature before parsing, so key order and spacing never have to be
 * reproduced. Only the issuer object that made a token can verify it.
 */
#include "platform/embedded/identity_tokens.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/crypto.h"

namespace plat::embedded {

using nlohmann::json;

// The header declares the key arrays with literal sizes; a mismatch would let libsodium write past
// them.
static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_SECRETKEYBYTES == 64);

IdentityTokenIssuer::IdentityTokenIssuer(std::string issuer) : issuer_(std::move(issuer)) {
  // sodium_init returns 1 when already initialised, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("token signing is unavailable: libsodium failed to initialise");
  crypto_sign_keypair(publicKey_, secretKey_);
}

IdentityTokenIssuer::~IdentityTokenIssuer() { sodium_memzero(secretKey_, sizeof secretKey_); }

std::string IdentityTokenIssuer::issue(const json& claims) const {
  if (!claims.is_object()) throw std::invalid_argument("token claims must be a JSON object");
  json signedClaims = claims;
  // Overwrites an "iss" the caller may have supplied; the caller's own claims stay unchanged.
  signedClaims["iss"] = issuer_;
  const std::string body = signedClaims.dump();
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(), secretKey_);
  return base64UrlEncode(body) + "." + base64UrlEncode(std::string_view(reinterpret_cast<const char*>(sig), sizeof sig));
}

std::optional<json> IdentityTokenIssuer::verify(std::string_view token) const {
  // Far above any real token; refuses giant inputs before decoding them.
  constexpr std::size_t kMaxTokenLength = 16 * 1024;
  if (token.size() > kMaxTokenLength) return std::nullopt;
  auto dot = token.find('.');
  // Exactly one dot is accepted, so "a.b.c" is refused.
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  std::string body, sig;
  if (!base64UrlDecode(token.substr(0, dot), body) || !base64UrlDecode(token.substr(dot + 1), sig)) return std::nullopt;
  // The verify call takes no signature length and reads crypto_sign_BYTES bytes, so a shorter one
  // must be stopped here.
  if (sig.size() != crypto_sign_BYTES) return std::nullopt;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                  reinterpret_cast<const unsigned char*>(body.data()), body.size(), publicKey_) != 0)
    return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which is not an object and is refused
  // below.
  json claims = json::parse(body, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  auto iss = claims.find("iss");
  if (iss == claims.end() || !iss->is_string() || iss->get<std::string>() != issuer_) return std::nullopt;
  return claims;
}

}  // namespace plat::embedded
