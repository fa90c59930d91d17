// A reference for the plain JSON reader in tests and fuzzing: the whole text parsed into
// nlohmann-json's ordered document first (a repeated key once, at its first place, with its last
// value), then read member by member. It recurses over the document and copies values when an
// object grows, so it is only for shallow texts; the production reader must give the same record
// and the same error for every text this one reads.
#ifndef FRAMEWORK_TYPES_RECORDS_PLAIN_JSON_REFERENCE_TEST_UTIL_H_
#define FRAMEWORK_TYPES_RECORDS_PLAIN_JSON_REFERENCE_TEST_UTIL_H_

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "framework/common/base64.h"
#include "framework/types/records/wire_internal.h"

namespace types::reference {

using internal::At;

// Reads an already parsed document into a record. A failure on one member is noted through Fail
// and reading goes on, so every member that can be read is still filled when an error comes back.
struct Reader {
  using Json = nlohmann::ordered_json;

  common::Error first;  // first type error, reported at the end

  // Only the first failure is kept: once first holds an error, later calls return at once. The
  // path comes from internal::FieldPath, or is the record's full name when f is null, giving texts
  // such as "wrong JSON type for types.TotalFee.txCount".
  void Fail(const MessageInfo& info, const FieldInfo* f, const char* what) {
    if (!first.ok()) return;
    std::string where = f ? internal::FieldPath(info, *f) : std::string(info.full_name);
    first = common::Error(ErrRecordJson, std::string(what) + " for " + where);
  }

  // Booleans come only from JSON true or false, and numbers only from JSON integers, so "5", 1.5
  // or 1e2 give false. The unsigned test comes first because nlohmann-json's is_number_integer is
  // also true for unsigned values. A value such as 18446744073709551615 therefore reaches
  // internal::IntegerFromJson as a uint64_t, and that function decides whether it fits T.
  template <class T>
  bool ReadScalar(const Json& j, T* out) {
    if constexpr (std::is_same_v<T, bool>) {
      if (!j.is_boolean()) return false;
      *out = j.get<bool>();
      return true;
    } else {
      if (j.is_number_unsigned()) return internal::IntegerFromJson(j.get<uint64_t>(), out);
      if (j.is_number_integer()) return internal::IntegerFromJson(j.get<int64_t>(), out);
      return false;
    }
  }

  // String members take the text as it is. Any other kind is read as Base64 and gives false when
  // common::Base64Decode yields no value. On false, out is not written.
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
    // ordered_json iterates in document order, with each repeated key once at its first place
    // holding its last value. Members, and so the first error, come in that order.
    for (auto it = j.begin(); it != j.end(); ++it) {
      const FieldInfo* match = nullptr;
      const OneofInfo* group = nullptr;
      const std::string& key = it.key();
      // Keys of the record: plain members by schema name, groups by member name.
      for (int pass = 0; pass < 2 && !match && !group; ++pass) {
        // Pass 0 compares exactly and pass 1 ignores letter case through internal::EqualFold. The
        // outer loop stops after the first pass that finds something, so an exact name wins over a
        // folded one. A group is looked for only at its first field, under the group's member
        // name, so each group matches once.
        for (uint16_t i = 0; i < info.field_count; ++i) {
          const FieldInfo& f = info.fields[i];
          const char* name = f.name;
          if (f.label == FieldLabel::kOneof) {
            const OneofInfo& g = info.oneofs[f.oneof_index];
            if (&info.fields[g.first_field] != &f) continue;
            name = g.member_name;
          }
          bool hit = pass == 0 ? key == name : internal::EqualFold(key, name);
          if (!hit) continue;
          if (f.label == FieldLabel::kOneof)
            group = &info.oneofs[f.oneof_index];
          else
            match = &f;
          break;
        }
      }
      // A group key accepts only null, which changes nothing. Any other value fails under the
      // group's first field and leaves the held alternative as it was.
      if (group) {
        if (!it->is_null()) Fail(info, &info.fields[group->first_field], "oneof group not null");
        continue;
      }
      // Keys that match nothing are skipped without an error.
      if (match) ReadField(*it, info, *match, m);
    }
  }

