// Typed reading of configuration values.
#include "framework/types/value.h"

#include <string_view>

namespace types {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses the hexadecimal digits after "0x"; 0 when there are none, one is not a digit, or the
// number needs more than 64 bits.
uint64_t ParseHex64(std::string_view digits) {
  if (digits.empty()) return 0;
  uint64_t n = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return 0;
    if (n > (UINT64_MAX >> 4)) return 0;
    n = (n << 4) | static_cast<uint64_t>(d);
  }
  return n;
}

}  // namespace

int64_t ValueToInt(const Value& v) {
  if (const int64_t* i = v.get_if<int64_t>()) return *i;
  if (const std::string* s = v.get_if<std::string>()) {
    if (s->size() >= 2 && (*s)[0] == '0' && (*s)[1] == 'x') {
      return static_cast<int64_t>(ParseHex64(std::string_view(*s).substr(2)));
    }
  }
  return 0;
}

std::string ValueToString(const Value& v) {
  if (const std::string* s = v.get_if<std::string>()) return *s;
  return std::string();
}

std::vector<std::string> ValueToStringList(const Value& v) {
  std::vector<std::string> out;
  if (const ValueList* list = v.get_if<ValueList>()) {
    for (const Value& e : *list) {
      if (const std::string* s = e.get_if<std::string>()) out.push_back(*s);
    }
  }
  return out;
}

}  // namespace types
