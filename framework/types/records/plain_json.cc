// Plain JSON form of records: writing through common::JsonWriter, reading with nlohmann-json's
// event parser.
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
#include <utility>
#include <vector>

#include "framework/common/base64.h"
#include "framework/common/distinct_keys.h"
#include "framework/common/json_writer.h"
#include "framework/types/records/wire_internal.h"

namespace types {
namespace {

using internal::AltAt;
using internal::At;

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
//
// Two steps. First nlohmann-json's event parser checks the whole text (it keeps its place in the
// text on the heap, however deep the nesting) while a filter keeps, as a flat list of values in
// document order, only what the record can take: the members whose keys match a member of the
// record being read, with their values, records inside them filtered the same way, list elements
// and map pairs. A container that the record cannot take (a value of the wrong type, a record
// nested past the limit) is kept as its kind alone, and a member that matches nothing is dropped;
// their content is only parsed. Then the kept values are read into the record, each object's
// repeated key once, at its first place, with its last value.
//
// So no value is ever copied or compared whole, the reading recurses only along records (at most
// kMaxRecordDepth deep), and the time is linear in the text's size, apart from the ordered index
// that objects of many distinct keys need.

// The index of the member that a key fills: plain members by schema name, a group by its member
// name (the index of its first alternative); the exact name first, else ignoring case; -1 when
// the record has none.
int MatchField(const MessageInfo& info, std::string_view key) {
  for (int pass = 0; pass < 2; ++pass) {
    for (uint16_t i = 0; i < info.field_count; ++i) {
      const FieldInfo& f = info.fields[i];
      const char* name = f.name;
      if (f.label == FieldLabel::kOneof) {
        const OneofInfo& g = info.oneofs[f.oneof_index];
        if (g.first_field != i) continue;
        name = g.member_name;
      }
      if (pass == 0 ? key == name : internal::EqualFold(key, name)) return i;
    }
  }
  return -1;
}

enum class Kind : uint8_t { kNull, kBool, kInt, kUint, kFloat, kString, kArray, kObject, kKey };

// One kept value. Containers are followed by what was kept of their content; an object's content
// is pairs of a key and its value.
struct Node {
  Kind kind;
  int32_t field = -1;  // a record key: the index of the member it fills (see MatchField)
  size_t end = 0;      // the index past this value and its kept content
  union {
    bool boolean;
    int64_t integer;     // a negative integer literal
    uint64_t unsigned_;  // a non-negative integer literal
    double number;       // a literal with a fraction or an exponent
    size_t offset;       // texts and keys: where in the text store
  };
  size_t length = 0;  // texts and keys
};

// What the next value is read as.
struct Want {
  enum Type : uint8_t {
    kDrop,    // a member that matches nothing: not kept
    kScalar,  // a scalar, a text, bytes, a map value or a group: containers kept as kinds
    kRecord,  // a record of type `info` at `depth`
    kList,    // the list member `field`
    kMap,     // the map member
  } type;
  const MessageInfo* info = nullptr;
  const FieldInfo* field = nullptr;
  int depth = 0;
};

// The event handler of nlohmann-json's parser (its SAX interface) that keeps what the record can
// take; see above.
class Filter {
 public:
  using Json = nlohmann::json;

  explicit Filter(const MessageInfo& root) : root_(root) {}

  std::vector<Node> nodes;
  std::string text;  // the kept texts and keys, back to back

  bool null() {
    Scalar(Kind::kNull);
    return true;
  }
  bool boolean(bool v) {
    Node* n = Scalar(Kind::kBool);
    if (n) n->boolean = v;
    return true;
  }
  bool number_integer(Json::number_integer_t v) {
    Node* n = Scalar(Kind::kInt);
    if (n) n->integer = v;
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    Node* n = Scalar(Kind::kUint);
    if (n) n->unsigned_ = v;
    return true;
  }
  bool number_float(Json::number_float_t v, const Json::string_t&) {
    Node* n = Scalar(Kind::kFloat);
    if (n) n->number = v;
    return true;
  }
  bool string(Json::string_t& v) {
    if (Node* n = Scalar(Kind::kString)) KeepText(n, v);
    return true;
  }
  bool binary(Json::binary_t&) { return true; }  // never met in JSON text

  bool key(Json::string_t& v) {
    if (skip_ > 0) return true;
    Frame& top = open_.back();
    if (top.want.type == Want::kMap) {
      KeepText(Push(Kind::kKey), v);
      top.next = Want{Want::kScalar};
      return true;
    }
    const MessageInfo& info = *top.want.info;
    const int index = MatchField(info, v);
    if (index < 0) {
      top.next = Want{Want::kDrop};
      return true;
    }
    Node* key = Push(Kind::kKey);
    key->field = index;
    KeepText(key, v);
    const FieldInfo& f = info.fields[index];
    if (f.label == FieldLabel::kOneof) {
      top.next = Want{Want::kScalar};
    } else if (f.label == FieldLabel::kRepeated) {
      top.next = Want{Want::kList, &info, &f, top.want.depth};
    } else if (f.label == FieldLabel::kMap) {
      top.next = Want{Want::kMap, &info, &f, top.want.depth};
    } else if (f.kind == FieldKind::kMessage) {
      top.next = Want{Want::kRecord, f.message_type, &f, top.want.depth + 1};
    } else {
      top.next = Want{Want::kScalar};
    }
    return true;
  }

