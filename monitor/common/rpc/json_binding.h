// Reading the node's JSON replies into the agent's records.
//
// The rules: a reply key matches a record key exactly, or else when the two differ only in letter
// case; keys the record lacks are ignored; a missing key or a JSON null leaves the member as it
// is (zero in a fresh record); a value of the wrong JSON type fails the read; an integer member
// takes only an integer literal within its range.
//
// Pure functions; safe from any thread.
#ifndef MONITOR_COMMON_RPC_JSON_BINDING_H_
#define MONITOR_COMMON_RPC_JSON_BINDING_H_

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "framework/common/error.h"

namespace monitor::rpc {

using Json = nlohmann::ordered_json;

// A reply value does not fit the member it is read into; the detail names the member.
inline constexpr ::common::ErrorValue ErrReplyType{"ErrReplyType",
                                                   "reply value of the wrong JSON type"};

// True when `key` equals `field` (ASCII) apart from letter case. Besides the ASCII letters, the
// Kelvin sign U+212A equals "k" and the long s U+017F equals "s", as under Unicode case folding.
bool EqualFold(std::string_view key, std::string_view field);

// The index in `fields` of the record member that reply key `key` fills: the exact match, else
// the first case-insensitive one; -1 when the record has no such member.
int MatchKey(std::string_view key, std::initializer_list<std::string_view> fields);

::common::Error ReadString(const Json& v, std::string_view member, std::string* out);
::common::Error ReadBool(const Json& v, std::string_view member, bool* out);
::common::Error ReadInt64(const Json& v, std::string_view member, int64_t* out);
::common::Error ReadInt32(const Json& v, std::string_view member, int32_t* out);
::common::Error ReadUint64(const Json& v, std::string_view member, uint64_t* out);

// Runs `fill(index, value)` for every member of object `v` that matches one of `fields`, in the
// reply's order, and stops at the first error. A null `v` fills nothing; any other non-object
// fails with ErrReplyType naming `what`.
template <class Fill>
::common::Error ReadObject(Json& v, std::string_view what,
                           std::initializer_list<std::string_view> fields, Fill&& fill) {
  if (v.is_null()) return {};
  if (!v.is_object()) {
    return ::common::Error(
        ErrReplyType, "cannot read " + std::string(v.type_name()) + " into " + std::string(what));
  }
  for (auto it = v.begin(); it != v.end(); ++it) {
    const int index = MatchKey(it.key(), fields);
    if (index < 0) continue;
    if (::common::Error err = fill(index, it.value())) return err;
  }
  return {};
}

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_JSON_BINDING_H_
