// Reading the values of a node's reply into the agent's records.
//
// The rules: a reply key matches a record key exactly, or else when the two differ only in letter
// case; keys the record lacks are ignored; a key given more than once counts once, at its first
// place, with its last value; a missing key or a JSON null leaves the member as it is (zero in a
// fresh record); a value of the wrong JSON type fails the read; an integer member takes only an
// integer literal within its range.
//
// Pure functions; safe from any thread. A JsonValue points into the parsed reply that holds it.
#ifndef MONITOR_COMMON_RPC_JSON_BINDING_H_
#define MONITOR_COMMON_RPC_JSON_BINDING_H_

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/common/error.h"
#include "monitor/common/rpc/huge_pages.h"

namespace monitor::rpc {

using JsonValue = simdjson::dom::element;

// A reply value does not fit the member it is read into; the detail names the member.
inline constexpr ::common::ErrorValue ErrReplyType{"ErrReplyType",
                                                   "reply value of the wrong JSON type"};

// True when `key` equals `field` (ASCII) apart from letter case. Besides the ASCII letters, the
// Kelvin sign U+212A equals "k" and the long s U+017F equals "s", as under Unicode case folding.
bool EqualFold(std::string_view key, std::string_view field);

// The index in `fields` of the record member that reply key `key` fills: the exact match, else
// the first case-insensitive one; -1 when the record has no such member.
int MatchKey(std::string_view key, std::initializer_list<std::string_view> fields);

// The name of a value's JSON type in reading errors: "null", "boolean", "number", "string",
// "array" or "object".
std::string_view TypeName(JsonValue v);

// Appends the plain text form of `v`, the form in which error texts show a reply value and in
// which a record is handed to the framework's plain JSON reader: compact JSON, an object's repeated
// key once at its first place with its last value, strings with only '"', '\\' and control
// characters escaped, floating-point numbers with a fraction or an exponent in digits that read
// back to the same double ("100.0", "1e+21", "1e-07"). Values of any depth: the walk keeps its
// place on the heap, not on the call stack. An object of n keys costs O(n log n), repeats or not.
void AppendPlainText(JsonValue v, std::string* out);
// As above, for a text in room advised by `*pages`: before an append would outgrow the room and
// move the text, `*pages` is reset, so that the advice goes while the room is still the text's.
void AppendPlainText(JsonValue v, std::string* out, std::optional<HugePageAdvice>* pages);
std::string PlainText(JsonValue v);

::common::Error ReadString(JsonValue v, std::string_view member, std::string* out);
::common::Error ReadBool(JsonValue v, std::string_view member, bool* out);
::common::Error ReadInt64(JsonValue v, std::string_view member, int64_t* out);
::common::Error ReadInt32(JsonValue v, std::string_view member, int32_t* out);
::common::Error ReadUint64(JsonValue v, std::string_view member, uint64_t* out);

// The members of an object that match a record's keys, each distinct reply key once (see above).
// An object of n keys costs O(n log n), however many of them match.
class MatchedMembers {
 public:
  struct Member {
    std::string_view key;
    int index = -1;
    JsonValue value;
  };

  MatchedMembers(simdjson::dom::object object, std::initializer_list<std::string_view> fields);

  size_t size() const { return size_; }
  const Member& operator[](size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }

 private:
  static constexpr size_t kInline = 12;
  Member& At(size_t i) { return i < kInline ? inline_[i] : more_[i - kInline]; }

  std::array<Member, kInline> inline_;
  std::vector<Member> more_;
  size_t size_ = 0;
};

// Runs `fill(index, value)` for every member of object `v` that matches one of `fields`, in the
// reply's order, and stops at the first error. A null `v` fills nothing; any other non-object
// fails with ErrReplyType naming `what`.
template <class Fill>
::common::Error ReadObject(JsonValue v, std::string_view what,
                           std::initializer_list<std::string_view> fields, Fill&& fill) {
  if (v.is_null()) return {};
  if (!v.is_object()) {
    return ::common::Error(
        ErrReplyType, "cannot read " + std::string(TypeName(v)) + " into " + std::string(what));
  }
  const simdjson::dom::object object = v.get_object().value_unsafe();
  if (!(object.begin() != object.end())) return {};  // an empty object fills nothing
  const MatchedMembers members(object, fields);
  for (size_t i = 0; i < members.size(); ++i) {
    if (::common::Error err = fill(members[i].index, members[i].value)) return err;
  }
  return {};
}

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_JSON_BINDING_H_
