// Helpers shared by the record runtime's files: member access through the field tables, varint
// forms and the zero tests. Not for use outside framework/types/records.
#ifndef FRAMEWORK_TYPES_RECORDS_WIRE_INTERNAL_H_
#define FRAMEWORK_TYPES_RECORDS_WIRE_INTERNAL_H_

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "framework/common/error.h"
#include "framework/types/records/fields.h"
#include "framework/types/records/message.h"

namespace types::internal {

// Member access and scalar kinds, shared with the writers outside the runtime (fields.h).
using fields::AltAt;
using fields::At;
using fields::IsScalarKind;
using fields::WithScalarType;

// The varint value of a scalar: negative int32 values are sign-extended to 64 bits.
template <class T>
inline uint64_t VarintValue(T v) {
  if constexpr (std::is_same_v<T, int32_t>)
    return static_cast<uint64_t>(static_cast<int64_t>(v));
  else
    return static_cast<uint64_t>(v);
}

inline int VarintSize(uint64_t v) {
  // 1 + floor(bit width - 1) / 7, with 0 taking one byte.
  int bits = 64 - __builtin_clzll(v | 1);
  return (bits * 9 + 64) / 64;
}

inline uint8_t* WriteVarint(uint64_t v, uint8_t* p) {
  if (v < 0x80) {
    *p = static_cast<uint8_t>(v);
    return p + 1;
  }
  while (v >= 0x80) {
    *p++ = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<uint8_t>(v);
  return p;
}

// The scalar read from a varint, as decoding stores it.
template <class T>
inline T FromVarint(uint64_t v) {
  if constexpr (std::is_same_v<T, bool>)
    return v != 0;
  else
    return static_cast<T>(v);
}

// Stores a JSON integer literal (read as unsigned when it has no minus sign, else as signed) in
// *out when it lies within T's range; false, and *out unchanged, otherwise.
template <class T>
bool IntegerFromJson(uint64_t v, T* out) {
  if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
  *out = static_cast<T>(v);
  return true;
}
template <class T>
bool IntegerFromJson(int64_t v, T* out) {
  if constexpr (std::is_unsigned_v<T>) {
    if (v < 0) return false;
    return IntegerFromJson(static_cast<uint64_t>(v), out);
  } else {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    *out = static_cast<T>(v);
    return true;
  }
}

// "types.X.field", for error details.
std::string FieldPath(const MessageInfo& info, const FieldInfo& f);

// True when the plain JSON key `a` names the member `b` apart from letter case: ASCII letters,
// plus the Kelvin sign and the long s, which fold to k and s.
bool EqualFold(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------------------------
// Sizing and encoding. The generated sizers and encoders of the record classes and the
// table-driven ones share these helpers; a record type whose MessageInfo carries no generated
// functions is walked through its field tables.

// What a sizing pass found that makes the record unencodable or its strings invalid. Sizing
// without a SizeCheck (null) skips the UTF-8 test.
struct SizeCheck {
  common::Error structural;  // first null list element or oneof alternative
  common::Error utf8;        // first string that is not valid UTF-8
};

// Records the first invalid string of a sizing pass; out of line, off the common path.
void Utf8Failed(const MessageInfo& info, const FieldInfo& f, SizeCheck* check);
// Records the first null list element or oneof alternative; `what` names which.
void NullFound(const MessageInfo& info, const FieldInfo& f, const char* what, SizeCheck* check);
bool ValidUtf8Slow(std::string_view s);

// True when `s` is valid UTF-8; plain ASCII, the common case, is checked a word at a time.
inline bool Utf8Ok(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) return ValidUtf8Slow(s);
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return ValidUtf8Slow(s);
  }
  return true;
}

inline void CheckUtf8(const MessageInfo& info, const FieldInfo& f, std::string_view s,
                      SizeCheck* check) {
  if (check && check->utf8.ok() && !Utf8Ok(s)) Utf8Failed(info, f, check);
}

// The size of a length-delimited value of `len` bytes, its length prefix included.
inline int64_t LenSize(int64_t len) { return VarintSize(static_cast<uint64_t>(len)) + len; }

// Copies n < 128 bytes inline, without a call to memcpy: fixed-size pieces, the last one ending
// exactly at n (overlapping the one before it), so nothing past dst + n is written.
inline __attribute__((always_inline)) void CopyShort(uint8_t* dst, const char* src, size_t n) {
  if (n >= 32) {
    for (size_t i = 0; i + 32 < n; i += 32) std::memcpy(dst + i, src + i, 32);
    std::memcpy(dst + n - 32, src + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i]);
  }
}

// Writes the length prefix and the bytes of `s`.
inline __attribute__((always_inline)) uint8_t* WriteLen(std::string_view s, uint8_t* p) {
  if (s.size() < 0x80) {
    *p++ = static_cast<uint8_t>(s.size());
    CopyShort(p, s.data(), s.size());
    return p + s.size();
  }
  p = WriteVarint(s.size(), p);
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

inline uint8_t* WriteUnknown(const Message& m, uint8_t* p) {
  const std::string& unknown = m.unknown_fields();
  if (unknown.empty()) return p;
  std::memcpy(p, unknown.data(), unknown.size());
  return p + unknown.size();
}

// Stores the size just computed as the record's cached size (saturated at 2^31-1) and returns it.
inline int64_t StoreSize(const Message& m, int64_t total) {
  total += static_cast<int64_t>(m.unknown_fields().size());
  m.set_cached_size(total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total));
  return total;
}

// List elements are separate heap objects and sizing reads most of each: the loops over a list of
// records ask the cache for the element kPrefetchAhead places ahead, its first kBytes (at most
// eight lines), before they reach it.
inline constexpr size_t kPrefetchAhead = 4;
template <size_t kBytes>
inline __attribute__((always_inline)) void PrefetchRecord(const Message* m) {
  if (!m) return;
  const char* q = reinterpret_cast<const char*>(m);
  for (size_t off = 0; off < kBytes && off < 512; off += 64) __builtin_prefetch(q + off);
}

// The encoded size of record `m` of type `info`, refreshing the cached sizes inside it.
int64_t SizeRecord(const Message& m, const MessageInfo& info, SizeCheck* check);
// Writes record `m` of type `info` from the cached sizes of its last sizing; returns the end.
uint8_t* EncodeRecord(const Message& m, const MessageInfo& info, uint8_t* p);

// One field of `m` through its table entry: its encoded size, and its encoding. The generated
// functions use them for the rarer member kinds (lists of scalars, maps, oneof alternatives).
int64_t SizeFieldByTable(const Message& m, const MessageInfo& info, const FieldInfo& f,
                         SizeCheck* check);
uint8_t* EncodeFieldByTable(const Message& m, const FieldInfo& f, uint8_t* p);

// The whole record, nested records included, through the field tables alone, never through
// generated functions: the reference the generated functions are checked against.
int64_t SizeRecordByTable(const Message& m, const MessageInfo& info, SizeCheck* check);
uint8_t* EncodeRecordByTable(const Message& m, const MessageInfo& info, uint8_t* p);

}  // namespace types::internal

#endif  // FRAMEWORK_TYPES_RECORDS_WIRE_INTERNAL_H_
