#pragma once
// Small cryptographic helpers for the sign-in code: secure random bytes, SHA-256,
// constant-time comparison and wiping of secrets.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Bytes from the system's cryptographically secure source. Throws std::runtime_error
// when the source is unavailable.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);
// count random bytes as 2*count lower-case hexadecimal digits.
std::string secureRandomHex(std::size_t count);
// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
// Lower-case hexadecimal digits, two per byte, in byte order.
std::string toHex(const std::uint8_t* data, std::size_t size);
// Equal contents, compared in a time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);
// Overwrites the string's characters before clearing it.
void wipeSecret(std::string& s);

// URL-safe base64 without padding.
std::string base64UrlEncode(std::string_view bytes);
// False (and out empty) when the text is not URL-safe base64 without padding.
bool base64UrlDecode(std::string_view text, std::string& out);

}  // namespace plat
