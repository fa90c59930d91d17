// Helpers shared by the record runtime's files: member access through the field tables, varint
// forms and the zero tests. Not for use outside framework/types.
#ifndef FRAMEWORK_TYPES_WIRE_INTERNAL_H_
#define FRAMEWORK_TYPES_WIRE_INTERNAL_H_

#include <cstdint>
#include <string>

#include "framework/types/message.h"

namespace types::internal {

// The member at `offset` of a record (or of a oneof wrapper). Record and wrapper classes have
// their polymorphic base first, so the base pointer is the object's address.
template <class T>
inline T& At(Message* m, uint32_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(m) + offset);
}
template <class T>
inline const T& At(const Message* m, uint32_t offset) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(m) + offset);
}
template <class T>
inline T& AltAt(OneofAlt* a, uint32_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(a) + offset);
}
template <class T>
inline const T& AltAt(const OneofAlt* a, uint32_t offset) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(a) + offset);
}

inline bool IsScalarKind(FieldKind k) { return k <= FieldKind::kUint64; }

// Calls fn with a typed null pointer naming the C++ member type of a scalar kind.
template <class Fn>
inline decltype(auto) WithScalarType(FieldKind k, Fn&& fn) {
  switch (k) {
    case FieldKind::kBool:
      return fn(static_cast<bool*>(nullptr));
    case FieldKind::kInt32:
      return fn(static_cast<int32_t*>(nullptr));
    case FieldKind::kInt64:
      return fn(static_cast<int64_t*>(nullptr));
    case FieldKind::kUint32:
      return fn(static_cast<uint32_t*>(nullptr));
    default:
      return fn(static_cast<uint64_t*>(nullptr));
  }
}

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

// "types.X.field", for error details.
std::string FieldPath(const MessageInfo& info, const FieldInfo& f);

}  // namespace types::internal

#endif  // FRAMEWORK_TYPES_WIRE_INTERNAL_H_
