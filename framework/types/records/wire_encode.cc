// Binary form: encoded size (which refreshes the cached sizes) and encoding, one linear pass over
// each record's fields in wire order (plain fields by number, the held oneof alternative, the
// unknown-field bytes), with nested length prefixes taken from the cached sizes. Record types with
// generated sizers and encoders (MessageInfo::wire_size / wire_write) use those; the table-driven
// walk here serves the others, the rarer member kinds the generated code hands back, and the
// checks of the generated code.
#include "framework/common/utf8.h"
#include "framework/types/records/wire_internal.h"

namespace types {
namespace internal {

std::string FieldPath(const MessageInfo& info, const FieldInfo& f) {
  return std::string(info.full_name) + "." + f.name;
}

bool ValidUtf8Slow(std::string_view s) { return common::ValidUtf8(s); }

void Utf8Failed(const MessageInfo& info, const FieldInfo& f, SizeCheck* check) {
  if (check && check->utf8.ok()) {
    check->utf8 = common::Error(ErrRecordInvalidUtf8,
                                "string field " + FieldPath(info, f) + " holds invalid UTF-8");
  }
}

void NullFound(const MessageInfo& info, const FieldInfo& f, const char* what, SizeCheck* check) {
  if (check && check->structural.ok()) {
    check->structural =
        common::Error(ErrRecordNil, std::string(what) + " in field " + FieldPath(info, f));
  }
}

namespace {

// Forward declarations, needed because nested records make these walks and SizeSub/EncodeSub call
// each other. With kTableOnly true, no generated function is used at any depth.
template <bool kTableOnly>
int64_t SizeByTable(const Message& m, const MessageInfo& info, SizeCheck* check);
template <bool kTableOnly>
uint8_t* EncodeByTable(const Message& m, const MessageInfo& info, uint8_t* p);

// A nested record: through its type's generated sizer when it has one (unless the whole walk is
// table-driven). `info` is the record's own type, known from the referring field, which spares a
// virtual call.
template <bool kTableOnly>
inline int64_t SizeSub(const Message& m, const MessageInfo& info, SizeCheck* check) {
  // Only the mixed walk may hand off to generated code. SizeRecordByTable stays table-driven all
  // the way down, which is what lets it serve as a reference.
  if constexpr (!kTableOnly) {
    if (info.wire_size) return info.wire_size(m, check);
  }
  return SizeByTable<kTableOnly>(m, info, check);
}

template <bool kTableOnly>
inline uint8_t* EncodeSub(const Message& m, const MessageInfo& info, uint8_t* p) {
  if constexpr (!kTableOnly) {
    if (info.wire_write) return info.wire_write(m, p);
  }
  return EncodeByTable<kTableOnly>(m, info, p);
}

// Tag, length prefix and payload together. For example, a one-byte tag with a 6-byte payload gives
// 1 + 1 + 6 = 8.
inline int64_t LenField(const FieldInfo& f, int64_t len) { return f.tag_size + LenSize(len); }

template <bool kTableOnly>
int64_t NestedSize(const Message* sub, const MessageInfo& info, SizeCheck* check) {
  // A null record counts as 0 bytes of payload. LenField then still charges tag plus a one-byte
  // zero length, which is what WriteNested writes for null.
  return sub ? SizeSub<kTableOnly>(*sub, info, check) : 0;
}

template <bool kTableOnly>
int64_t SizeAlt(const MessageInfo& info, const FieldInfo& f, const OneofAlt* alt,
                SizeCheck* check) {
  // Called only for the alternative the group holds. A held scalar is sized even when zero, unlike
  // plain singular members.
  if (IsScalarKind(f.kind)) {
    return WithScalarType(f.kind, [&](auto* type) -> int64_t {
      using T = std::remove_pointer_t<decltype(type)>;
      return f.tag_size + VarintSize(VarintValue(AltAt<T>(alt, f.alt_offset)));
    });
  }
  if (f.kind == FieldKind::kMessage) {
    const Message* sub = AltAt<MessagePtr>(alt, f.alt_offset).get();
    // A null message alternative is reported but still sized as tag plus zero length, so the size
    // stays equal to what EncodeField writes.
    if (!sub) NullFound(info, f, "nil oneof alternative", check);
    return LenField(f, NestedSize<kTableOnly>(sub, *f.message_type, check));
  }
  const std::string& s = AltAt<std::string>(alt, f.alt_offset);
  // Only string alternatives are checked for UTF-8. Bytes alternatives are not.
  if (f.kind == FieldKind::kString) CheckUtf8(info, f, s, check);
  return LenField(f, static_cast<int64_t>(s.size()));
}

// Packs label and kind into one constexpr value so the pair can be a case label. Distinct pairs
// get distinct values only while every kind value stays below 8.
constexpr int Op(FieldLabel label, FieldKind kind) {
  return static_cast<int>(label) * 8 + static_cast<int>(kind);
}
inline int Op(const FieldInfo& f) { return Op(f.label, f.kind); }

template <bool kTableOnly>
inline __attribute__((always_inline)) int64_t SizeField(const Message& m, const MessageInfo& info,
                                                        const FieldInfo& f, SizeCheck* check) {
  // Fast paths for the common singular members.
  switch (Op(f)) {
    case Op(FieldLabel::kSingular, FieldKind::kInt64): {
      int64_t v = At<int64_t>(&m, f.offset);
      // Zero is left out. A negative value cast to uint64 fills all 64 bits, so -1 takes
      // (64*9+64)/64 = 10 bytes.
      return v ? f.tag_size + VarintSize(static_cast<uint64_t>(v)) : 0;
    }
    case Op(FieldLabel::kSingular, FieldKind::kInt32): {
      int32_t v = At<int32_t>(&m, f.offset);
      // VarintValue sign-extends, so a negative int32 also takes ten bytes, not five.
      return v ? f.tag_size + VarintSize(VarintValue(v)) : 0;
    }
    case Op(FieldLabel::kSingular, FieldKind::kBytes): {
      const Bytes& b = At<Bytes>(&m, f.offset);
      // A null Bytes and a present empty one are both left out.
      return (b && !b->empty()) ? LenField(f, static_cast<int64_t>(b->size())) : 0;
    }
    case Op(FieldLabel::kSingular, FieldKind::kString): {
      const std::string& s = At<std::string>(&m, f.offset);
      // The empty check comes first, so empty strings skip the UTF-8 test.
      if (s.empty()) return 0;
      CheckUtf8(info, f, s, check);
      return LenField(f, static_cast<int64_t>(s.size()));
    }
    case Op(FieldLabel::kSingular, FieldKind::kMessage):
      // A present record is written even when it sizes to 0. The result is tag plus length 0,
      // whereas a null pointer writes nothing.
      if (const Message* sub = At<MessagePtr>(&m, f.offset).get()) {
        return LenField(f, SizeSub<kTableOnly>(*sub, *f.message_type, check));
      }
      return 0;
    default:
      break;
  }
  int64_t total = 0;
  switch (f.label) {
    case FieldLabel::kSingular:
      // Only the scalar kinds without a fast path above are left.
      return WithScalarType(f.kind, [&](auto* type) -> int64_t {
        using T = std::remove_pointer_t<decltype(type)>;
        T v = At<T>(&m, f.offset);
        // Every remaining singular scalar is left out when it tests false (zero, or false for
        // bool).
        return v ? f.tag_size + VarintSize(VarintValue(v)) : 0;
      });
    case FieldLabel::kRepeated:
      if (IsScalarKind(f.kind)) {
        return WithScalarType(f.kind, [&](auto* type) -> int64_t {
          using T = std::remove_pointer_t<decltype(type)>;
          const List<T>& list = At<List<T>>(&m, f.offset);
          // An empty list writes nothing, not even a zero-length packed entry.
          if (list.empty()) return 0;
          int64_t data = 0;
          for (T v : list) data += VarintSize(VarintValue(v));
          // Packed means one tag and length around all values; otherwise each value gets its own
          // tag. For 1, 300 and -1 the payload is 1 + 2 + 10 = 13 bytes, so the entry takes 1 + 1
          // + 13 = 15 bytes.
          if (f.packed) return LenField(f, data);
          return data + static_cast<int64_t>(list.size()) * f.tag_size;
        });
      }
      if (f.kind == FieldKind::kMessage) {
        for (const MessagePtr& e : At<MessageList>(&m, f.offset).items()) {
          // A null element is reported yet still counted as tag plus a zero length, matching what
          // WriteNested writes.
          if (!e) NullFound(info, f, "nil list element", check);
          total += LenField(f, NestedSize<kTableOnly>(e.get(), *f.message_type, check));
        }
        return total;
      }
      // Covers both string and bytes lists. Empty elements are counted, since each element is
      // written.
      for (const std::string& s : At<List<std::string>>(&m, f.offset)) {
        if (f.kind == FieldKind::kString) CheckUtf8(info, f, s, check);
        total += LenField(f, static_cast<int64_t>(s.size()));
      }
      return total;
    case FieldLabel::kMap:
      for (const auto& [key, value] : At<BoolMap>(&m, f.offset)) {
        CheckUtf8(info, f, key, check);
        // Each entry is a key tag byte, the key's length prefix and bytes, then two bytes for the
        // value tag and value. Both are written even when empty or false, so key "a" gives 1 + 1 +
        // 1 + 2 = 5.
        int64_t entry = 1 + VarintSize(key.size()) + static_cast<int64_t>(key.size()) + 2;
        total += LenField(f, entry);
      }
      return total;
    case FieldLabel::kOneof: {
      const OneofStorage& group = At<OneofStorage>(&m, f.offset);
      // Each alternative has its own table entry over the same OneofStorage. Only the entry whose
      // number the group holds contributes.
      if (group.number() == f.number) return SizeAlt<kTableOnly>(info, f, group.get(), check);
      return 0;
    }
  }
  return 0;
}

template <bool kTableOnly>
int64_t SizeByTable(const Message& m, const MessageInfo& info, SizeCheck* check) {
  int64_t total = 0;
  // Sizing walks the table in declaration order, since order does not change a sum. Only encoding
  // follows wire_order.
  for (uint16_t i = 0; i < info.field_count; ++i) {
    total += SizeField<kTableOnly>(m, info, info.fields[i], check);
  }
  // The cached size stored here, unknown bytes included, is what WriteNested later writes as this
  // record's length prefix. A record must therefore be sized before its enclosing record is
  // encoded.
  return StoreSize(m, total);
}

inline __attribute__((always_inline)) uint8_t* WriteTag(const FieldInfo& f, uint8_t* p) {
  // Tags are pre-encoded in the table. The common one-byte tag is stored without a memcpy call.
  if (f.tag_size == 1) {
    *p = f.tag[0];
  } else {
    std::memcpy(p, f.tag, f.tag_size);
  }
  return p + f.tag_size;
}

inline uint8_t* WriteBytes(const FieldInfo& f, std::string_view s, uint8_t* p) {
  return WriteLen(s, WriteTag(f, p));
}

template <bool kTableOnly>
inline uint8_t* WriteNested(const FieldInfo& f, const Message* sub, uint8_t* p) {
  p = WriteTag(f, p);
  // A null record is written as tag plus length 0, the same bytes NestedSize and LenField counted.
  if (!sub) {
    *p++ = 0;
    return p;
  }
  // The length comes from the last sizing pass, not from recounting the record.
  p = WriteVarint(static_cast<uint32_t>(sub->cached_size()), p);
  return EncodeSub<kTableOnly>(*sub, *f.message_type, p);
}

template <bool kTableOnly>
inline __attribute__((always_inline)) uint8_t* EncodeField(const Message& m, const FieldInfo& f,
                                                           uint8_t* p) {
  // Mirrors SizeField case for case. Any difference in what is left out makes the end pointer miss
  // begin + size in AppendEncoded.
  switch (Op(f)) {
    case Op(FieldLabel::kSingular, FieldKind::kInt64): {
      int64_t v = At<int64_t>(&m, f.offset);
      return v ? WriteVarint(static_cast<uint64_t>(v), WriteTag(f, p)) : p;
    }
    case Op(FieldLabel::kSingular, FieldKind::kInt32): {
      int32_t v = At<int32_t>(&m, f.offset);
      return v ? WriteVarint(VarintValue(v), WriteTag(f, p)) : p;
    }
    case Op(FieldLabel::kSingular, FieldKind::kBytes): {
      const Bytes& b = At<Bytes>(&m, f.offset);
      return (b && !b->empty()) ? WriteBytes(f, *b, p) : p;
    }
    case Op(FieldLabel::kSingular, FieldKind::kString): {
      const std::string& s = At<std::string>(&m, f.offset);
      return s.empty() ? p : WriteBytes(f, s, p);
    }
    case Op(FieldLabel::kSingular, FieldKind::kMessage):
      if (const Message* sub = At<MessagePtr>(&m, f.offset).get()) {
        return WriteNested<kTableOnly>(f, sub, p);
      }
      return p;
    default:
      break;
  }
  switch (f.label) {
    case FieldLabel::kSingular:
      // Only the scalar kinds without a fast path above are left.
      return WithScalarType(f.kind, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        T v = At<T>(&m, f.offset);
        if (!v) return p;
        return WriteVarint(VarintValue(v), WriteTag(f, p));
      });
    case FieldLabel::kRepeated:
      if (IsScalarKind(f.kind)) {
        return WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          const List<T>& list = At<List<T>>(&m, f.offset);
          if (list.empty()) return p;
          if (f.packed) {
            // The packed payload length is recounted here, the same sum SizeField took, because
            // lists cache no size of their own.
            uint64_t data = 0;
            for (T v : list) data += VarintSize(VarintValue(v));
            p = WriteVarint(data, WriteTag(f, p));
            for (T v : list) p = WriteVarint(VarintValue(v), p);
          } else {
            for (T v : list) p = WriteVarint(VarintValue(v), WriteTag(f, p));
          }
          return p;
        });
      }
      if (f.kind == FieldKind::kMessage) {
        for (const MessagePtr& e : At<MessageList>(&m, f.offset).items()) {
          // Null elements go through WriteNested as tag plus 00, as sizing counted them.
          p = WriteNested<kTableOnly>(f, e.get(), p);
        }
        return p;
      }
      // Empty strings are written too, as tag plus 00.
      for (const std::string& s : At<List<std::string>>(&m, f.offset)) p = WriteBytes(f, s, p);
      return p;
    case FieldLabel::kMap:
      for (const auto& [key, value] : At<BoolMap>(&m, f.offset)) {
        p = WriteTag(f, p);
        // The entry length must equal SizeField's count. Inside the entry, 0x0a and 0x10 below are
        // the tags of field 1 (length-delimited key) and field 2 (varint value).
        p = WriteVarint(1 + VarintSize(key.size()) + key.size() + 2, p);
        *p++ = 0x0a;
        p = WriteVarint(key.size(), p);
        std::memcpy(p, key.data(), key.size());
        p += key.size();
        *p++ = 0x10;
        *p++ = value ? 1 : 0;
      }
      return p;
    case FieldLabel::kOneof: {
      const OneofStorage& group = At<OneofStorage>(&m, f.offset);
      const OneofAlt* alt = group.get();
      // Nothing is held, or another alternative is, so this entry writes nothing. A held scalar
      // below is written even when zero.
      if (!alt || alt->AltNumber() != f.number) return p;
      if (IsScalarKind(f.kind)) {
        return WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          return WriteVarint(VarintValue(AltAt<T>(alt, f.alt_offset)), WriteTag(f, p));
        });
      }
      if (f.kind == FieldKind::kMessage) {
        // A null alternative, already reported during sizing, becomes tag plus length 0.
        return WriteNested<kTableOnly>(f, AltAt<MessagePtr>(alt, f.alt_offset).get(), p);
      }
      return WriteBytes(f, AltAt<std::string>(alt, f.alt_offset), p);
    }
  }
  return p;
}

