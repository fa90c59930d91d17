// Hex text conversion.
#include "framework/common/hex.h"

namespace common {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The value of one hex digit, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Error BadChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  std::string detail = "invalid hex character 0x";
  detail += kDigits[byte >> 4];
  detail += kDigits[byte & 0x0f];
  if (byte > 0x20 && byte < 0x7f) {
    detail += " '";
    detail += c;
    detail += '\'';
  }
  return Error(ErrInvalidHexChar, std::move(detail));
}

}  // namespace

std::string ToHex(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  std::string out;
  out.reserve(2 + 2 * bytes.size());
  out += "0x";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
  return out;
}

std::string ToHex(std::span<const uint8_t> bytes) {
  return ToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Error FromHex(std::string_view text, std::string* out) {
  out->clear();
  // The length check looks at the text as given, before the prefix is dropped: "0x" alone
  // passes it and decodes to nothing, a single digit does not and also decodes to nothing.
  if (text.size() < 2) return Error();
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  out->reserve((text.size() + 1) / 2);
  size_t i = 0;
  if (text.size() % 2 == 1) {
    // An odd count is read as if a "0" stood in front, so the first digit is a byte alone.
    const int lo = DigitValue(text[0]);
    if (lo < 0) return BadChar(text[0]);
    out->push_back(static_cast<char>(lo));
    i = 1;
  }
  for (; i < text.size(); i += 2) {
    const int hi = DigitValue(text[i]);
    if (hi < 0) return BadChar(text[i]);
    const int lo = DigitValue(text[i + 1]);
    if (lo < 0) return BadChar(text[i + 1]);
    out->push_back(static_cast<char>(hi << 4 | lo));
  }
  return Error();
}

HexDecoded FromHex(std::string_view text) {
  HexDecoded result;
  result.error = FromHex(text, &result.bytes);
  return result;
}

}  // namespace common
