// Walking a record's fields through its type's field tables (MessageInfo, FieldInfo in
// message.h): the member a table entry names, and the C++ type of a scalar kind. For writers of
// record forms outside the runtime, such as the message JSON writer.
//
// Thread-safety: plain reads and writes of the record's members; the record's own rules apply.
#ifndef FRAMEWORK_TYPES_RECORDS_FIELDS_H_
#define FRAMEWORK_TYPES_RECORDS_FIELDS_H_

#include <cstdint>

#include "framework/types/records/message.h"

namespace types::fields {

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

}  // namespace types::fields

#endif  // FRAMEWORK_TYPES_RECORDS_FIELDS_H_
