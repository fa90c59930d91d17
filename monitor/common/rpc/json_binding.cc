#include "monitor/common/rpc/json_binding.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "framework/common/distinct_keys.h"
#include "framework/common/utf8.h"
#include "monitor/common/rpc/huge_pages.h"
#include "monitor/common/rpc/repeated_keys_internal.h"

namespace monitor::rpc {
namespace {

using simdjson::dom::element_type;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

::common::Error TypeError(JsonValue v, std::string_view member, std::string_view want) {
  return ::common::Error(ErrReplyType, "cannot read " + std::string(TypeName(v)) + " into " +
                                           std::string(member) + " (" + std::string(want) + ")");
}

// Reads an integer literal into [min, max]; floats and out-of-range values fail.
::common::Error ReadRange(JsonValue v, std::string_view member, std::string_view want, int64_t min,
                          int64_t max, int64_t* out) {
  switch (v.type()) {
    case element_type::NULL_VALUE:
      return {};
    case element_type::INT64: {
      const int64_t i = v.get_int64().value_unsafe();
      if (i < min || i > max) return TypeError(v, member, want);
      *out = i;
      return {};
    }
    default:
      // A UINT64 value lies above INT64_MAX, beyond every signed member.
      return TypeError(v, member, want);
  }
}

// The bytes that a JSON string writes escaped: the control characters, the quote and the backslash.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (size_t c = 0; c < 0x20; ++c) escaped[c] = true;
  escaped['"'] = true;
  escaped['\\'] = true;
  return escaped;
}();

template <class Out>
void AppendEscaped(std::string_view text, Out* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  // The bytes between two that need escaping are appended in one go.
  const char* plain = text.data();  // the first byte not yet appended
  const char* const end = text.data() + text.size();
  for (const char* p = plain; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!kEscaped[c]) continue;
    out->append(plain, static_cast<size_t>(p - plain));
    plain = p + 1;
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\b':
        out->append("\\b");
        break;
      case '\f':
        out->append("\\f");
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
        out->push_back(kHex[c >> 4]);
        out->push_back(kHex[c & 0xf]);
    }
  }
  out->append(plain, static_cast<size_t>(end - plain));
  out->push_back('"');
}

// Appends the decimal digits of an integer, as std::to_string writes them.
template <class Int, class Out>
void AppendInteger(Int i, Out* out) {
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), i);
  out->append(digits, static_cast<size_t>(r.ptr - digits));
}

// Appends the plain text form of a value that is neither an array nor an object.
template <class Out>
void AppendScalar(JsonValue v, Out* out) {
  switch (v.type()) {
    case element_type::BOOL:
      out->append(v.get_bool().value_unsafe() ? "true" : "false");
      return;
    case element_type::INT64:
      AppendInteger(v.get_int64().value_unsafe(), out);
      return;
    case element_type::UINT64:
      AppendInteger(v.get_uint64().value_unsafe(), out);
      return;
    case element_type::DOUBLE:
      // The same digits as the framework's plain JSON reader writes them back.
      out->append(nlohmann::json(v.get_double().value_unsafe()).dump());
      return;
    case element_type::STRING:
      AppendEscaped(v.get_string().value_unsafe(), out);
      return;
    default:
      out->append("null");
      return;
  }
}

}  // namespace

bool EqualFold(std::string_view key, std::string_view field) {
  size_t i = 0;
  size_t j = 0;
  while (i < key.size() && j < field.size()) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    const char f = LowerAscii(field[j]);
    if (c < 0x80) {
      if (LowerAscii(static_cast<char>(c)) != f) return false;
      ++i;
    } else {
      char32_t rune;
      const size_t width = ::common::DecodeUtf8(key, i, &rune);
      if (!((rune == 0x212A && f == 'k') || (rune == 0x017F && f == 's'))) return false;
      i += width;
    }
    ++j;
  }
  return i == key.size() && j == field.size();
}

int MatchKey(std::string_view key, std::initializer_list<std::string_view> fields) {
  int index = 0;
  for (std::string_view f : fields) {
    if (f == key) return index;
    ++index;
  }
  index = 0;
  for (std::string_view f : fields) {
    if (EqualFold(key, f)) return index;
    ++index;
  }
  return -1;
}

std::string_view TypeName(JsonValue v) {
  switch (v.type()) {
    case element_type::NULL_VALUE:
      return "null";
    case element_type::BOOL:
      return "boolean";
    case element_type::STRING:
      return "string";
    case element_type::ARRAY:
      return "array";
    case element_type::OBJECT:
      return "object";
    default:
      return "number";
  }
}

namespace {

// A text written into room advised by `*pages`: before an append outgrows the room, the advice
// is withdrawn, while the room is still the text's; the text then grows as any string does.
class AdvisedText {
 public:
  AdvisedText(std::string* text, std::optional<HugePageAdvice>* pages)
      : text_(text), pages_(pages) {}

  void push_back(char c) {
    Fit(1);
    text_->push_back(c);
  }
  void append(std::string_view s) {
    Fit(s.size());
    text_->append(s);
  }
  void append(const char* s, size_t n) {
    Fit(n);
    text_->append(s, n);
  }

 private:
  void Fit(size_t n) {
    if (text_->capacity() - text_->size() < n) [[unlikely]] {
      Withdraw();
    }
  }
  // Kept out of line, so that each append stays about as short as the string's own.
  __attribute__((noinline)) void Withdraw() { pages_->reset(); }

