// Binary form: decoding on top of a record's content. Known fields go to their members (records
// merged, lists appended, packed and unpacked numbers mixed, map entries put, a oneof alternative
// replacing what the group held); unknown numbers and known numbers with another wire type are
// kept verbatim in the unknown-field bytes. Unknown groups are skipped with an explicit stack, so
// hostile nesting cannot exhaust the call stack; known records nest at most kMaxRecordDepth deep.
#include <string>
#include <vector>

#include "framework/common/utf8.h"
#include "framework/types/records/wire_internal.h"

namespace types {
namespace {

using internal::AltAt;
using internal::At;

struct Parser {
  common::Error utf8;  // first invalid string, reported once the input has been read

  static common::Error Bad(std::string what) {
    return common::Error(ErrRecordMalformed, std::move(what));
  }

  // Reads a base-128 varint, low 7-bit group first: bytes 0x96 0x01 give 0x16 | (1 << 7) = 150. It
  // fails when the input ends mid-number, and p is left past whatever was read.
  static bool ReadVarint(const char*& p, const char* end, uint64_t* out) {
    uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
      if (p == end) return false;
      uint8_t b = static_cast<uint8_t>(*p++);
      v |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
      if (b < 0x80) {
        *out = v;
        return true;
      }
    }
    return false;  // a tenth byte with the continuation bit
  }

  static common::Error ReadLength(const char*& p, const char* end, std::string_view* out) {
    uint64_t len;
    if (!ReadVarint(p, end, &len)) return Bad("bad length varint");
    // The length is compared as uint64_t against the bytes left before narrowing to size_t, so a
    // huge declared length is rejected instead of wrapping; on success *out views the input
    // without copying.
    if (len > static_cast<uint64_t>(end - p)) return Bad("length runs past the end");
    *out = std::string_view(p, static_cast<size_t>(len));
    p += len;
    return {};
  }

  static common::Error ReadKey(const char*& p, const char* end, uint32_t* number, int* wire) {
    uint64_t key;
    if (!ReadVarint(p, end, &key)) return Bad("bad key varint");
    // Keys wider than 32 bits are rejected; the low three bits are the wire type and the rest the
    // field number, so key 0x12 gives field 2 with wire type 2.
    if (key > 0xffffffffu) return Bad("field number out of range");
    *number = static_cast<uint32_t>(key >> 3);
    *wire = static_cast<int>(key & 7);
    if (*number == 0) return Bad("field number 0");
    // Wire types 6 and 7 stop here, so every later switch on wire only sees 0 to 5.
    if (*wire > 5) return Bad("unknown wire type " + std::to_string(*wire));
    return {};
  }

  // Skips the value of a field whose key was just read. Groups are skipped to their matching end
  // with an explicit stack of open group numbers.
  static common::Error SkipValue(const char*& p, const char* end, uint32_t number, int wire) {
    // A non-group value returns after one pass. A start-group keeps the loop reading keys and
    // values until the stack empties: start 5, varint 1, end 5 pushes 5, skips the varint, then
    // pops and returns. An end-group that does not match the innermost open number fails.
    std::vector<uint32_t> open;
    for (;;) {
      switch (wire) {
        case 0: {
          uint64_t v;
          if (!ReadVarint(p, end, &v)) return Bad("bad varint");
          break;
        }
        case 1:
          if (end - p < 8) return Bad("truncated fixed64");
          p += 8;
          break;
        case 2: {
          std::string_view s;
          if (auto err = ReadLength(p, end, &s)) return err;
          break;
        }
        case 3:
          open.push_back(number);
          break;
        case 4:
          if (open.empty() || open.back() != number) return Bad("unmatched end-group");
          open.pop_back();
          break;
        case 5:
          if (end - p < 4) return Bad("truncated fixed32");
          p += 4;
          break;
      }
      if (open.empty()) return {};
      // Input that runs out while a group is still open is an error, not an implicit close.
      if (p == end) return Bad("unterminated group");
      if (auto err = ReadKey(p, end, &number, &wire)) return err;
    }
  }

  void CheckUtf8(const MessageInfo& info, const FieldInfo& f, std::string_view s) {
    // Only the first invalid string is kept; decoding carries on, so a malformed-input error,
    // which returns at once, takes precedence over it.
    if (utf8.ok() && !common::ValidUtf8(s)) {
      utf8 = common::Error(ErrRecordInvalidUtf8,
                           "string field " + internal::FieldPath(info, f) + " holds invalid UTF-8");
    }
  }

