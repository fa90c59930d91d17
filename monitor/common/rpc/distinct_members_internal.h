// The distinct members of a reply object, for the plain text form of json_binding.h. Not part
// of the package's interface.
//
// Pure function; safe from any thread.
#ifndef MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_
#define MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "monitor/common/rpc/json_binding.h"

namespace monitor::rpc::internal {

// The distinct keys of an object in the order of their first place, each with its last value;
// nullopt when no key is repeated, so that the object can be walked as it stands. A small object
// is scanned; a wide one has its keys sorted once, so that finding its repeated keys costs
// O(n log n) key comparisons at worst and, with keys that differ within their first eight bytes,
// a few passes over the members, in about 32 bytes of scratch memory per member. The keys point
// into the parsed reply.
std::optional<std::vector<std::pair<std::string_view, JsonValue>>> DistinctMembers(
    simdjson::dom::object object);

}  // namespace monitor::rpc::internal

#endif  // MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_
