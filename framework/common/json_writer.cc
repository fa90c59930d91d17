/*
 * Produces compact JSON text through a string escaper, a float formatter and a JsonWriter that
 * places separators by tracking open containers. EscapeJsonString is a template run either on a
 * std::string or on a LengthOnly counter, so JsonStringSize measures exactly what AppendJsonString
 * writes without building it. JsonWriter calls BeforeValue at the start of every value, key and
 * container opening. There, the has_items_ stack and the after_key_ flag decide whether a comma
 * comes first. The End calls only close the bracket and pop the stack.
 */
#include "framework/common/json_writer.h"

#include <charconv>
#include <cmath>

#include "framework/common/utf8.h"

namespace common {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

template <class F>
void AppendFloat(std::string* out, F value) {
  if (!std::isfinite(value)) {
    out->push_back('0');
    return;
  }
  const F abs = std::fabs(value);
  // Zero is kept out of exponent form so it prints as "0". 1e-7 is below 1e-6 and goes scientific,
  // while 0.000001 stays fixed.
  const bool exponent = abs != 0 && (abs < F(1e-6) || abs >= F(1e21));
  char buf[64];
  // to_chars with a format but no precision gives the shortest text that reads back to the same F.
  // That is why a float prints 12.3 rather than the digits of its double widening.
  auto res = std::to_chars(buf, buf + sizeof(buf), value,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  if (exponent) {
    // to_chars writes at least two exponent digits ("1e-07"); a negative exponent loses the
    // leading zero ("1e-7"), a positive one keeps its form ("1.5e+21").
    size_t n = text.size();
    // For "1e-07", n is 5: text[1] is 'e', text[2] is '-' and text[3] is '0', so "1e-" is appended
    // and then "7". The test matches only a two-digit negative exponent starting with 0; "1e-100"
    // has '-' at n-4 and is kept as written.
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
      out->append(text.substr(0, n - 2));
      out->push_back(text[n - 1]);
      return;
    }
  }
  out->append(text);
}

// Writes `s` quoted and escaped into `out`, which offers append(string_view) and push_back(char):
// the text itself, or only its length.
template <class Out>
void EscapeJsonString(Out* out, std::string_view s) {
  out->push_back('"');
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  // Bytes that need no escape are not copied one by one. start marks where the pending run begins,
  // and the run is flushed only before an escape or at the end.
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
        ++i;
        continue;
      }
      out->append(s.substr(start, i - start));
      switch (c) {
        case '"':
          out->append("\\\"");
          break;
        case '\\':
          out->append("\\\\");
          break;
        case '\n':
          out->append("\\n");
          break;
        case '\r':
          out->append("\\r");
          break;
        case '\t':
          out->append("\\t");
          break;
        default:
          out->append("\\u00");
          out->push_back(kHexDigits[c >> 4]);
          out->push_back(kHexDigits[c & 0xF]);
      }
      ++i;
      start = i;
      continue;
    }
    char32_t rune;
    const size_t width = DecodeUtf8(s, i, &rune);
    if (width == 1) {  // invalid byte
      out->append(s.substr(start, i - start));
      out->append("\\ufffd");
      ++i;
      start = i;
      continue;
    }
    // These two code points are valid UTF-8, yet each one's whole multibyte sequence is replaced
    // by a six-character escape.
    if (rune == 0x2028 || rune == 0x2029) {
      out->append(s.substr(start, i - start));
      out->append(rune == 0x2028 ? "\\u2028" : "\\u2029");
      i += width;
      start = i;
      continue;
    }
    // Any other valid multibyte sequence stays in the pending run and is copied unchanged.
    i += width;
  }
  out->append(s.substr(start));
  out->push_back('"');
}

// Counts what EscapeJsonString would write.
struct LengthOnly {
  size_t n = 0;
  void append(std::string_view text) { n += text.size(); }
  void push_back(char) { ++n; }
};

}  // namespace

void AppendJsonString(std::string* out, std::string_view s) {
  // Reserves for the case with no escapes: the text plus two quotation marks. Escapes can grow the
  // string further.
  out->reserve(out->size() + s.size() + 2);
  EscapeJsonString(out, s);
}

// One pass over the text with a counter in place of a string, so nothing is allocated.
size_t JsonStringSize(std::string_view s) {
  LengthOnly length;
  EscapeJsonString(&length, s);
  return length.n;
}

void AppendJsonFloat64(std::string* out, double value) { AppendFloat(out, value); }
void AppendJsonFloat32(std::string* out, float value) { AppendFloat(out, value); }

// After a key, its colon is already written, so the value adds nothing. Inside a container, every
// item after the first gets a comma and the container is marked non-empty. At top level (empty
// stack) nothing is written.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_items_.empty()) {
    if (has_items_.back()) out_.push_back(',');
    has_items_.back() = true;
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  // The new container starts with no items, so its first item gets no comma; the enclosing
  // container was already marked by BeforeValue above.
  has_items_.push_back(false);
}

void JsonWriter::EndObject() {
  // No BeforeValue call, so closing never writes a comma.
  out_.push_back('}');
  has_items_.pop_back();
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  has_items_.push_back(false);
}

void JsonWriter::EndArray() {
  out_.push_back(']');
  has_items_.pop_back();
}

// The key, not its value, writes the comma and marks the object non-empty. after_key_ then stops
// the value's own BeforeValue from adding a second one.
void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  AppendJsonString(&out_, key);
  out_.push_back(':');
  after_key_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendJsonString(&out_, text);
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  char buf[24];
  // 24 bytes hold any int64 or uint64; the longest text, "-9223372036854775808", has 20
  // characters.
  auto res = std::to_chars(buf, buf + sizeof(buf), value);
  out_.append(buf, res.ptr);
}

void JsonWriter::Uint(uint64_t value) {
  BeforeValue();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof(buf), value);
  out_.append(buf, res.ptr);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_.append(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  out_.append("null");
}

void JsonWriter::Float64(double value) {
  BeforeValue();
  AppendJsonFloat64(&out_, value);
}

void JsonWriter::Float32(float value) {
  BeforeValue();
  AppendJsonFloat32(&out_, value);
}

// Raw text counts as one item for comma placement and is appended unchecked and unescaped.
void JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  out_.append(json);
}

}  // namespace common
