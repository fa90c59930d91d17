// The message JSON writer: one Emitter per Marshal call walks the record through its field tables.
#include "framework/types/msgjson/msgjson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "framework/common/hex.h"
#include "framework/common/json_writer.h"
#include "framework/common/utf8.h"
#include "framework/types/records/fields.h"
#include "framework/types/records/registry.h"

namespace msgjson {
namespace {

using types::FieldInfo;
using types::FieldKind;
using types::FieldLabel;
using types::Message;
using types::MessageInfo;
using types::fields::AltAt;
using types::fields::At;

// The texts written for the three non-finite numbers, JSON strings.
constexpr std::string_view kNaNText = "\"NaN\"";
constexpr std::string_view kInfText = "\"Infinity\"";
constexpr std::string_view kNegInfText = "\"-Infinity\"";

// A text in double quotes with backslash escapes for quotes, backslashes and control characters
// and \x escapes for bytes that are not part of valid UTF-8, as error texts quote names.
std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Keep a whole valid UTF-8 sequence; escape a stray byte.
      size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
      // A sequence that is truncated or fails ValidUtf8 is escaped one byte at a time, and the
      // next byte is retried on its own. For example, c3 a9 is kept as it is, but a lone trailing
      // c3 becomes \xc3.
      if (len > 1 && i + len <= text.size() && common::ValidUtf8(text.substr(i, len))) {
        out.append(text.substr(i, len));
        i += len;
        continue;
      }
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        // Other control bytes and DEL get a two-digit hex escape; for example, byte 0x01 becomes
        // \x01.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

// The output wrapper: keeps the stream's first error and skips every write after it.
struct ErrWriter {
  Writer* writer;
  common::Error err;
  void Write(std::string_view s) {
    // Empty writes never reach the writer. After the first error nothing else does either, so
    // callers can write freely and check err once.
    if (err || s.empty()) return;
    err = writer->Write(s);
  }
};

// An in-memory writer that never fails, so any error from MarshalToString comes from the emitter.
class StringWriter final : public Writer {
 public:
  common::Error Write(std::string_view data) override {
    out.append(data);
    return {};
  }
  std::string out;
};

// Null when the record does not implement the well-known interface.
const WellKnown* AsWellKnown(const Message& m) { return dynamic_cast<const WellKnown*>(&m); }

// Drops "000" twice, then ".000": a fraction of 9, 6, 3 or no digits.
void TrimFraction(std::string* text) {
  for (int i = 0; i < 2; ++i) {
    // For example, "1.500000000" becomes "1.500000" and then "1.500". "2.000000000" ends up as
    // "2.000", and the final step drops ".000" to give "2".
    if (text->size() >= 3 && text->ends_with("000")) text->resize(text->size() - 3);
  }
  if (text->ends_with(".000")) text->resize(text->size() - 4);
}

// Zero-pads to nine digits to form the nanosecond fraction; for example, 5 gives "000000005".
// Callers pass magnitudes below 1e9, so 16 bytes is enough.
std::string Nine(int64_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%09lld", static_cast<long long>(n));
  return buf;
}

// Seconds and nanos must not have opposite signs, and either may be zero. Nanos must lie strictly
// inside plus or minus 1e9.
common::Result<std::string> DurationText(int64_t s, int32_t n) {
  if (n <= -1000000000 || n >= 1000000000) {
    return common::Error(ErrDurationRange, "ns out of range (-1000000000, 1000000000)");
  }
  if ((s > 0 && n < 0) || (s < 0 && n > 0)) return common::Error(ErrDurationSigns);
  std::string text;
  // When seconds is 0 its text carries no sign, so negative nanos add one. For example, s=0 and
  // n=-500000000 give "-0.500000000", which trims to "-0.500s".
  if (s == 0 && n < 0) text = "-";
  text += std::to_string(s);
  text += '.';
  // n is widened before abs; the fraction digits are always unsigned, and the sign comes from s or
  // the prefix above.
  text += Nine(std::abs(static_cast<int64_t>(n)));
  TrimFraction(&text);
  return "\"" + text + "s\"";
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  // Shifts the epoch to 0000-03-01 so each leap day falls at the end of a year. Eras are 400-year
  // blocks of 146097 days, using floor division for negative z. For example, z=0 gives era 4, doy
  // 306 and then 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

common::Result<std::string> TimestampText(int64_t s, int32_t n) {
  if (n < 0 || n >= 1000000000) {
    return common::Error(ErrTimestampRange, "ns out of range [0, 1000000000)");
  }
  // C++ division truncates toward zero, so a negative remainder borrows a day. For example, s=-1
  // gives days -1 and rem 86399, which is 1969-12-31T23:59:59.
  int64_t days = s / 86400;
  int64_t rem = s % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  char buf[64];
  // A negative year is written as a minus sign followed by at least four digits of its magnitude.
  std::snprintf(buf, sizeof buf, "%s%04lld-%02u-%02uT%02d:%02d:%02d.%09d", year < 0 ? "-" : "",
                static_cast<long long>(year < 0 ? -year : year), month, day,
                static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60),
                static_cast<int>(rem % 60), static_cast<int>(n));
  std::string text = buf;
  // Trimming runs after formatting, so s=0 with n=0 prints "1970-01-01T00:00:00Z" with no
  // fraction.
  TrimFraction(&text);
  return "\"" + text + "Z\"";
}

// JSON has no literal for non-finite numbers, so those become the quoted texts above. is32 narrows
// to float before the 32-bit formatter runs.
void AppendFloat(std::string* out, double v, bool is32) {
  if (std::isnan(v)) {
    out->append(kNaNText);
  } else if (std::isinf(v)) {
    out->append(v > 0 ? kInfText : kNegInfText);
  } else if (is32) {
    common::AppendJsonFloat32(out, static_cast<float>(v));
  } else {
    common::AppendJsonFloat64(out, v);
  }
}

// Writes one record tree to one Writer. Object dispatches on the record's kind (custom JSON,
// well-known, or plain field table), and nested records recurse through Nested one indent unit
// deeper. The first write error silences all later output through ErrWriter.
class Emitter {
 public:
  Emitter(const Marshaler& opts, Writer* out) : o_(opts), w_{out, {}} {}

