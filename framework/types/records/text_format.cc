// The one-line text form, for display: fields in wire order as `name: value`, texts and byte
// strings quoted with C escapes, records as `name { ... }`, map pairs as `name { key: "k" value: v
// }`. Unknown fields are not shown.
#include <cstdio>

#include "framework/types/records/wire_internal.h"

namespace types {
namespace {

using internal::AltAt;
using internal::At;

// Adds one space before the next item unless the output is empty or already ends in a space, so "a
// { " is followed directly by "b: 1" and not by a second space.
void Sep(std::string* out) {
  if (!out->empty() && out->back() != ' ') out->push_back(' ');
}

void Quoted(std::string* out, std::string_view s) {
  out->push_back('"');
  for (unsigned char c : s) {
    switch (c) {
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      case '"':
        out->append("\\\"");
        break;
      case '\'':
        out->append("\\'");
        break;
      case '\\':
        out->append("\\\\");
        break;
      default:
        // Other bytes below 0x20 or from 0x7f up become three-digit octal escapes: byte 0x01
        // prints as \001 and byte 0xff as \377, and each byte of a multibyte UTF-8 sequence is
        // escaped on its own.
        if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          out->append(buf);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}

template <class T>
void Scalar(std::string* out, T v) {
  // Booleans print as true or false; every other scalar type goes through std::to_string.
  if constexpr (std::is_same_v<T, bool>)
    out->append(v ? "true" : "false");
  else
    out->append(std::to_string(v));
}

void Record(std::string* out, const Message& m);

void Nested(std::string* out, const char* name, const Message* sub) {
  Sep(out);
  out->append(name).append(" { ");
  if (sub) Record(out, *sub);
  // When the nested record printed nothing, the output still ends in "{ " and this gives "name {
  // }"; otherwise a space goes first, giving "name { a: 1 }".
  out->append(out->back() == ' ' ? "}" : " }");
}

void Field(std::string* out, const Message& m, const FieldInfo& f) {
  auto head = [&]() {
    Sep(out);
    out->append(f.name).append(": ");
  };
  switch (f.label) {
    case FieldLabel::kSingular:
      if (internal::IsScalarKind(f.kind)) {
        internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          T v = At<T>(&m, f.offset);
          // Singular scalars show only when nonzero, so a field holding 0 or false is left out;
          // strings and bytes show only when nonempty, while any non-null sub-record shows even
          // when it is empty.
          if (v) {
            head();
            Scalar(out, v);
          }
        });
      } else if (f.kind == FieldKind::kString) {
        const std::string& s = At<std::string>(&m, f.offset);
        if (!s.empty()) head(), Quoted(out, s);
      } else if (f.kind == FieldKind::kBytes) {
        const Bytes& b = At<Bytes>(&m, f.offset);
        if (b && !b->empty()) head(), Quoted(out, *b);
      } else if (const Message* sub = At<MessagePtr>(&m, f.offset).get()) {
        Nested(out, f.name, sub);
      }
      return;
    case FieldLabel::kRepeated:
      if (internal::IsScalarKind(f.kind)) {
        internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          for (T v : At<List<T>>(&m, f.offset)) head(), Scalar(out, v);
        });
      } else if (f.kind == FieldKind::kMessage) {
        for (const MessagePtr& e : At<MessageList>(&m, f.offset).items())
          Nested(out, f.name, e.get());
      } else {
        // Any other repeated kind is read as a list of strings, and each element is printed quoted
        // under the field's name.
        for (const std::string& s : At<List<std::string>>(&m, f.offset)) head(), Quoted(out, s);
      }
      return;
    case FieldLabel::kMap:
      for (const auto& [key, value] : At<BoolMap>(&m, f.offset)) {
        Sep(out);
        out->append(f.name).append(" { key: ");
        Quoted(out, key);
        // Map values are booleans, so each pair prints as name { key: "k" value: true }, in the
        // map's own iteration order.
        out->append(value ? " value: true }" : " value: false }");
      }
      return;
    case FieldLabel::kOneof: {
      const OneofAlt* alt = At<OneofStorage>(&m, f.offset).get();
      // Only the member whose number matches the stored alternative prints, and unlike singular
      // fields it shows even when zero or empty.
      if (!alt || alt->AltNumber() != f.number) return;
      if (internal::IsScalarKind(f.kind)) {
        internal::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          head();
          Scalar(out, AltAt<T>(alt, f.alt_offset));
        });
      } else if (f.kind == FieldKind::kMessage) {
        Nested(out, f.name, AltAt<MessagePtr>(alt, f.alt_offset).get());
      } else {
        head();
        Quoted(out, AltAt<std::string>(alt, f.alt_offset));
      }
      return;
    }
  }
}

void Record(std::string* out, const Message& m) {
  const MessageInfo& info = m.Info();
  // Fields are visited through wire_order, so the output follows that order and not the order of
  // the fields array.
  for (uint16_t i = 0; i < info.field_count; ++i) Field(out, m, info.fields[info.wire_order[i]]);
}

}  // namespace

std::string TextForm(const Message& m) {
  std::string out;
  Record(&out, m);
  return out;
}

}  // namespace types
