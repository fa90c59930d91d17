// Plain JSON form of records: writing through common::JsonWriter, reading with nlohmann-json.
//
// Writing: declaration order, schema names as keys, zero values left out, every integer a bare
// JSON number, byte strings as padded standard Base64, a oneof group always written under its
// member name (null, or {"Alt": value} even when the value is zero).
// Reading: exact key first, else ignoring letter case; unknown keys ignored; null leaves scalars
// and texts as they are and makes byte strings, references, lists and maps absent; a value of the
// wrong JSON type is reported after the other members have been filled; a group accepts only null.
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/common/base64.h"
#include "framework/common/json_writer.h"
#include "framework/types/records/wire_internal.h"

namespace types {
namespace {

using internal::AltAt;
using internal::At;
using Json = nlohmann::ordered_json;

// ----- writing ------------------------------------------------------------------------------

void WriteRecord(common::JsonWriter* w, const Message& m);

template <class T>
void WriteScalar(common::JsonWriter* w, T v) {
  if constexpr (std::is_same_v<T, bool>)
    w->Bool(v);
  else if constexpr (std::is_signed_v<T>)
    w->Int(v);
  else
    w->Uint(v);
}

void WriteBase64(common::JsonWriter* w, std::string_view bytes) {
  std::string text;
  common::AppendBase64(&text, bytes);
  w->String(text);
}

void WriteNested(common::JsonWriter* w, const Message* sub) {
  if (sub)
    WriteRecord(w, *sub);
  else
    w->Null();
}

void WriteAltValue(common::JsonWriter* w, const FieldInfo& f, const OneofAlt* alt) {
  if (internal::IsScalarKind(f.kind)) {
    internal::WithScalarType(f.kind, [&](auto* type) {
      using T = std::remove_pointer_t<decltype(type)>;
      WriteScalar(w, AltAt<T>(alt, f.alt_offset));
    });
  } else if (f.kind == FieldKind::kMessage) {
    WriteNested(w, AltAt<MessagePtr>(alt, f.alt_offset).get());
  } else if (f.kind == FieldKind::kString) {
    w->String(AltAt<std::string>(alt, f.alt_offset));
  } else {
    WriteBase64(w, AltAt<std::string>(alt, f.alt_offset));
  }
}

void WriteField(common::JsonWriter* w, const MessageInfo& info, const Message& m,
                const FieldInfo& f) {
  switch (f.label) {
    case FieldLabel::kSingular:
      if (internal::IsScalarKind(f.kind)) {
        internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          T v = At<T>(&m, f.offset);
          if (!v) return;
          w->Key(f.name);
          WriteScalar(w, v);
        });
      } else if (f.kind == FieldKind::kString) {
        const std::string& s = At<std::string>(&m, f.offset);
        if (s.empty()) return;
        w->Key(f.name);
        w->String(s);
      } else if (f.kind == FieldKind::kBytes) {
        const Bytes& b = At<Bytes>(&m, f.offset);
        if (!b || b->empty()) return;
        w->Key(f.name);
        WriteBase64(w, *b);
      } else if (const Message* sub = At<MessagePtr>(&m, f.offset).get()) {
        w->Key(f.name);
        WriteRecord(w, *sub);
      }
      return;
    case FieldLabel::kRepeated:
      if (internal::IsScalarKind(f.kind)) {
        internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          const List<T>& list = At<List<T>>(&m, f.offset);
          if (list.empty()) return;
          w->Key(f.name);
          w->BeginArray();
          for (T v : list) WriteScalar(w, v);
          w->EndArray();
        });
      } else if (f.kind == FieldKind::kMessage) {
        const MessageList& list = At<MessageList>(&m, f.offset);
        if (list.empty()) return;
        w->Key(f.name);
        w->BeginArray();
        for (const MessagePtr& e : list.items()) WriteNested(w, e.get());
        w->EndArray();
      } else {
        const List<std::string>& list = At<List<std::string>>(&m, f.offset);
        if (list.empty()) return;
        w->Key(f.name);
        w->BeginArray();
        for (const std::string& s : list) {
          if (f.kind == FieldKind::kString)
            w->String(s);
          else
            WriteBase64(w, s);
        }
        w->EndArray();
      }
      return;
    case FieldLabel::kMap: {
      const BoolMap& map = At<BoolMap>(&m, f.offset);
      if (map.empty()) return;
      w->Key(f.name);
      w->BeginObject();
      for (const auto& [key, value] : map) {
        w->Key(key);
        w->Bool(value);
      }
      w->EndObject();
      return;
    }
    case FieldLabel::kOneof: {
      // The group is written once, at its first alternative's place.
      const OneofInfo& group = info.oneofs[f.oneof_index];
      if (&info.fields[group.first_field] != &f) return;
      w->Key(group.member_name);
      const OneofAlt* alt = At<OneofStorage>(&m, f.offset).get();
      if (!alt) {
        w->Null();
        return;
      }
      for (uint16_t i = 0; i < group.field_count; ++i) {
        const FieldInfo& a = info.fields[group.first_field + i];
        if (a.number != alt->AltNumber()) continue;
        w->BeginObject();
        w->Key(a.member_name);
        WriteAltValue(w, a, alt);
        w->EndObject();
        return;
      }
      w->Null();
      return;
    }
  }
}