  static const FieldInfo* Find(const MessageInfo& info, uint32_t number) {
    if (info.by_number) {
      // The by_number table covers numbers up to max_number and holds an index into fields,
      // negative where no field has that number; without the table the fields are scanned in
      // order.
      if (number > info.max_number) return nullptr;
      int16_t i = info.by_number[number];
      return i < 0 ? nullptr : &info.fields[i];
    }
    for (uint16_t i = 0; i < info.field_count; ++i) {
      if (info.fields[i].number == number) return &info.fields[i];
    }
    return nullptr;
  }

  // The wire type the field's value arrives with, given its description.
  static bool WireMatches(const FieldInfo& f, int wire) {
    if (f.label == FieldLabel::kRepeated && internal::IsScalarKind(f.kind)) {
      // Repeated scalars accept a single varint (0) or a packed run (2); other scalars need wire
      // type 0 and every other kind needs 2, and any mismatch goes to the unknown-field bytes in
      // Parse.
      return wire == 0 || wire == 2;
    }
    return wire == (internal::IsScalarKind(f.kind) ? 0 : 2);
  }

  common::Error ParseMapEntry(const MessageInfo& info, const FieldInfo& f, std::string_view entry,
                              BoolMap* map) {
    const char* p = entry.data();
    const char* end = p + entry.size();
    std::string key;
    bool value = false;
    // Entry fields may come in any order and may repeat, with the last key and value winning; a
    // missing value stays false, and other fields are skipped, not kept.
    while (p < end) {
      uint32_t number;
      int wire;
      if (auto err = ReadKey(p, end, &number, &wire)) return err;
      if (number == 1 && wire == 2) {
        std::string_view s;
        if (auto err = ReadLength(p, end, &s)) return err;
        key.assign(s);
      } else if (number == 2 && wire == 0) {
        uint64_t v;
        if (!ReadVarint(p, end, &v)) return Bad("bad varint");
        value = v != 0;
      } else if (wire == 4) {
        return Bad("unexpected end-group");
      } else if (auto err = SkipValue(p, end, number, wire)) {
        return err;
      }
    }
    CheckUtf8(info, f, key);
    map->Put(std::move(key), value);
    return {};
  }

  common::Error ParseAlt(const MessageInfo& info, const FieldInfo& f, const char*& p,
                         const char* end, Message* m, int depth) {
    // The group's storage is replaced before anything is read, so a later alternative drops what
    // an earlier one held, and a message alternative that arrives twice keeps only the second. A
    // read failure leaves the new, partly filled alternative in place.
    OneofAlt* alt = f.new_alt();
    At<OneofStorage>(m, f.offset).reset(alt);
    if (internal::IsScalarKind(f.kind)) {
      uint64_t v;
      if (!ReadVarint(p, end, &v)) return Bad("bad varint");
      internal::WithScalarType(f.kind, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        AltAt<T>(alt, f.alt_offset) = internal::FromVarint<T>(v);
      });
      return {};
    }
    std::string_view s;
    if (auto err = ReadLength(p, end, &s)) return err;
    if (f.kind == FieldKind::kMessage) {
      Message* sub = f.message_type->make();
      AltAt<MessagePtr>(alt, f.alt_offset).reset(sub);
      return Parse(s, sub, depth + 1);
    }
    if (f.kind == FieldKind::kString) CheckUtf8(info, f, s);
    AltAt<std::string>(alt, f.alt_offset).assign(s);
    return {};
  }

