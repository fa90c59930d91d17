// Binary form: encoded size (which refreshes the cached sizes) and encoding, one linear pass over
// each record's fields in wire order (plain fields by number, the held oneof alternative, the
// unknown-field bytes), with nested length prefixes taken from the cached sizes.
#include <climits>
#include <cstring>

#include "framework/common/utf8.h"
#include "framework/types/wire_internal.h"

namespace types {
namespace {

using internal::AltAt;
using internal::At;
using internal::VarintSize;
using internal::WriteVarint;

// What a sizing pass found that makes the record unencodable or its strings invalid.
struct SizeCheck {
  // A structural error makes AppendEncoded stop before writing anything.
  common::Error structural;  // first null list element or oneof alternative
  // The UTF-8 error is returned after the bytes are written, so AppendEncoded leaves them appended
  // even then.
  common::Error utf8;        // first string that is not valid UTF-8
};

int64_t SizeRecord(const Message& m, const MessageInfo& info, SizeCheck* check);

// Size of a length-delimited field: tag, varint length, then payload. A 5-byte payload takes
// tag_size + 1 + 5.
inline int64_t LenField(const FieldInfo& f, int64_t len) {
  return f.tag_size + VarintSize(static_cast<uint64_t>(len)) + len;
}

bool Utf8Ok(std::string_view s);

// Keeps only the first invalid string. A null `check`, as Size passes, skips validation.
void CheckUtf8(const MessageInfo& info, const FieldInfo& f, std::string_view s, SizeCheck* check) {
  if (check && check->utf8.ok() && !Utf8Ok(s)) {
    check->utf8 =
        common::Error(ErrRecordInvalidUtf8,
                      "string field " + internal::FieldPath(info, f) + " holds invalid UTF-8");
  }
}

// Records only the first null found, and nothing at all when `check` is null.
void NullFound(const MessageInfo& info, const FieldInfo& f, const char* what, SizeCheck* check) {
  if (check && check->structural.ok()) {
    check->structural = common::Error(
        ErrRecordNil, std::string(what) + " in field " + internal::FieldPath(info, f));
  }
}

// A null record counts as zero bytes, matching WriteNested, which writes a zero length for it.
int64_t NestedSize(const Message* sub, const MessageInfo& info, SizeCheck* check) {
  return sub ? SizeRecord(*sub, info, check) : 0;
}

// Scalar alternatives are counted even when zero, unlike singular fields, and EncodeField writes
// them likewise. Only string alternatives get the UTF-8 check, not bytes.
int64_t SizeAlt(const MessageInfo& info, const FieldInfo& f, const OneofAlt* alt,
                SizeCheck* check) {
  if (internal::IsScalarKind(f.kind)) {
    return internal::WithScalarType(f.kind, [&](auto* type) -> int64_t {
      using T = std::remove_pointer_t<decltype(type)>;
      return f.tag_size + VarintSize(internal::VarintValue(AltAt<T>(alt, f.alt_offset)));
    });
  }
  if (f.kind == FieldKind::kMessage) {
    const Message* sub = AltAt<MessagePtr>(alt, f.alt_offset).get();
    if (!sub) NullFound(info, f, "nil oneof alternative", check);
    return LenField(f, NestedSize(sub, *f.message_type, check));
  }
  const std::string& s = AltAt<std::string>(alt, f.alt_offset);
  if (f.kind == FieldKind::kString) CheckUtf8(info, f, s, check);
  return LenField(f, static_cast<int64_t>(s.size()));
}

// True when `s` is valid UTF-8; plain ASCII, the common case, is checked a word at a time.
bool Utf8Ok(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // When any byte in the 8-byte word has its high bit set, the whole text goes to full
    // validation. Pure ASCII never leaves the fast loop.
    if (w & 0x8080808080808080ull) return common::ValidUtf8(s);
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return common::ValidUtf8(s);
  }
  return true;
}

// Folds label and kind into one switch key, so the common singular cases are handled by a single
// switch before the general dispatch.
constexpr int Op(FieldLabel label, FieldKind kind) {
  return static_cast<int>(label) * 8 + static_cast<int>(kind);
}
inline int Op(const FieldInfo& f) { return Op(f.label, f.kind); }

// `info` is the record's own type, known from the referring field, which spares a virtual call.
int64_t SizeRecord(const Message& m, const MessageInfo& info, SizeCheck* check) {
  int64_t total = 0;
  for (uint16_t i = 0; i < info.field_count; ++i) {
    const FieldInfo& f = info.fields[i];
    // Fast paths for the common singular members.
    switch (Op(f)) {
      case Op(FieldLabel::kSingular, FieldKind::kInt64): {
        int64_t v = At<int64_t>(&m, f.offset);
        if (v) total += f.tag_size + VarintSize(static_cast<uint64_t>(v));
        continue;
      }
      case Op(FieldLabel::kSingular, FieldKind::kInt32): {
        int32_t v = At<int32_t>(&m, f.offset);
        if (v) total += f.tag_size + VarintSize(internal::VarintValue(v));
        continue;
      }
      case Op(FieldLabel::kSingular, FieldKind::kBytes): {
        const Bytes& b = At<Bytes>(&m, f.offset);
        if (b && !b->empty()) total += LenField(f, static_cast<int64_t>(b->size()));
        continue;
      }
      case Op(FieldLabel::kSingular, FieldKind::kString): {
        const std::string& s = At<std::string>(&m, f.offset);
        if (!s.empty()) {
          CheckUtf8(info, f, s, check);
          total += LenField(f, static_cast<int64_t>(s.size()));
        }
        continue;
      }
      case Op(FieldLabel::kSingular, FieldKind::kMessage):
        if (const Message* sub = At<MessagePtr>(&m, f.offset).get()) {
          total += LenField(f, SizeRecord(*sub, *f.message_type, check));
        }
        continue;
      default:
        break;
    }
    switch (f.label) {
      case FieldLabel::kSingular:
        if (internal::IsScalarKind(f.kind)) {
          total += internal::WithScalarType(f.kind, [&](auto* type) -> int64_t {
            using T = std::remove_pointer_t<decltype(type)>;
            T v = At<T>(&m, f.offset);
            return v ? f.tag_size + VarintSize(internal::VarintValue(v)) : 0;
          });
        } else if (f.kind == FieldKind::kString) {
          const std::string& s = At<std::string>(&m, f.offset);
          if (!s.empty()) {
            CheckUtf8(info, f, s, check);
            total += LenField(f, static_cast<int64_t>(s.size()));
          }
        } else if (f.kind == FieldKind::kBytes) {
          const Bytes& b = At<Bytes>(&m, f.offset);
          if (b && !b->empty()) total += LenField(f, static_cast<int64_t>(b->size()));
        } else if (const Message* sub = At<MessagePtr>(&m, f.offset).get()) {
          total += LenField(f, SizeRecord(*sub, *f.message_type, check));
        }
        break;
      case FieldLabel::kRepeated:
        if (internal::IsScalarKind(f.kind)) {
          total += internal::WithScalarType(f.kind, [&](auto* type) -> int64_t {
            using T = std::remove_pointer_t<decltype(type)>;
            const List<T>& list = At<List<T>>(&m, f.offset);
            if (list.empty()) return 0;
            int64_t data = 0;
            for (T v : list) data += VarintSize(internal::VarintValue(v));
            // Packed form is one tag and one length over all the varints. Values whose varints
            // take 1, 1 and 2 bytes give data 4 and a field of tag_size + 1 + 4 bytes. Unpacked
            // form is 4 bytes plus one tag per value.
            if (f.packed) return LenField(f, data);
            return data + static_cast<int64_t>(list.size()) * f.tag_size;
          });
        } else if (f.kind == FieldKind::kMessage) {
          for (const MessagePtr& e : At<MessageList>(&m, f.offset).items()) {
            // A null element is reported, yet still sized as an empty record so that Size stays
            // usable without checks.
            if (!e) NullFound(info, f, "nil list element", check);
            total += LenField(f, NestedSize(e.get(), *f.message_type, check));
          }
        } else {
          for (const std::string& s : At<List<std::string>>(&m, f.offset)) {
            if (f.kind == FieldKind::kString) CheckUtf8(info, f, s, check);
            total += LenField(f, static_cast<int64_t>(s.size()));
          }
        }
        break;
      case FieldLabel::kMap:
        for (const auto& [key, value] : At<BoolMap>(&m, f.offset)) {
          CheckUtf8(info, f, key, check);
          // An entry holds a one-byte key tag, the key's length and bytes, then two bytes for the
          // value tag and the boolean. A key "ab" gives 1 + 1 + 2 + 2 = 6.
          int64_t entry = 1 + VarintSize(key.size()) + static_cast<int64_t>(key.size()) + 2;
          total += LenField(f, entry);
        }
        break;
      case FieldLabel::kOneof: {
        const OneofStorage& group = At<OneofStorage>(&m, f.offset);
        if (group.number() == f.number) total += SizeAlt(info, f, group.get(), check);
        break;
      }
    }
  }
  // Unknown-field bytes are carried through unchanged and counted in full.
  total += static_cast<int64_t>(m.unknown_fields().size());
  // The cached size saturates at INT32_MAX, but the full total is returned so that AppendEncoded
  // can reject records above that with ErrRecordTooLarge.
  m.set_cached_size(total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total));
  return total;
}

