/*
 * Wraps libsodium so that callers handle plain strings and vectors. Random bytes, hashing and
 * base64 first pass through requireSodium, so callers need no set-up call; hex output, comparison
 * and wiping work without it. Random and digest bytes both become text through toHex.
 */
#include "platform/crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace plat {

namespace {
void requireSodium() {
  // The static runs sodium_init once, even with several threads. It returns 1 when already
  // initialised, hence >= 0; a failure is remembered, and later calls throw too.
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw std::runtime_error("the secure random source is unavailable");
}
}  // namespace

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
  requireSodium();
  std::vector<std::uint8_t> out(count);
  if (count) randombytes_buf(out.data(), count);
  return out;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High four bits first: 0x4f gives "4", then "f".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0f]);
  }
  return out;
}

std::string secureRandomHex(std::size_t count) {
  auto bytes = secureRandomBytes(count);
  std::string hex = toHex(bytes.data(), bytes.size());
  // Wipes the raw bytes before their memory is freed; the returned hex is the caller's to wipe.
  sodium_memzero(bytes.data(), bytes.size());
  return hex;
}

std::string sha256Hex(std::string_view bytes) {
  requireSodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return toHex(digest, sizeof digest);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipeSecret(std::string& s) {
  // Must precede clear(), which sets the size to 0; unlike a plain memset, sodium_memzero is not
  // optimised away.
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

std::string base64UrlEncode(std::string_view bytes) {
  requireSodium();
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  // The encoded length counts a terminating NUL, which is cut here: one byte needs a buffer of 3
  // and leaves 2 characters.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

bool base64UrlDecode(std::string_view text, std::string& out) {
  requireSodium();
  out.assign(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at a foreign character without failing, so end must also
  // be at the end of the text. "QUI" fills 2 of the 3 bytes reserved, and resize drops the rest.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    out.clear();
    return false;
  }
  out.resize(len);
  return true;
}

}  // namespace plat
