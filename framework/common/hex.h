// Hex text of byte strings: "0x" followed by two lower-case digits per byte.
//
// Pure functions; safe from any thread.
#ifndef FRAMEWORK_COMMON_HEX_H_
#define FRAMEWORK_COMMON_HEX_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/common/error.h"

namespace common {

// The error FromHex gives at the first character that is not a hex digit; its detail text names
// that character.
inline constexpr ErrorValue ErrInvalidHexChar{"ErrInvalidHexChar", "invalid hex character"};

// "0x" and two lower-case hex digits per byte, most significant first; the empty text (without
// the prefix) for no bytes.
std::string ToHex(std::string_view bytes);
std::string ToHex(std::span<const uint8_t> bytes);

// Decodes hex text into *out (which is replaced). A text of fewer than two characters gives no
// bytes and success; otherwise an optional "0x" or "0X" prefix is dropped and an odd number of
// digits gets a leading "0". Digits of either case are accepted. At the first character that is
// not a hex digit decoding stops: the result is ErrInvalidHexChar naming that character, and
// *out holds the bytes decoded before it (callers treat the call as failed).
Error FromHex(std::string_view text, std::string* out);

// The same, with the bytes and the error returned together.
struct HexDecoded {
  std::string bytes;  // the whole decoding on success, the bytes before the bad character on error
  Error error;
};
HexDecoded FromHex(std::string_view text);

}  // namespace common

#endif  // FRAMEWORK_COMMON_HEX_H_
