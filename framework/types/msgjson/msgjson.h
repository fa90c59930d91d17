// The framework's own JSON form of message records: proto3 JSON names in declaration order,
// 64-bit integers as quoted decimals, byte strings as "0x" and lower-case hex (null when absent),
// and the special forms of the platform's well-known types.
//
// The writer walks the record runtime's field tables (framework/types/records/message.h) and writes
// straight into an output stream. Strings, map keys and float texts go through the project's one
// JSON escaping module (framework/common/json_writer.h).
//
// Thread-safety: a Marshaler is only read by its calls, so one value may serve many threads at
// once, each with its own output stream. The type registry it reads is filled at start-up.
#ifndef FRAMEWORK_TYPES_MSGJSON_MSGJSON_H_
#define FRAMEWORK_TYPES_MSGJSON_MSGJSON_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/common/error.h"
#include "framework/types/records/message.h"

namespace msgjson {

// The package's own error value; kept for callers that compare with it, never returned.
inline constexpr common::ErrorValue ErrBytesFormat{"ErrBytesFormat", "ErrBytesFormat"};

// Failures of a Marshal call. Each carries the full message as its detail text.
inline constexpr common::ErrorValue ErrMarshalNil{"ErrMarshalNil", "Marshal called with nil"};
inline constexpr common::ErrorValue ErrUnknownMessageType{"ErrUnknownMessageType",
                                                          "unknown message type"};
inline constexpr common::ErrorValue ErrInvalidCustomJson{"ErrInvalidCustomJson",
                                                         "produced invalid JSON"};
inline constexpr common::ErrorValue ErrDurationRange{"ErrDurationRange", "ns out of range"};
inline constexpr common::ErrorValue ErrDurationSigns{"ErrDurationSigns",
                                                     "signs of seconds and nanos do not match"};
inline constexpr common::ErrorValue ErrTimestampRange{"ErrTimestampRange", "ns out of range"};
inline constexpr common::ErrorValue ErrNilValue{"ErrNilValue", "nil Value"};

// The output stream: one operation that takes the next piece of text.
class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of `data`; an error stops the Marshal call that writes through it.
  virtual common::Error Write(std::string_view data) = 0;
};

// Finds the record type of a type URL inside an Any.
class AnyResolver {
 public:
  virtual ~AnyResolver() = default;
  // A new empty record of the named type, or an error (returned unchanged by Marshal).
  virtual common::Result<std::unique_ptr<types::Message>> Resolve(
      std::string_view type_url) const = 0;
};

// The kinds of the platform's well-known records that have a JSON form of their own.
enum class WellKnownKind {
  kAny,
  kDuration,
  kTimestamp,
  kStruct,
  kValue,
  kListValue,
  kDoubleValue,
  kFloatValue,
  kInt64Value,
  kUInt64Value,
  kInt32Value,
  kUInt32Value,
  kBoolValue,
  kStringValue,
  kBytesValue,
  kOther,  // a well-known record without a special form: written as an ordinary record
};

// What a `Value` record holds.
struct HeldValue {
  enum class Kind { kNothing, kNull, kNumber, kString, kBool, kStruct, kList };
  Kind kind = Kind::kNothing;
  double number = 0;
  std::string text;
  bool boolean = false;
  const types::Message* record = nullptr;  // the Struct or ListValue held
};

// The wrapped member of a wrapper record (DoubleValue ... BytesValue).
struct WrappedValue {
  double f64 = 0;    // DoubleValue
  float f32 = 0;     // FloatValue
  int64_t i64 = 0;   // Int64Value and Int32Value
  uint64_t u64 = 0;  // UInt64Value and UInt32Value
  bool boolean = false;
  std::string text;  // StringValue and BytesValue
};

// Implemented, besides types::Message, by records of the platform's well-known schemas. Only the
// accessors of the reported kind are called.
class WellKnown {
 public:
  virtual ~WellKnown() = default;
  virtual WellKnownKind WellKnownType() const = 0;
  // Any.
  virtual std::string_view TypeUrl() const { return {}; }
  virtual std::string_view AnyBytes() const { return {}; }
  // Duration and Timestamp.
  virtual int64_t Seconds() const { return 0; }
  virtual int32_t Nanos() const { return 0; }
  // Struct: its fields (values are Value records, possibly null), in any order.
  virtual std::vector<std::pair<std::string, const types::Message*>> StructFields() const {
    return {};
  }
  // ListValue: its Value records (possibly null).
  virtual std::vector<const types::Message*> ListValues() const { return {}; }
  // Value.
  virtual HeldValue Held() const { return {}; }
  // The wrapper kinds.
  virtual WrappedValue Wrapped() const { return {}; }
};

struct Marshaler;

// Implemented by a record type that writes its own JSON text.
class CustomJson {
 public:
  virtual ~CustomJson() = default;
  virtual common::Result<std::string> MarshalJSONPB(const Marshaler& m) const = 0;
};

// The writer's options. The zero value is a valid writer: compact, zero values left out, proto3
// JSON names, byte strings in hex, the registry resolving Any types.
struct Marshaler {
  // Write enumeration values as numbers (the records of this system hold no enumerations).
  bool EnumsAsInts = false;
  // Write members that hold their zero value too.
  bool EmitDefaults = false;
  // Write a byte string that is valid UTF-8 as a JSON string of its characters.
  bool EnableUTF8BytesToString = false;
  // The indentation unit; empty means compact output without line feeds or spaces.
  std::string Indent;
  // Name members by their schema names instead of their proto3 JSON names.
  bool OrigName = false;
  // Resolves Any type URLs; null means the type registry by the name after the last "/".
  const ::msgjson::AnyResolver* AnyResolver = nullptr;

  // Writes `m` as one JSON value into `out`. A null record fails with ErrMarshalNil and writes
  // nothing; any other failure ends the call, and what was written before it stays in `out`.
  // An Any's payload is decoded at its place in the whole: where records nest more than
  // types::kMaxRecordDepth deep across Any payloads, the decoder's ErrRecordMalformed is returned.
  common::Error Marshal(Writer* out, const types::Message* m) const;
  // Marshal into a buffer: the text, or the error and no text.
  common::Result<std::string> MarshalToString(const types::Message* m) const;
};

// Start-up of the package: its values are constants, so there is nothing to run; kept so that
// the whole-process start can call every package alike.
void Init();

}  // namespace msgjson

#endif  // FRAMEWORK_TYPES_MSGJSON_MSGJSON_H_