  common::Error ParseField(const MessageInfo& info, const FieldInfo& f, int wire, const char*& p,
                           const char* end, Message* m, int depth) {
    if (f.label == FieldLabel::kOneof) return ParseAlt(info, f, p, end, m, depth);
    if (internal::IsScalarKind(f.kind)) {
      return internal::WithScalarType(f.kind, [&](auto* type) -> common::Error {
        using T = std::remove_pointer_t<decltype(type)>;
        if (f.label == FieldLabel::kSingular) {
          uint64_t v;
          if (!ReadVarint(p, end, &v)) return Bad("bad varint");
          // A singular scalar is overwritten, so its last occurrence in the input wins.
          At<T>(m, f.offset) = internal::FromVarint<T>(v);
          return {};
        }
        List<T>& list = At<List<T>>(m, f.offset);
        if (wire == 0) {
          uint64_t v;
          if (!ReadVarint(p, end, &v)) return Bad("bad varint");
          list.push_back(internal::FromVarint<T>(v));
          return {};
        }
        std::string_view packed;
        if (auto err = ReadLength(p, end, &packed)) return err;
        const char* q = packed.data();
        const char* qend = q + packed.size();
        while (q < qend) {
          uint64_t v;
          // Each packed varint must end inside the length-delimited run, because qend bounds the
          // read; an empty run appends nothing.
          if (!ReadVarint(q, qend, &v)) return Bad("bad varint in packed list");
          list.push_back(internal::FromVarint<T>(v));
        }
        return {};
      });
    }
    std::string_view s;
    if (auto err = ReadLength(p, end, &s)) return err;
    switch (f.label) {
      case FieldLabel::kSingular:
        if (f.kind == FieldKind::kString) {
          CheckUtf8(info, f, s);
          // A repeated occurrence of a singular string or bytes field replaces the earlier value,
          // whereas a singular sub-record is created on first sight and merged into afterwards.
          At<std::string>(m, f.offset).assign(s);
        } else if (f.kind == FieldKind::kBytes) {
          At<Bytes>(m, f.offset).emplace(s);
        } else {
          MessagePtr& ref = At<MessagePtr>(m, f.offset);
          if (!ref) ref.reset(f.message_type->make());
          return Parse(s, ref.get(), depth + 1);
        }
        return {};
      case FieldLabel::kRepeated:
        if (f.kind == FieldKind::kMessage) {
          MessageList& list = At<MessageList>(m, f.offset);
          Message* sub = f.message_type->make();
          list.items().emplace_back(sub);
          // Each occurrence appends a new element parsed from its own bytes; the list is marked
          // present before that element is parsed.
          list.set_present(true);
          return Parse(s, sub, depth + 1);
        }
        if (f.kind == FieldKind::kString) CheckUtf8(info, f, s);
        At<List<std::string>>(m, f.offset).push_back(std::string(s));
        return {};
      case FieldLabel::kMap:
        return ParseMapEntry(info, f, s, &At<BoolMap>(m, f.offset));
      case FieldLabel::kOneof:
        break;
    }
    return {};
  }

  common::Error Parse(std::string_view bytes, Message* m, int depth) {
    if (depth > kMaxRecordDepth) return Bad("records nested too deep");
    const MessageInfo& info = m->Info();
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
      // start marks the key, so the bytes copied for an unknown field hold the key as well as the
      // value.
      const char* start = p;
      uint32_t number;
      int wire;
      if (auto err = ReadKey(p, end, &number, &wire)) return err;
      if (wire == 4) return Bad("unexpected end-group");
      const FieldInfo* f = Find(info, number);
      if (f && WireMatches(*f, wire)) {
        if (auto err = ParseField(info, *f, wire, p, end, m, depth)) return err;
        continue;
      }
      if (auto err = SkipValue(p, end, number, wire)) return err;
      m->mutable_unknown_fields()->append(start, static_cast<size_t>(p - start));
    }
    return {};
  }
};

// Decodes on top of *m, which stands `depth` records deep in what is being read.
common::Error DecodeMergeAt(std::string_view bytes, Message* m, int depth) {
  // Each call gets a fresh Parser, so the UTF-8 error never carries over between calls and is
  // returned only when parsing itself succeeded.
  if (m == nullptr) return ErrRecordNil;
  Parser parser;
  if (auto err = parser.Parse(bytes, m, depth)) return err;
  return parser.utf8;
}

}  // namespace

// Merges into whatever *m already holds: singular values are overwritten, and lists and unknown
// bytes are appended.
common::Error DecodeMerge(std::string_view bytes, Message* m) { return DecodeMergeAt(bytes, m, 0); }

common::Error Decode(std::string_view bytes, Message* m) { return DecodeAtDepth(bytes, m, 0); }

common::Error DecodeAtDepth(std::string_view bytes, Message* m, int depth) {
  if (m == nullptr) return ErrRecordNil;
  // The record is cleared first, so nothing from its earlier content survives; a nonzero depth
  // lets a caller start the nesting count below the top.
  m->Reset();
  return DecodeMergeAt(bytes, m, depth);
}

}  // namespace types