  // `indent` is the prefix of the line that holds this object's braces, and members go one Indent
  // deeper. A non-null type_url writes "@type" as the first member, as an Any with a plain payload
  // needs.
  common::Error Object(const Message& m, const std::string& indent, const std::string* type_url) {
    if (const auto* custom = dynamic_cast<const CustomJson*>(&m)) {
      return Custom(m, *custom, type_url);
    }
    // kOther marks a record that implements the interface but is written from its field table.
    if (const WellKnown* wk = AsWellKnown(m); wk && wk->WellKnownType() != WellKnownKind::kOther) {
      return WellKnownObject(*wk, indent);
    }
    Write("{");
    if (Indenting()) Write("\n");
    bool first = true;
    if (type_url) {
      TypeUrl(indent, *type_url);
      first = false;
    }
    const MessageInfo& info = m.Info();
    for (uint16_t i = 0; i < info.field_count; ++i) {
      const FieldInfo& f = info.fields[i];
      const FieldInfo* field = &f;
      const types::OneofAlt* alt = nullptr;
      // Each alternative of a oneof has its own table entry over shared storage. Only the group's
      // first entry emits, otherwise the held alternative would be written once per declaration.
      if (f.label == FieldLabel::kOneof) {
        // The group stands where its first alternative is declared; write the alternative held.
        const types::OneofInfo& group = info.oneofs[f.oneof_index];
        if (group.first_field != i) continue;
        // Null storage means no alternative is set, and the group is skipped even with
        // EmitDefaults.
        alt = At<types::OneofStorage>(&m, f.offset).get();
        if (!alt) continue;
        field = nullptr;
        // Looks for the entry whose number matches the held alternative; if none matches, the
        // group is skipped.
        for (uint16_t k = 0; k < group.field_count; ++k) {
          const FieldInfo& cand = info.fields[group.first_field + k];
          if (cand.number == alt->AltNumber()) field = &cand;
        }
        if (!field) continue;
      } else if (!o_.EmitDefaults && IsZero(m, f)) {
        continue;
      }
      if (!first) Sep();
      first = false;
      FieldName(indent, *field);
      if (alt) {
        AltValue(*field, alt, indent);
      } else {
        FieldValue(m, *field, indent);
      }
      // Stops at the first error, leaving the object unclosed.
      if (w_.err) return w_.err;
    }
    if (Indenting()) {
      Write("\n");
      Write(indent);
    }
    Write("}");
    return w_.err;
  }

