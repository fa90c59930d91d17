// The distinct members of a reply object, for the plain text form of json_binding.h. Not part
// of the package's interface.
//
// Pure function; safe from any thread.
#ifndef MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_
#define MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_

#include <string_view>
#include <utility>
#include <vector>

#include "monitor/common/rpc/json_binding.h"

namespace monitor::rpc::internal {

// The distinct keys of an object in the order of their first place, each with its last value.
// A small object is scanned; a wide one is sorted by key once, so that finding its repeated keys
// costs O(n log n) key comparisons at worst and, with keys that differ within their first eight
// bytes, a few passes over the members. The keys point into the parsed reply.
std::vector<std::pair<std::string_view, JsonValue>> DistinctMembers(simdjson::dom::object object);

}  // namespace monitor::rpc::internal

#endif  // MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_