// Single-byte tags are stored directly; longer ones are copied.
inline __attribute__((always_inline)) uint8_t* WriteTag(const FieldInfo& f, uint8_t* p) {
  if (f.tag_size == 1) {
    *p = f.tag[0];
  } else {
    std::memcpy(p, f.tag, f.tag_size);
  }
  return p + f.tag_size;
}

inline uint8_t* WriteBytes(const FieldInfo& f, std::string_view s, uint8_t* p) {
  p = WriteTag(f, p);
  // Lengths below 128 take one byte. Values of up to 16 bytes are copied byte by byte; longer ones
  // use memcpy.
  if (s.size() < 0x80) {
    *p++ = static_cast<uint8_t>(s.size());
    if (s.size() <= 16) {
      // Short values: a fixed-size copy the compiler can inline, then keep only s.size() bytes.
      for (size_t i = 0; i < s.size(); ++i) p[i] = static_cast<uint8_t>(s[i]);
      return p + s.size();
    }
  } else {
    p = WriteVarint(s.size(), p);
  }
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

uint8_t* EncodeRecord(const Message& m, const MessageInfo& info, uint8_t* p);

// The length prefix is the cached size, so SizeRecord must have run on this record first, and a
// stale cache puts the wrong prefix in the output.
inline uint8_t* WriteNested(const FieldInfo& f, const Message* sub, uint8_t* p) {
  p = WriteTag(f, p);
  if (!sub) {
    *p++ = 0;
    return p;
  }
  p = WriteVarint(static_cast<uint32_t>(sub->cached_size()), p);
  return EncodeRecord(*sub, *f.message_type, p);
}

inline __attribute__((always_inline)) uint8_t* EncodeField(const Message& m, const FieldInfo& f,
                                                           uint8_t* p) {
  // Mirrors SizeRecord case for case; each byte written here must have been counted there, or
  // AppendEncoded's length check fails.
  switch (Op(f)) {
    case Op(FieldLabel::kSingular, FieldKind::kInt64): {
      int64_t v = At<int64_t>(&m, f.offset);
      return v ? WriteVarint(static_cast<uint64_t>(v), WriteTag(f, p)) : p;
    }
    case Op(FieldLabel::kSingular, FieldKind::kInt32): {
      int32_t v = At<int32_t>(&m, f.offset);
      return v ? WriteVarint(internal::VarintValue(v), WriteTag(f, p)) : p;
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
      if (const Message* sub = At<MessagePtr>(&m, f.offset).get()) return WriteNested(f, sub, p);
      return p;
    default:
      break;
  }
  switch (f.label) {
    case FieldLabel::kSingular:
      if (internal::IsScalarKind(f.kind)) {
        return internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          T v = At<T>(&m, f.offset);
          if (!v) return p;
          return WriteVarint(internal::VarintValue(v), WriteTag(f, p));
        });
      }
      if (f.kind == FieldKind::kString) {
        const std::string& s = At<std::string>(&m, f.offset);
        return s.empty() ? p : WriteBytes(f, s, p);
      }
      if (f.kind == FieldKind::kBytes) {
        const Bytes& b = At<Bytes>(&m, f.offset);
        return (b && !b->empty()) ? WriteBytes(f, *b, p) : p;
      }
      if (const Message* sub = At<MessagePtr>(&m, f.offset).get()) return WriteNested(f, sub, p);
      return p;
    case FieldLabel::kRepeated:
      if (internal::IsScalarKind(f.kind)) {
        return internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          const List<T>& list = At<List<T>>(&m, f.offset);
          if (list.empty()) return p;
          if (f.packed) {
            uint64_t data = 0;
            for (T v : list) data += VarintSize(internal::VarintValue(v));
            p = WriteVarint(data, WriteTag(f, p));
            for (T v : list) p = WriteVarint(internal::VarintValue(v), p);
          } else {
            for (T v : list) p = WriteVarint(internal::VarintValue(v), WriteTag(f, p));
          }
          return p;
        });
      }
      if (f.kind == FieldKind::kMessage) {
        for (const MessagePtr& e : At<MessageList>(&m, f.offset).items()) {
          p = WriteNested(f, e.get(), p);
        }
        return p;
      }
      for (const std::string& s : At<List<std::string>>(&m, f.offset)) p = WriteBytes(f, s, p);
      return p;
    case FieldLabel::kMap:
      // Writes the entry counted in SizeRecord. The boolean is written even when false, matching
      // the two bytes counted there.
      for (const auto& [key, value] : At<BoolMap>(&m, f.offset)) {
        p = WriteTag(f, p);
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
      // Writes nothing unless the held alternative is this field.
      if (!alt || alt->AltNumber() != f.number) return p;
      if (internal::IsScalarKind(f.kind)) {
        return internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          return WriteVarint(internal::VarintValue(AltAt<T>(alt, f.alt_offset)), WriteTag(f, p));
        });
      }
      if (f.kind == FieldKind::kMessage) {
        return WriteNested(f, AltAt<MessagePtr>(alt, f.alt_offset).get(), p);
      }
      return WriteBytes(f, AltAt<std::string>(alt, f.alt_offset), p);
    }
  }
  return p;
}

