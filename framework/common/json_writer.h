// The project's one JSON writer: compact JSON text with the exact escaping and number forms that
// the collector, the node's JSON-RPC interface and the framework's JSON views expect.
//
// Texts: quotation mark and backslash escaped with a backslash; line feed, carriage return and
// tab as \n, \r, \t; other characters below 0x20 as \u00xx (lower-case hex); "<", ">", "&" as
// \u003c, \u003e, \u0026; U+2028 and U+2029 as \u2028 and \u2029; each byte that is not part of
// valid UTF-8 as \ufffd; everything else as it is.
//
// Floats: the shortest decimal text that reads back to the same value at the value's own width,
// without a fraction when integral; exponent form ("1e-7", "1.5e+21") when the magnitude is below
// 1e-6 or at least 1e21. A NaN or infinity, which JSON cannot hold, is written as 0.
//
// Thread-safety: a JsonWriter is a plain value used by one thread; the free functions are pure.
#ifndef FRAMEWORK_COMMON_JSON_WRITER_H_
#define FRAMEWORK_COMMON_JSON_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Appends `text` as a quoted, escaped JSON string.
void AppendJsonString(std::string* out, std::string_view text);
// The length of what AppendJsonString appends for `text`, quotation marks included.
size_t JsonStringSize(std::string_view text);
// Appends the float forms described above (float64 and float32 widths).
void AppendJsonFloat64(std::string* out, double value);
void AppendJsonFloat32(std::string* out, float value);

// Builds compact JSON text, placing commas and colons itself. Callers keep the structure
// balanced (every Begin has its End, every object member starts with Key).
class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(std::string initial) : out_(std::move(initial)) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);

  void String(std::string_view text);
  void Int(int64_t value);
  void Uint(uint64_t value);
  void Bool(bool value);
  void Null();
  void Float64(double value);
  void Float32(float value);
  // Appends already formed JSON text as one value.
  void Raw(std::string_view json);

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();

  std::string out_;
  // One entry per open object or array: true once it holds a member or element.
  std::vector<bool> has_items_;
  bool after_key_ = false;
};

}  // namespace common

#endif  // FRAMEWORK_COMMON_JSON_WRITER_H_
