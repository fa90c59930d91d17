// Standard Base64 (RFC 4648 alphabet, "=" padding), as the plain JSON form writes byte strings.
//
// Pure functions; safe from any thread.
#ifndef FRAMEWORK_COMMON_BASE64_H_
#define FRAMEWORK_COMMON_BASE64_H_

#include <optional>
#include <string>
#include <string_view>

namespace common {

// Appends the padded standard Base64 text of `bytes` to *out.
void AppendBase64(std::string* out, std::string_view bytes);
std::string Base64Encode(std::string_view bytes);

// Decodes padded standard Base64; std::nullopt when the text is not exactly that (wrong length,
// a character outside the alphabet, misplaced padding, non-zero trailing bits).
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace common

#endif  // FRAMEWORK_COMMON_BASE64_H_