void WriteRecord(common::JsonWriter* w, const Message& m) {
  const MessageInfo& info = m.Info();
  w->BeginObject();
  for (uint16_t i = 0; i < info.field_count; ++i) WriteField(w, info, m, info.fields[i]);
  w->EndObject();
}

// ----- reading ------------------------------------------------------------------------------

// Letter case folded the way key matching ignores it: ASCII letters, plus the Kelvin sign and
// the long s, which fold to k and s.
bool EqualFold(std::string_view a, std::string_view b) {
  auto next = [](std::string_view s, size_t* i) -> char32_t {
    unsigned char c = static_cast<unsigned char>(s[*i]);
    if (c == 0xe2 && s.substr(*i, 3) == "\xe2\x84\xaa") {
      *i += 3;
      return 'k';
    }
    if (c == 0xc5 && s.substr(*i, 2) == "\xc5\xbf") {
      *i += 2;
      return 's';
    }
    ++*i;
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (next(a, &i) != next(b, &j)) return false;
  }
  return i == a.size() && j == b.size();
}

struct Reader {
  common::Error first;  // first type error, reported at the end

  void Fail(const MessageInfo& info, const FieldInfo* f, const char* what) {
    if (!first.ok()) return;
    std::string where = f ? internal::FieldPath(info, *f) : std::string(info.full_name);
    first = common::Error(ErrRecordJson, std::string(what) + " for " + where);
  }