template <bool kTableOnly>
uint8_t* EncodeByTable(const Message& m, const MessageInfo& info, uint8_t* p) {
  for (uint16_t i = 0; i < info.field_count; ++i) {
    // wire_order maps each position to an index into fields, so output follows the type's wire
    // order, not table order. Unknown bytes always come last.
    p = EncodeField<kTableOnly>(m, info.fields[info.wire_order[i]], p);
  }
  return WriteUnknown(m, p);
}

}  // namespace

int64_t SizeRecord(const Message& m, const MessageInfo& info, SizeCheck* check) {
  // Generated functions are used wherever a type has them, at every nesting depth.
  return SizeSub<false>(m, info, check);
}

uint8_t* EncodeRecord(const Message& m, const MessageInfo& info, uint8_t* p) {
  return EncodeSub<false>(m, info, p);
}

// For generated code that handles only one member through the table. Nested records inside it may
// still use their generated functions.
int64_t SizeFieldByTable(const Message& m, const MessageInfo& info, const FieldInfo& f,
                         SizeCheck* check) {
  return SizeField<false>(m, info, f, check);
}

uint8_t* EncodeFieldByTable(const Message& m, const FieldInfo& f, uint8_t* p) {
  return EncodeField<false>(m, f, p);
}

int64_t SizeRecordByTable(const Message& m, const MessageInfo& info, SizeCheck* check) {
  return SizeByTable<true>(m, info, check);
}

