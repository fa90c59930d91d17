// UTF-8 decoding and validation with the strict rules of RFC 3629: no overlong forms, no
// surrogates (U+D800..U+DFFF), nothing above U+10FFFF. Every invalid byte counts on its own.
//
// Pure functions; safe from any thread.
#ifndef FRAMEWORK_COMMON_UTF8_H_
#define FRAMEWORK_COMMON_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character that starts at s[pos] (pos < s.size()). Returns its width in bytes and
// stores it in *rune; for an invalid or truncated sequence returns 1 and stores
// kReplacementChar.
size_t DecodeUtf8(std::string_view s, size_t pos, char32_t* rune);

// True when `s` is entirely valid UTF-8.
bool ValidUtf8(std::string_view s);

// Appends the UTF-8 encoding of `rune` (a valid scalar value) to *out.
void AppendUtf8(std::string* out, char32_t rune);

// `s` with every invalid byte replaced by U+FFFD, allocated once at its final size with at least
// `spare_bytes` of capacity after it (room a reader of the text may need past its end).
std::string ToValidUtf8(std::string_view s, size_t spare_bytes = 0);

}  // namespace common

#endif  // FRAMEWORK_COMMON_UTF8_H_
