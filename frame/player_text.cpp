/*
 * Splits typed text into whole UTF-8 characters, filters and trims that list, then joins it again,
 * so a cut cannot land inside a multi-byte character. Control characters go before the trim, so a
 * blank next to one at either end is still removed. Both public functions share this path.
 */
#include "frame/player_text.h"

#include <cstdint>
#include <vector>

namespace playertext {

namespace {

// The code points of valid UTF-8 sequences, each with its bytes.
std::vector<std::string> codePoints(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
    // gives 0 and is rejected.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (!ok) {
      // Skips one byte only, so a valid character right after a broken lead byte is kept.
      ++i;
      continue;
    }
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
    if (!control) out.emplace_back(s.substr(i, len));
    i += len;
  }
  return out;
}

bool blank(const std::string& cp) { return cp == " " || cp == "\xC2\xA0" || cp == "\xE3\x80\x80"; }

std::vector<std::string> trimmedCodePoints(std::string_view text) {
  auto cps = codePoints(text);
  std::size_t b = 0, e = cps.size();
  while (b < e && blank(cps[b])) ++b;
  while (e > b && blank(cps[e - 1])) --e;
  return {cps.begin() + static_cast<std::ptrdiff_t>(b), cps.begin() + static_cast<std::ptrdiff_t>(e)};
}

}  // namespace

std::string forDisplay(std::string_view text, std::size_t maxCodePoints) {
  auto cps = trimmedCodePoints(text);
  std::string out;
  if (maxCodePoints > 0 && cps.size() > maxCodePoints) {
    // Leaves room for the ellipsis: 40 code points with a limit of 32 give 31 plus the ellipsis.
    for (std::size_t i = 0; i + 1 < maxCodePoints; ++i) out += cps[i];
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\xE2\x80\xA6";
  }
  for (const auto& cp : cps) out += cp;
  return out;
}

// A limit of 0 turns the cut off.
std::string cleaned(std::string_view text) { return forDisplay(text, 0); }

}  // namespace playertext