uint8_t* EncodeRecordByTable(const Message& m, const MessageInfo& info, uint8_t* p) {
  return EncodeByTable<true>(m, info, p);
}

}  // namespace internal

using internal::EncodeRecord;
using internal::SizeCheck;
using internal::SizeRecord;

// A null check skips the UTF-8 test and drops structural findings, but the cached sizes are still
// refreshed.
int64_t Size(const Message& m) { return SizeRecord(m, m.Info(), nullptr); }

common::Error AppendEncoded(const Message& m, std::string* out, bool /*deterministic*/) {
  const MessageInfo& info = m.Info();
  SizeCheck check;
  // Sizing must run right before encoding, since encoding reads the cached sizes it leaves behind.
  int64_t size = SizeRecord(m, info, &check);
  // Returned before *out is touched, so earlier content stays exactly as it was.
  if (!check.structural.ok()) return check.structural;
  // Cached sizes saturate at INT32_MAX, so a larger record could not carry correct length
  // prefixes.
  if (size > INT32_MAX) return ErrRecordTooLarge;
  size_t old = out->size();
  out->resize(old + static_cast<size_t>(size));
  // Taken after the resize, since resizing may move the buffer.
  uint8_t* begin = reinterpret_cast<uint8_t*>(out->data()) + old;
  uint8_t* end = EncodeRecord(m, info, begin);
  // If the bytes written differ from the size just counted, the appended region is dropped again.
  if (end != begin + size) {
    // Only reachable when the record changed while it was being encoded.
    out->resize(old);
    return common::Error(ErrRecordMalformed, "record changed while being encoded");
  }
  // An invalid UTF-8 error comes back only after the full encoding is in *out, so the bytes stay
  // written.
  return check.utf8;
}

common::Result<std::string> Encode(const Message& m) {
  std::string out;
  common::Error err = AppendEncoded(m, &out, false);
  if (!err.ok()) return err;
  return out;
}

}  // namespace types
