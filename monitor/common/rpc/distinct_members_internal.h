// The repeated keys of a reply object, for the plain text form of json_binding.h. Not part of
// the package's interface.
//
// Pure function; safe from any thread.
#ifndef MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_
#define MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace monitor::rpc::internal {

// How an object whose keys repeat is written with each distinct key once, at its first place,
// with its last value: walked in its own order, the members at the places marked in `dropped`
// are left out, and the first place of each repeated key takes the value given in `last_values`.
struct Repeats {
  std::vector<bool> dropped;  // by place in the object
  // (first place of a repeated key, the value at its last place), by ascending first place.
  std::vector<std::pair<uint32_t, simdjson::dom::element>> last_values;
};

// The repeats of `object`, or nullopt when no key is repeated and the object can be written as it
// stands. A small object is scanned; a wide one has its keys sorted once, so that finding its
// repeated keys costs O(n log n) key comparisons at worst and, with keys that differ within their
// first eight bytes, a few passes over the members. Scratch memory stays within about 20 bytes a
// member, less than the parse of the member took; the result holds a bit a member and an entry
// for each repeated key.
std::optional<Repeats> FindRepeats(simdjson::dom::object object);

}  // namespace monitor::rpc::internal

#endif  // MONITOR_COMMON_RPC_DISTINCT_MEMBERS_INTERNAL_H_