  common::Error err() const { return w_.err; }

 private:
  bool Indenting() const { return !o_.Indent.empty(); }
  void Write(std::string_view s) { w_.Write(s); }
  void Sep() { Write(Indenting() ? ",\n" : ","); }

  void FieldName(const std::string& indent, const FieldInfo& f) {
    if (Indenting()) {
      Write(indent);
      Write(o_.Indent);
    }
    Write("\"");
    // OrigName, or a field without a json_name, uses the declared name.
    Write(o_.OrigName || !f.json_name ? f.name : f.json_name);
    Write(Indenting() ? "\": " : "\":");
  }

  void TypeUrl(const std::string& indent, const std::string& url) {
    if (Indenting()) {
      Write(indent);
      Write(o_.Indent);
    }
    Write(Indenting() ? "\"@type\": " : "\"@type\":");
    std::string quoted;
    common::AppendJsonString(&quoted, url);
    Write(quoted);
  }

  // Scalars are compared with their value-initialised value, strings with empty, and bytes and
  // sub-records with absence. Lists and maps use their presence flag rather than their size.
  static bool IsZero(const Message& m, const FieldInfo& f) {
    switch (f.label) {
      case FieldLabel::kSingular:
        if (types::fields::IsScalarKind(f.kind)) {
          return types::fields::WithScalarType(f.kind, [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            return At<T>(&m, f.offset) == T{};
          });
        }
        if (f.kind == FieldKind::kString) return At<std::string>(&m, f.offset).empty();
        if (f.kind == FieldKind::kBytes) return !At<types::Bytes>(&m, f.offset).has_value();
        return !At<types::MessagePtr>(&m, f.offset);
      case FieldLabel::kRepeated:
      case FieldLabel::kMap:
        return !At<types::ListPresence>(&m, f.offset).present();
      case FieldLabel::kOneof:
        return false;
    }
    return false;
  }

  template <class T>
  void Scalar(T v) {
    if constexpr (std::is_same_v<T, bool>) {
      Write(v ? "true" : "false");
    } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
      Write("\"");
      Write(std::to_string(v));
      Write("\"");
    } else {
      Write(std::to_string(v));
    }
  }

  void String(std::string_view s) {
    std::string quoted;
    common::AppendJsonString(&quoted, s);
    Write(quoted);
  }

  // A null pointer prints null. With EnableUTF8BytesToString, valid UTF-8 bytes print as a JSON
  // string; otherwise they print as quoted hex from common::ToHex.
  void ByteString(const std::string* b) {
    if (!b) {
      Write("null");
    } else if (o_.EnableUTF8BytesToString && common::ValidUtf8(*b)) {
      String(*b);
    } else {
      Write("\"");
      Write(common::ToHex(std::string_view(*b)));
      Write("\"");
    }
  }

  void Nested(const Message* sub, const std::string& indent) {
    if (!sub) {
      Write("null");
      return;
    }
    ++depth_;
    common::Error e = Object(*sub, indent + o_.Indent, nullptr);
    --depth_;
    // A nested custom or well-known error is not a stream error, so it is kept here unless a write
    // error came first.
    if (e && !w_.err) w_.err = e;
  }

  // One element of a list, at `indent` (the list's own indentation).
  void ElementStart(bool first, const std::string& indent) {
    if (!first) Write(",");
    if (Indenting()) {
      Write("\n");
      Write(indent);
      Write(o_.Indent);
      Write(o_.Indent);
    }
  }
  // The closer stands at the member's column, indent plus one unit, while the elements sit one
  // unit further in.
  void ListEnd(const std::string& indent, std::string_view close) {
    if (Indenting()) {
      Write("\n");
      Write(indent);
      Write(o_.Indent);
    }
    Write(close);
  }