  bool start_object(std::size_t) {
    return Open(Kind::kObject, [](const Want& w) {
      return (w.type == Want::kRecord && w.depth <= kMaxRecordDepth) || w.type == Want::kMap;
    });
  }
  bool start_array(std::size_t) {
    return Open(Kind::kArray, [](const Want& w) { return w.type == Want::kList; });
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  struct Frame {
    Want want;    // what the open container is read as
    Want next;    // what its next value is read as (objects: set by each key)
    size_t node;  // the container's own node
  };

  // What the value that begins now is read as.
  Want Next() {
    if (open_.empty()) return Want{Want::kRecord, &root_, nullptr, 0};
    const Frame& top = open_.back();
    if (top.want.type != Want::kList) return top.next;
    const FieldInfo& f = *top.want.field;
    if (f.kind == FieldKind::kMessage)
      return Want{Want::kRecord, f.message_type, &f, top.want.depth + 1};
    return Want{Want::kScalar};
  }

  Node* Push(Kind kind) {
    Node& n = nodes.emplace_back();
    n.kind = kind;
    n.end = nodes.size();
    return &n;
  }

  void KeepText(Node* n, const std::string& v) {
    n->offset = text.size();
    n->length = v.size();
    text.append(v);
  }

  // A scalar value's node, or null when it is not kept.
  Node* Scalar(Kind kind) {
    if (skip_ > 0 || Next().type == Want::kDrop) return nullptr;
    return Push(kind);
  }

  // Opens a container: kept with its content when `takes` says the value can be read as one,
  // else kept as its kind alone (or dropped) and its content skipped.
  template <class Takes>
  bool Open(Kind kind, Takes takes) {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    const Want want = Next();
    if (want.type != Want::kDrop) Push(kind);
    if (want.type == Want::kDrop || !takes(want)) {
      skip_ = 1;
      return true;
    }
    open_.push_back(Frame{want, Want{Want::kDrop}, nodes.size() - 1});
    return true;
  }

  bool Close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    nodes[open_.back().node].end = nodes.size();
    open_.pop_back();
    return true;
  }

  const MessageInfo& root_;
  std::vector<Frame> open_;  // the kept containers being read, outermost first
  size_t skip_ = 0;          // the depth inside a container whose content is skipped
};

// Reads the kept values into the record.
struct Reader {
  const std::vector<Node>& nodes;
  const std::string& text;
  common::Error first;  // first type error, reported at the end

  void Fail(const MessageInfo& info, const FieldInfo* f, const char* what) {
    if (!first.ok()) return;
    std::string where = f ? internal::FieldPath(info, *f) : std::string(info.full_name);
    first = common::Error(ErrRecordJson, std::string(what) + " for " + where);
  }

  std::string_view Text(const Node& n) const {
    return std::string_view(text).substr(n.offset, n.length);
  }

  // An object's pairs, each distinct key once at its first place with its last value: the
  // indexes of the key and of the value.
  std::vector<std::pair<size_t, size_t>> Members(size_t at) const {
    std::vector<std::pair<size_t, size_t>> members;
    common::DistinctKeys keys;
    for (size_t i = at + 1; i < nodes[at].end; i = nodes[i + 1].end) {
      const common::DistinctKeys::Slot slot = keys.Insert(Text(nodes[i]));
      if (slot.fresh)
        members.emplace_back(i, i + 1);
      else
        members[slot.index].second = i + 1;
    }
    return members;
  }

  template <class T>
  bool ReadScalar(const Node& n, T* out) {
    if constexpr (std::is_same_v<T, bool>) {
      if (n.kind != Kind::kBool) return false;
      *out = n.boolean;
      return true;
    } else {
      if (n.kind == Kind::kUint) return internal::IntegerFromJson(n.unsigned_, out);
      if (n.kind == Kind::kInt) return internal::IntegerFromJson(n.integer, out);
      return false;
    }
  }

  bool ReadText(const Node& n, FieldKind kind, std::string* out) {
    if (n.kind != Kind::kString) return false;
    const std::string_view s = Text(n);
    if (kind == FieldKind::kString) {
      *out = s;
      return true;
    }
    std::optional<std::string> bytes = common::Base64Decode(s);
    if (!bytes) return false;
    *out = std::move(*bytes);
    return true;
  }

  // A record value at `depth` (the outermost record is 0, and the callers refuse records past
  // kMaxRecordDepth before making them): an object, or null (handled by the caller).
  void ReadRecord(size_t at, Message* m, int depth) {
    const MessageInfo& info = m->Info();
    if (nodes[at].kind != Kind::kObject) {
      Fail(info, nullptr, "not a JSON object");
      return;
    }
    for (const auto& [key, value] : Members(at)) {
      const FieldInfo& f = info.fields[nodes[key].field];
      if (f.label == FieldLabel::kOneof) {
        if (nodes[value].kind != Kind::kNull) Fail(info, &f, "oneof group not null");
        continue;
      }
      ReadField(value, info, f, m, depth);
    }
  }