  std::string* text_;
  std::optional<HugePageAdvice>* pages_;
};

// Writes the plain text form of `v` to `out`, an AdvisedText.
template <class Out>
void WritePlainText(JsonValue v, Out* out) {
  // The containers being written, outermost first. The walk follows the value's own nesting,
  // which the node decides, so it keeps its place here rather than on the call stack.
  struct Open {
    bool object;
    simdjson::dom::array::iterator item;  // an array's next element
    simdjson::dom::array::iterator end;
    simdjson::dom::object::iterator member;  // an object's next member
    simdjson::dom::object::iterator members_end;
    // An object without repeated keys is walked as it stands; one with repeats leaves out the
    // later places of a key and gives its first place the last value.
    std::optional<internal::Repeats> repeats;
    uint32_t place = 0;          // the next member's place in the object
    size_t next_last_value = 0;  // the next entry of repeats->last_values
    size_t written = 0;
  };
  std::vector<Open> open;
  std::optional<JsonValue> next = v;
  while (true) {
    if (next) {
      const JsonValue value = *next;
      next.reset();
      if (value.is_array()) {
        const simdjson::dom::array items = value.get_array().value_unsafe();
        out->push_back('[');
        open.push_back(Open{false, items.begin(), items.end(), {}, {}, {}});
      } else if (value.is_object()) {
        const simdjson::dom::object members = value.get_object().value_unsafe();
        out->push_back('{');
        open.push_back(
            Open{true, {}, {}, members.begin(), members.end(), internal::FindRepeats(members)});
      } else {
        AppendScalar(value, out);
      }
    }
    if (open.empty()) return;
    Open& top = open.back();
    if (top.object && top.repeats) {
      while (top.member != top.members_end && top.repeats->dropped[top.place]) {
        ++top.member;
        ++top.place;
      }
    }
    const bool done = top.object ? !(top.member != top.members_end) : !(top.item != top.end);
    if (done) {
      out->push_back(top.object ? '}' : ']');
      open.pop_back();
      continue;
    }
    if (top.written > 0) out->push_back(',');
    if (!top.object) {
      next = *top.item;
      ++top.item;
    } else {
      AppendEscaped(top.member.key(), out);
      out->push_back(':');
      next = top.member.value();
      if (top.repeats && top.next_last_value < top.repeats->last_values.size() &&
          top.repeats->last_values[top.next_last_value].first_place == top.place) {
        next = top.repeats->last_values[top.next_last_value++].value;
      }
      ++top.member;
      ++top.place;
    }
    ++top.written;
  }
}

}  // namespace

void AppendPlainText(JsonValue v, std::string* out, std::optional<HugePageAdvice>* pages) {
  AdvisedText advised(out, pages);
  WritePlainText(v, &advised);
}

// The same output without advice: the writer is compiled once, and optimised as one whole.
void AppendPlainText(JsonValue v, std::string* out) {
  std::optional<HugePageAdvice> no_advice;
  AppendPlainText(v, out, &no_advice);
}

std::string PlainText(JsonValue v) {
  std::string out;
  AppendPlainText(v, &out);
  return out;
}

MatchedMembers::MatchedMembers(simdjson::dom::object object,
                               std::initializer_list<std::string_view> fields) {
  // The index scans the few keys of a usual record and switches to an ordered form past them,
  // so that many case variants of a key cost O(n log n) rather than the square of their number.
  ::common::DistinctKeys keys;
  for (simdjson::dom::key_value_pair kv : object) {
    const int index = MatchKey(kv.key, fields);
    if (index < 0) continue;
    const ::common::DistinctKeys::Slot slot = keys.Insert(kv.key);
    if (!slot.fresh) {
      At(slot.index).value = kv.value;
      continue;
    }
    if (size_ < kInline) {
      inline_[size_] = Member{kv.key, index, kv.value};
    } else {
      more_.push_back(Member{kv.key, index, kv.value});
    }
    ++size_;
  }
}

::common::Error ReadString(JsonValue v, std::string_view member, std::string* out) {
  if (v.is_null()) return {};
  if (!v.is_string()) return TypeError(v, member, "string");
  *out = v.get_string().value_unsafe();
  return {};
}

::common::Error ReadBool(JsonValue v, std::string_view member, bool* out) {
  if (v.is_null()) return {};
  if (!v.is_bool()) return TypeError(v, member, "bool");
  *out = v.get_bool().value_unsafe();
  return {};
}

::common::Error ReadInt64(JsonValue v, std::string_view member, int64_t* out) {
  return ReadRange(v, member, "int64", INT64_MIN, INT64_MAX, out);
}

::common::Error ReadInt32(JsonValue v, std::string_view member, int32_t* out) {
  int64_t wide = *out;
  ::common::Error err = ReadRange(v, member, "int32", INT32_MIN, INT32_MAX, &wide);
  if (!err) *out = static_cast<int32_t>(wide);
  return err;
}

::common::Error ReadUint64(JsonValue v, std::string_view member, uint64_t* out) {
  switch (v.type()) {
    case element_type::NULL_VALUE:
      return {};
    case element_type::UINT64:
      *out = v.get_uint64().value_unsafe();
      return {};
    case element_type::INT64: {
      const int64_t i = v.get_int64().value_unsafe();
      if (i < 0) return TypeError(v, member, "uint64");
      *out = static_cast<uint64_t>(i);
      return {};
    }
    default:
      return TypeError(v, member, "uint64");
  }
}

}  // namespace monitor::rpc
