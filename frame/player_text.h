#pragma once
// Names and e-mails a player typed, made fit to show: surrounding blanks and control
// characters go, and the text is cut to a length the layout holds. Show the result in a
// text with rich text off, so markup in it shows as typed.
#include <cstddef>
#include <string>
#include <string_view>

namespace playertext {

// User names and community names.
inline constexpr std::size_t kMaxNameLength = 32;
// The longest e-mail address a mail system accepts.
inline constexpr std::size_t kMaxEmailLength = 254;

// Trimmed, without control characters, at most maxCodePoints code points (a cut text
// ends in "…"); invalid UTF-8 bytes are dropped.
std::string forDisplay(std::string_view text, std::size_t maxCodePoints = kMaxNameLength);
// Trimmed and without control characters, for storing what a player typed.
std::string cleaned(std::string_view text);

}  // namespace playertext