  void ReadField(size_t at, const MessageInfo& info, const FieldInfo& f, Message* m, int depth) {
    const Node& j = nodes[at];
    const bool null = j.kind == Kind::kNull;
    switch (f.label) {
      case FieldLabel::kSingular:
        if (internal::IsScalarKind(f.kind)) {
          if (null) return;
          internal::WithScalarType(f.kind, [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            if (!ReadScalar(j, &At<T>(m, f.offset))) Fail(info, &f, "wrong JSON type");
          });
        } else if (f.kind == FieldKind::kString) {
          if (null) return;
          if (!ReadText(j, f.kind, &At<std::string>(m, f.offset)))
            Fail(info, &f, "wrong JSON type");
        } else if (f.kind == FieldKind::kBytes) {
          Bytes& b = At<Bytes>(m, f.offset);
          if (null) {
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
          if (null) {
            ref.reset();
            return;
          }
          if (j.kind != Kind::kObject) {
            Fail(info, &f, "not a JSON object");
            return;
          }
          if (depth >= kMaxRecordDepth) {
            Fail(info, &f, "records nested too deep");
            return;
          }
          if (!ref) ref.reset(f.message_type->make());
          ReadRecord(at, ref.get(), depth + 1);
        }
        return;
      case FieldLabel::kRepeated:
        ReadList(at, info, f, m, depth);
        return;
      case FieldLabel::kMap: {
        BoolMap& map = At<BoolMap>(m, f.offset);
        if (null) {
          map.clear();
          return;
        }
        if (j.kind != Kind::kObject) {
          Fail(info, &f, "not a JSON object");
          return;
        }
        map.set_present(true);
        for (const auto& [key, value] : Members(at)) {
          if (nodes[value].kind != Kind::kBool) {
            Fail(info, &f, "wrong JSON type");
            continue;
          }
          map.Put(std::string(Text(nodes[key])), nodes[value].boolean);
        }
        return;
      }
      case FieldLabel::kOneof:
        return;
    }
  }

  // A JSON array replaces the list's elements.
  void ReadList(size_t at, const MessageInfo& info, const FieldInfo& f, Message* m, int depth) {
    const Node& j = nodes[at];
    auto bad = [&] { Fail(info, &f, "wrong JSON type"); };
    if (internal::IsScalarKind(f.kind)) {
      internal::WithScalarType(f.kind, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        List<T>& list = At<List<T>>(m, f.offset);
        if (j.kind == Kind::kNull) return list.clear();
        if (j.kind != Kind::kArray) return bad();
        list.clear();
        list.set_present(true);
        for (size_t e = at + 1; e < j.end; e = nodes[e].end) {
          T v{};
          if (nodes[e].kind != Kind::kNull && !ReadScalar(nodes[e], &v)) bad();
          list.push_back(v);
        }
      });
      return;
    }
    if (f.kind == FieldKind::kMessage) {
      MessageList& list = At<MessageList>(m, f.offset);
      if (j.kind == Kind::kNull) return list.clear();
      if (j.kind != Kind::kArray) return bad();
      list.clear();
      list.set_present(true);
      for (size_t e = at + 1; e < j.end; e = nodes[e].end) {
        if (nodes[e].kind == Kind::kNull) {
          list.items().emplace_back();
          continue;
        }
        if (nodes[e].kind == Kind::kObject && depth >= kMaxRecordDepth) {
          Fail(info, &f, "records nested too deep");
          continue;
        }
        Message* sub = f.message_type->make();
        list.items().emplace_back(sub);
        ReadRecord(e, sub, depth + 1);
      }
      return;
    }
    List<std::string>& list = At<List<std::string>>(m, f.offset);
    if (j.kind == Kind::kNull) return list.clear();
    if (j.kind != Kind::kArray) return bad();
    list.clear();
    list.set_present(true);
    for (size_t e = at + 1; e < j.end; e = nodes[e].end) {
      std::string v;
      if (nodes[e].kind != Kind::kNull && !ReadText(nodes[e], f.kind, &v)) bad();
      list.push_back(std::move(v));
    }
  }
};

}  // namespace

bool internal::EqualFold(std::string_view a, std::string_view b) {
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

std::string ToPlainJson(const Message& m) {
  common::JsonWriter w;
  WriteRecord(&w, m);
  return w.Take();
}

common::Error FromPlainJson(std::string_view json, Message* m) {
  if (m == nullptr) return ErrRecordNil;
  Filter filter(m->Info());
  if (!nlohmann::json::sax_parse(json.begin(), json.end(), &filter)) {
    return common::Error(ErrRecordJson, "not valid JSON");
  }
  if (filter.nodes[0].kind == Kind::kNull) return {};
  Reader reader{filter.nodes, filter.text, {}};
  reader.ReadRecord(0, m, 0);
  return reader.first;
}

}  // namespace types
