#include "monitor/common/rpc/json_binding.h"

#include "framework/common/utf8.h"

namespace monitor::rpc {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

::common::Error TypeError(const Json& v, std::string_view member, std::string_view want) {
  std::string got = v.is_number() ? "number" : std::string(v.type_name());
  return ::common::Error(ErrReplyType, "cannot read " + got + " into " + std::string(member) +
                                           " (" + std::string(want) + ")");
}

// Reads an integer literal into [min, max]; floats and out-of-range values fail.
::common::Error ReadRange(const Json& v, std::string_view member, std::string_view want,
                          int64_t min, int64_t max, int64_t* out) {
  if (v.is_null()) return {};
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (max < 0 || u > static_cast<uint64_t>(max)) return TypeError(v, member, want);
    *out = static_cast<int64_t>(u);
    return {};
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < min || i > max) return TypeError(v, member, want);
    *out = i;
    return {};
  }
  return TypeError(v, member, want);
}

}  // namespace

bool EqualFold(std::string_view key, std::string_view field) {
  size_t i = 0;
  size_t j = 0;
  while (i < key.size() && j < field.size()) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    const char f = LowerAscii(field[j]);
    if (c < 0x80) {
      if (LowerAscii(static_cast<char>(c)) != f) return false;
      ++i;
    } else {
      char32_t rune;
      const size_t width = ::common::DecodeUtf8(key, i, &rune);
      if (!((rune == 0x212A && f == 'k') || (rune == 0x017F && f == 's'))) return false;
      i += width;
    }
    ++j;
  }
  return i == key.size() && j == field.size();
}

int MatchKey(std::string_view key, std::initializer_list<std::string_view> fields) {
  int index = 0;
  for (std::string_view f : fields) {
    if (f == key) return index;
    ++index;
  }
  index = 0;
  for (std::string_view f : fields) {
    if (EqualFold(key, f)) return index;
    ++index;
  }
  return -1;
}

::common::Error ReadString(const Json& v, std::string_view member, std::string* out) {
  if (v.is_null()) return {};
  if (!v.is_string()) return TypeError(v, member, "string");
  *out = v.get_ref<const std::string&>();
  return {};
}

::common::Error ReadBool(const Json& v, std::string_view member, bool* out) {
  if (v.is_null()) return {};
  if (!v.is_boolean()) return TypeError(v, member, "bool");
  *out = v.get<bool>();
  return {};
}

::common::Error ReadInt64(const Json& v, std::string_view member, int64_t* out) {
  return ReadRange(v, member, "int64", INT64_MIN, INT64_MAX, out);
}

::common::Error ReadInt32(const Json& v, std::string_view member, int32_t* out) {
  int64_t wide = *out;
  ::common::Error err = ReadRange(v, member, "int32", INT32_MIN, INT32_MAX, &wide);
  if (!err) *out = static_cast<int32_t>(wide);
  return err;
}

::common::Error ReadUint64(const Json& v, std::string_view member, uint64_t* out) {
  if (v.is_null()) return {};
  if (!v.is_number_unsigned()) {
    // A non-negative integer may also be stored as signed by the parser.
    if (v.is_number_integer() && v.get<int64_t>() >= 0) {
      *out = static_cast<uint64_t>(v.get<int64_t>());
      return {};
    }
    return TypeError(v, member, "uint64");
  }
  *out = v.get<uint64_t>();
  return {};
}

}  // namespace monitor::rpc