  template <class T>
  bool ReadScalar(const Json& j, T* out) {
    if constexpr (std::is_same_v<T, bool>) {
      if (!j.is_boolean()) return false;
      *out = j.get<bool>();
      return true;
    } else {
      if (j.is_number_unsigned()) {
        uint64_t v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
        *out = static_cast<T>(v);
        return true;
      }
      if (j.is_number_integer()) {
        int64_t v = j.get<int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
          if (v < 0) return false;
          if (static_cast<uint64_t>(v) > std::numeric_limits<T>::max()) return false;
        } else {
          if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
        }
        *out = static_cast<T>(v);
        return true;
      }
      return false;
    }
  }

  bool ReadText(const Json& j, FieldKind kind, std::string* out) {
    if (!j.is_string()) return false;
    const std::string& s = j.get_ref<const std::string&>();
    if (kind == FieldKind::kString) {
      *out = s;
      return true;
    }
    std::optional<std::string> bytes = common::Base64Decode(s);
    if (!bytes) return false;
    *out = std::move(*bytes);
    return true;
  }

  // A record value: an object, or null (handled by the caller).
  void ReadRecord(const Json& j, Message* m) {
    const MessageInfo& info = m->Info();
    if (!j.is_object()) {
      Fail(info, nullptr, "not a JSON object");
      return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      const FieldInfo* match = nullptr;
      const OneofInfo* group = nullptr;
      const std::string& key = it.key();
      // Keys of the record: plain members by schema name, groups by member name.
      for (int pass = 0; pass < 2 && !match && !group; ++pass) {
        for (uint16_t i = 0; i < info.field_count; ++i) {
          const FieldInfo& f = info.fields[i];
          const char* name = f.name;
          if (f.label == FieldLabel::kOneof) {
            const OneofInfo& g = info.oneofs[f.oneof_index];
            if (&info.fields[g.first_field] != &f) continue;
            name = g.member_name;
          }
          bool hit = pass == 0 ? key == name : EqualFold(key, name);
          if (!hit) continue;
          if (f.label == FieldLabel::kOneof)
            group = &info.oneofs[f.oneof_index];
          else
            match = &f;
          break;
        }
      }
      if (group) {
        if (!it->is_null()) Fail(info, &info.fields[group->first_field], "oneof group not null");
        continue;
      }
      if (match) ReadField(*it, info, *match, m);
    }
  }

  void ReadField(const Json& j, const MessageInfo& info, const FieldInfo& f, Message* m) {
    switch (f.label) {
      case FieldLabel::kSingular:
        if (internal::IsScalarKind(f.kind)) {
          if (j.is_null()) return;
          internal::WithScalarType(f.kind, [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            if (!ReadScalar(j, &At<T>(m, f.offset))) Fail(info, &f, "wrong JSON type");
          });
        } else if (f.kind == FieldKind::kString) {
          if (j.is_null()) return;
          if (!ReadText(j, f.kind, &At<std::string>(m, f.offset)))
            Fail(info, &f, "wrong JSON type");
        } else if (f.kind == FieldKind::kBytes) {
          Bytes& b = At<Bytes>(m, f.offset);
          if (j.is_null()) {
            b.reset();
            return;
          }
          std::string v;
          if (!ReadText(j, f.kind, &v)) {
            Fail(info, &f, "not a Base64 string");
            return;
          }
          b = std::move(v);
        } else {
          MessagePtr& ref = At<MessagePtr>(m, f.offset);
          if (j.is_null()) {
            ref.reset();
            return;
          }
          if (!j.is_object()) {
            Fail(info, &f, "not a JSON object");
            return;
          }
          if (!ref) ref.reset(f.message_type->make());
          ReadRecord(j, ref.get());
        }
        return;
      case FieldLabel::kRepeated:
        ReadList(j, info, f, m);
        return;
      case FieldLabel::kMap: {
        BoolMap& map = At<BoolMap>(m, f.offset);
        if (j.is_null()) {
          map.clear();
          return;
        }
        if (!j.is_object()) {
          Fail(info, &f, "not a JSON object");
          return;
        }
        map.set_present(true);
        for (auto it = j.begin(); it != j.end(); ++it) {
          if (!it->is_boolean()) {
            Fail(info, &f, "wrong JSON type");
            continue;
          }
          map.Put(it.key(), it->get<bool>());
        }
        return;
      }
      case FieldLabel::kOneof:
        return;
    }
  }

  // A JSON array replaces the list's elements.
  void ReadList(const Json& j, const MessageInfo& info, const FieldInfo& f, Message* m) {
    auto bad = [&] { Fail(info, &f, "wrong JSON type"); };
    if (internal::IsScalarKind(f.kind)) {
      internal::WithScalarType(f.kind, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        List<T>& list = At<List<T>>(m, f.offset);
        if (j.is_null()) return list.clear();
        if (!j.is_array()) return bad();
        list.clear();
        list.set_present(true);
        for (const Json& e : j) {
          T v{};
          if (!e.is_null() && !ReadScalar(e, &v)) bad();
          list.push_back(v);
        }
      });
      return;
    }
    if (f.kind == FieldKind::kMessage) {
      MessageList& list = At<MessageList>(m, f.offset);
      if (j.is_null()) return list.clear();
      if (!j.is_array()) return bad();
      list.clear();
      list.set_present(true);
      for (const Json& e : j) {
        if (e.is_null()) {
          list.items().emplace_back();
          continue;
        }
        Message* sub = f.message_type->make();
        list.items().emplace_back(sub);
        ReadRecord(e, sub);
      }
      return;
    }
    List<std::string>& list = At<List<std::string>>(m, f.offset);
    if (j.is_null()) return list.clear();
    if (!j.is_array()) return bad();
    list.clear();
    list.set_present(true);
    for (const Json& e : j) {
      std::string v;
      if (!e.is_null() && !ReadText(e, f.kind, &v)) bad();
      list.push_back(std::move(v));
    }
  }
};

}  // namespace

std::string ToPlainJson(const Message& m) {
  common::JsonWriter w;
  WriteRecord(&w, m);
  return w.Take();
}

common::Error FromPlainJson(std::string_view json, Message* m) {
  if (m == nullptr) return ErrRecordNil;
  Json doc = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return common::Error(ErrRecordJson, "not valid JSON");
  if (doc.is_null()) return {};
  Reader reader;
  reader.ReadRecord(doc, m);
  return reader.first;
}

}  // namespace types