  // This follows FieldValue's singular dispatch but reads from the oneof storage at alt_offset. A
  // bytes alternative is held as a std::string, so here it is never null.
  void AltValue(const FieldInfo& f, const types::OneofAlt* alt, const std::string& indent) {
    if (types::fields::IsScalarKind(f.kind)) {
      types::fields::WithScalarType(f.kind, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        Scalar(AltAt<T>(alt, f.alt_offset));
      });
    } else if (f.kind == FieldKind::kString) {
      String(AltAt<std::string>(alt, f.alt_offset));
    } else if (f.kind == FieldKind::kBytes) {
      ByteString(&AltAt<std::string>(alt, f.alt_offset));
    } else {
      Nested(AltAt<types::MessagePtr>(alt, f.alt_offset).get(), indent);
    }
  }

  void FieldValue(const Message& m, const FieldInfo& f, const std::string& indent) {
    if (f.label == FieldLabel::kMap) {
      // In this writer map values are bools, and each key is written as a JSON string.
      const types::BoolMap& map = At<types::BoolMap>(&m, f.offset);
      Write("{");
      bool first = true;
      // Text keys: the map is already in byte order of its keys.
      for (const auto& [key, value] : map) {
        ElementStart(first, indent);
        first = false;
        String(key);
        Write(Indenting() ? ": " : ":");
        Scalar(value);
      }
      ListEnd(indent, "}");
      return;
    }
    if (f.label == FieldLabel::kRepeated) {
      Write("[");
      bool first = true;
      if (types::fields::IsScalarKind(f.kind)) {
        types::fields::WithScalarType(f.kind, [&](auto* type) {
          using T = std::remove_pointer_t<decltype(type)>;
          for (T v : At<types::List<T>>(&m, f.offset)) {
            ElementStart(first, indent);
            first = false;
            Scalar(v);
          }
        });
      } else if (f.kind == FieldKind::kMessage) {
        for (const types::MessagePtr& e : At<types::MessageList>(&m, f.offset).items()) {
          ElementStart(first, indent);
          first = false;
          // Nested adds one more unit, so an element's closing brace lines up where ElementStart
          // placed its opening one, two units inside indent.
          Nested(e.get(), indent + o_.Indent);
          if (w_.err) return;
        }
      } else {
        for (const std::string& s : At<types::List<std::string>>(&m, f.offset).items()) {
          ElementStart(first, indent);
          first = false;
          if (f.kind == FieldKind::kString)
            String(s);
          else
            ByteString(&s);
        }
      }
      ListEnd(indent, "]");
      return;
    }
    if (types::fields::IsScalarKind(f.kind)) {
      types::fields::WithScalarType(f.kind, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        Scalar(At<T>(&m, f.offset));
      });
    } else if (f.kind == FieldKind::kString) {
      String(At<std::string>(&m, f.offset));
    } else if (f.kind == FieldKind::kBytes) {
      const types::Bytes& b = At<types::Bytes>(&m, f.offset);
      // An unset bytes field prints null, but it only gets here when EmitDefaults keeps it.
      ByteString(b ? &*b : nullptr);
    } else {
      Nested(At<types::MessagePtr>(&m, f.offset).get(), indent);
    }
  }

  // A Value record (or null) as marshalValue writes a record: its own form one unit in.
  void ValueRecord(const Message* v, const std::string& indent) { Nested(v, indent); }

  // Each well-known kind has its own JSON form. A range error or an empty Value returns before
  // anything is written for that value.
  common::Error WellKnownObject(const WellKnown& wk, const std::string& indent) {
    switch (wk.WellKnownType()) {
      case WellKnownKind::kAny:
        return AnyObject(wk, indent);
      case WellKnownKind::kDuration: {
        auto text = DurationText(wk.Seconds(), wk.Nanos());
        if (!text) return text.error();
        Write(*text);
        return w_.err;
      }
      case WellKnownKind::kTimestamp: {
        auto text = TimestampText(wk.Seconds(), wk.Nanos());
        if (!text) return text.error();
        Write(*text);
        return w_.err;
      }
      case WellKnownKind::kStruct: {
        auto fields = wk.StructFields();
        // Keys are sorted by byte value, which fixes the order whatever order StructFields
        // returns.
        std::sort(fields.begin(), fields.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        Write("{");
        bool first = true;
        for (const auto& [key, value] : fields) {
          ElementStart(first, indent);
          first = false;
          String(key);
          Write(Indenting() ? ": " : ":");
          // Nested adds one unit on top, so a nested object's closer lines up with its entry at
          // indent plus two units.
          ValueRecord(value, indent + o_.Indent);
          if (w_.err) return w_.err;
        }
        ListEnd(indent, "}");
        return w_.err;
      }
      case WellKnownKind::kListValue: {
        Write("[");
        bool first = true;
        for (const Message* value : wk.ListValues()) {
          ElementStart(first, indent);
          first = false;
          ValueRecord(value, indent + o_.Indent);
          if (w_.err) return w_.err;
        }
        ListEnd(indent, "]");
        return w_.err;
      }
      case WellKnownKind::kValue: {
        HeldValue held = wk.Held();
        std::string text;
        switch (held.kind) {
          case HeldValue::Kind::kNothing:
            // A Value with no kind set is an error, not null.
            return common::Error(ErrNilValue);
          case HeldValue::Kind::kNull:
            Write("null");
            break;
          case HeldValue::Kind::kNumber:
            AppendFloat(&text, held.number, false);
            Write(text);
            break;
          case HeldValue::Kind::kString:
            String(held.text);
            break;
          case HeldValue::Kind::kBool:
            Scalar(held.boolean);
            break;
          case HeldValue::Kind::kStruct:
          case HeldValue::Kind::kList:
            // The held struct or list record goes through Nested, which adds one indent unit and
            // one level of depth.
            ValueRecord(held.record, indent);
            break;
        }
        return w_.err;
      }
      default:
        return Wrapper(wk);
    }
  }

  // A wrapper prints its inner value as a bare JSON value, not as an object. The 32-bit integer
  // kinds are narrowed from WrappedValue's 64-bit slots, and any kind not listed is written as
  // bytes.
  common::Error Wrapper(const WellKnown& wk) {
    WrappedValue v = wk.Wrapped();
    std::string text;
    switch (wk.WellKnownType()) {
      case WellKnownKind::kDoubleValue:
        AppendFloat(&text, v.f64, false);
        Write(text);
        break;
      case WellKnownKind::kFloatValue:
        AppendFloat(&text, v.f32, true);
        Write(text);
        break;
      case WellKnownKind::kInt64Value:
        Scalar(v.i64);
        break;
      case WellKnownKind::kUInt64Value:
        Scalar(v.u64);
        break;
      case WellKnownKind::kInt32Value:
        Scalar(static_cast<int32_t>(v.i64));
        break;
      case WellKnownKind::kUInt32Value:
        Scalar(static_cast<uint32_t>(v.u64));
        break;
      case WellKnownKind::kBoolValue:
        Scalar(v.boolean);
        break;
      case WellKnownKind::kStringValue:
        String(v.text);
        break;
      default:
        ByteString(&v.text);
        break;
    }
    return w_.err;
  }

  common::Result<std::unique_ptr<Message>> Resolve(std::string_view url) const {
    // A configured AnyResolver decides alone. Otherwise the text after the last '/' is looked up,
    // so "x/y/pkg.Msg" looks up "pkg.Msg".
    if (o_.AnyResolver) return o_.AnyResolver->Resolve(url);
    size_t slash = url.rfind('/');
    std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    // A map entry type is registered but has no record to make: unknown here as well.
    const types::RegisteredType* t = types::FindType(name);
    if (!t || !t->info) {
      // Quote escapes stray bytes in the name, so any URL can appear in the error text.
      return common::Error(ErrUnknownMessageType, "unknown message type " + Quote(name));
    }
    return std::unique_ptr<Message>(t->info->make());
  }

  common::Error AnyObject(const WellKnown& any, const std::string& indent) {
    // Copied into a std::string because AnyPayload and TypeUrl take a const std::string&.
    std::string url(any.TypeUrl());
    auto rec = Resolve(url);
    if (!rec) return rec.error();
    // The payload stands one record below the Any, and its decoding continues the nesting count
    // of the whole: a chain of Any records inside Any payloads stops at the decoder's limit
    // instead of recursing (and copying the inner bytes) once per level.
    ++depth_;
    common::Error e = types::DecodeAtDepth(any.AnyBytes(), rec->get(), depth_);
    if (!e) e = AnyPayload(**rec, url, indent);
    // Depth is restored whether decoding or writing failed, so the next sibling starts at the same
    // level.
    --depth_;
    return e;
  }

  // The decoded payload `inner` of an Any of type `url`, written at the Any's place.
  common::Error AnyPayload(const Message& inner, const std::string& url,
                           const std::string& indent) {
    // A plain-record payload writes its own members after "@type". A well-known payload, whose
    // JSON need not be an object, is wrapped as {"@type": url, "value": payload}.
    const WellKnown* wk = AsWellKnown(inner);
    if (!wk || wk->WellKnownType() == WellKnownKind::kOther) return Object(inner, indent, &url);
    Write("{");
    if (Indenting()) Write("\n");
    TypeUrl(indent, url);
    Sep();
    if (Indenting()) {
      Write(indent);
      Write(o_.Indent);
    }
    Write(Indenting() ? "\"value\": " : "\"value\":");
    if (common::Error e = Object(inner, indent + o_.Indent, nullptr)) return e;
    if (Indenting()) {
      Write("\n");
      Write(indent);
    }
    Write("}");
    return w_.err;
  }

  // Outside an Any the custom bytes go out verbatim and unchecked. Inside one they are parsed,
  // "@type" is set, and the object is written back compact; nlohmann::json's default object is a
  // std::map, so the keys come out in byte order.
  common::Error Custom(const Message& m, const CustomJson& custom, const std::string* type_url) {
    auto bytes = custom.MarshalJSONPB(o_);
    if (!bytes) return bytes.error();
    if (!type_url) {
      Write(*bytes);
      return w_.err;
    }
    // Standing in an Any: the object's members plus "@type", compact, names in byte order.
    nlohmann::json parsed = nlohmann::json::parse(*bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      return common::Error(ErrInvalidCustomJson, std::string("type *") + m.Info().full_name +
                                                     " produced invalid JSON: not a JSON object");
    }
    parsed["@type"] = *type_url;
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : parsed.items()) {
      if (!first) out += ',';
      first = false;
      common::AppendJsonString(&out, key);
      out += ':';
      // String values are re-escaped with the same writer the rest of the output uses. Other
      // values are dumped, with invalid UTF-8 replaced rather than thrown on.
      if (value.is_string()) {
        common::AppendJsonString(&out, value.get_ref<const std::string&>());
      } else {
        out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }
    }
    out += '}';
    Write(out);
    return w_.err;
  }

  // Options are borrowed, so the Marshaler must outlive the Emitter, which Marshal's scope
  // ensures.
  const Marshaler& o_;
  ErrWriter w_;
  // How deep the record being written stands: 0 for the one given to Marshal, one more for each
  // record written inside another and for an Any's payload.
  int depth_ = 0;
};

}  // namespace

// A null record is an error. Otherwise one Emitter writes the whole tree from depth 0 with an
// empty indent.
common::Error Marshaler::Marshal(Writer* out, const types::Message* m) const {
  if (!m) return common::Error(ErrMarshalNil);
  // The records of this system's schemas are proto3: no member is required, so there is nothing
  // to check before writing.
  Emitter e(*this, out);
  common::Error err = e.Object(*m, std::string(), nullptr);
  // Object's own error wins, and the writer's first error is the fallback.
  return err ? err : e.err();
}

common::Result<std::string> Marshaler::MarshalToString(const types::Message* m) const {
  StringWriter buf;
  if (common::Error e = Marshal(&buf, m)) return e;
  // On any error no partial text is returned.
  return std::move(buf.out);
}

// Has nothing to set up; all state lives in each call's Emitter.
void Init() {}

}  // namespace msgjson