// Walks the fields in wire_order and puts the unknown-field bytes last.
uint8_t* EncodeRecord(const Message& m, const MessageInfo& info, uint8_t* p) {
  for (uint16_t i = 0; i < info.field_count; ++i) {
    p = EncodeField(m, info.fields[info.wire_order[i]], p);
  }
  const std::string& unknown = m.unknown_fields();
  std::memcpy(p, unknown.data(), unknown.size());
  return p + unknown.size();
}

}  // namespace

// Refreshes every cached size without any checks; null elements count as empty records.
int64_t Size(const Message& m) { return SizeRecord(m, m.Info(), nullptr); }

// Sizes first, which also fills the cached sizes that the nested length prefixes need, then grows
// `out` and encodes into it in place.
common::Error AppendEncoded(const Message& m, std::string* out, bool /*deterministic*/) {
  SizeCheck check;
  int64_t size = SizeRecord(m, m.Info(), &check);
  if (!check.structural.ok()) return check.structural;
  if (size > INT32_MAX) return ErrRecordTooLarge;
  size_t old = out->size();
  out->resize(old + static_cast<size_t>(size));
  uint8_t* begin = reinterpret_cast<uint8_t*>(out->data()) + old;
  uint8_t* end = EncodeRecord(m, m.Info(), begin);
  // A length that differs from the sizing pass undoes the growth, leaving `out` as it was.
  if (end != begin + size) {
    // Only reachable when the record changed while it was being encoded.
    out->resize(old);
    return common::Error(ErrRecordMalformed, "record changed while being encoded");
  }
  return check.utf8;
}

// Any error, including invalid UTF-8, discards the bytes and yields only the error.
common::Result<std::string> Encode(const Message& m) {
  std::string out;
  common::Error err = AppendEncoded(m, &out, false);
  if (!err.ok()) return err;
  return out;
}

}  // namespace types