  // Null leaves a scalar or string member as it is, but unsets a byte string and drops a
  // referenced record, so null and absent differ for those two.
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
          // An existing record is read into rather than replaced, so its members not named in the
          // text remain.
          if (!ref) ref.reset(f.message_type->make());
          ReadRecord(j, ref.get());
        }
        return;
      case FieldLabel::kRepeated:
        ReadList(j, info, f, m);
        return;
      case FieldLabel::kMap: {
        // Null clears the map. An object marks it present even when empty and adds its entries
        // without clearing the map first. A non-boolean value fails, but the other entries are
        // still added.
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
      // Groups are taken in ReadRecord and never reach here.
      case FieldLabel::kOneof:
        return;
    }
  }

  // A JSON array replaces the list's elements.
  void ReadList(const Json& j, const MessageInfo& info, const FieldInfo& f, Message* m) {
    // Null clears the list, and a non-array fails and leaves it as it was. An array, even [],
    // clears it and marks it present. Null and failing elements still add an entry, so the list
    // keeps the array's length.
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
        // The new record is added before it is read, so one that fails part-way stays in the list
        // with what it got.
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

// A null record gives ErrRecordNil. Parsing with exceptions off returns a discarded value on bad
// syntax, so m is untouched by a syntax error. A top-level null reads as no members. Any other
// top-level value goes to ReadRecord, where a non-object fails under the record's full name.
inline common::Error FromPlainJson(std::string_view json, Message* m) {
  if (m == nullptr) return ErrRecordNil;
  auto doc = nlohmann::ordered_json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded()) return common::Error(ErrRecordJson, "not valid JSON");
  if (doc.is_null()) return {};
  Reader reader;
  reader.ReadRecord(doc, m);
  return reader.first;
}

// Every member of a record with its presence, for comparing two readings.
inline void Describe(const Message& m, std::string* out) {
  // Members appear as name=value; in table order. Presence is spelled out: present or absent for
  // lists and maps, unset for byte strings, null for records and list elements, none for a group.
  // Two records that differ only in presence therefore give different texts. Bytes and keys are
  // appended raw.
  const MessageInfo& info = m.Info();
  out->append("{");
  for (uint16_t i = 0; i < info.field_count; ++i) {
    const FieldInfo& f = info.fields[i];
    out->append(f.name).append("=");
    auto scalar = [&](auto v) { out->append(std::to_string(v)); };
    if (f.label == FieldLabel::kOneof) {
      // A group shows only which alternative it holds, by number, not the alternative's contents.
      const OneofAlt* alt = internal::At<OneofStorage>(&m, f.offset).get();
      out->append(alt ? std::to_string(alt->AltNumber()) : "none");
    } else if (f.label == FieldLabel::kMap) {
      const BoolMap& map = internal::At<BoolMap>(&m, f.offset);
      out->append(map.present() ? "present:" : "absent:");
      for (const auto& [key, value] : map) out->append(key).append(value ? ":1," : ":0,");
    } else if (f.label == FieldLabel::kRepeated) {
      const ListPresence& p = internal::At<ListPresence>(&m, f.offset);
      out->append(p.present() ? "present[" : "absent[");
      if (internal::IsScalarKind(f.kind)) {
        internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          for (T v : internal::At<List<T>>(&m, f.offset)) scalar(v), out->append(",");
        });
      } else if (f.kind == FieldKind::kMessage) {
        for (const MessagePtr& e : internal::At<MessageList>(&m, f.offset).items()) {
          if (e)
            Describe(*e.get(), out);
          else
            out->append("null");
          out->append(",");
        }
      } else {
        for (const std::string& e : internal::At<List<std::string>>(&m, f.offset))
          out->append(e).append(",");
      }
      out->append("]");
    } else if (internal::IsScalarKind(f.kind)) {
      internal::WithScalarType(f.kind, [&](auto* type) {
        scalar(internal::At<std::remove_pointer_t<decltype(type)>>(&m, f.offset));
      });
    } else if (f.kind == FieldKind::kString) {
      out->append("'").append(internal::At<std::string>(&m, f.offset)).append("'");
    } else if (f.kind == FieldKind::kBytes) {
      const Bytes& b = internal::At<Bytes>(&m, f.offset);
      out->append(b ? "'" + *b + "'" : "unset");
    } else if (const Message* sub = internal::At<MessagePtr>(&m, f.offset).get()) {
      Describe(*sub, out);
    } else {
      out->append("null");
    }
    out->append(";");
  }
  out->append("}");
}

}  // namespace types::reference

#endif  // FRAMEWORK_TYPES_RECORDS_PLAIN_JSON_REFERENCE_TEST_UTIL_H_
