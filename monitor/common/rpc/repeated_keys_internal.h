// The repeated keys of a reply object, for the plain text form of json_binding.h. Not part of
// the package's interface.
//
// Pure function; safe from any thread.
#ifndef MONITOR_COMMON_RPC_REPEATED_KEYS_INTERNAL_H_
#define MONITOR_COMMON_RPC_REPEATED_KEYS_INTERNAL_H_

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace monitor::rpc::internal {

// A key given more than once: the place of its first member and the value of its last.
struct LastValue {
  uint32_t first_place;
  simdjson::dom::element value;
};

// How an object whose keys repeat is written with each distinct key once, at its first place,
// with its last value: walked in its own order, the members at the places marked in `dropped`
// are left out, and the first place of each repeated key takes the value given in `last_values`.
struct Repeats {
  std::vector<bool> dropped;           // by place in the object
  std::vector<LastValue> last_values;  // by ascending first place
};

// The repeats of `object`, or nullopt when no key is repeated and the object can be written as it
// stands. A small object is scanned. A wide one has its members sorted by their keys' first eight
// bytes (a radix sort, a few passes over the members) and then, where those are alike, by the
// whole key: O(n log n) key comparisons at worst. Its scratch memory is at most 32 bytes a
// member, less than the parse of the member took; the result holds a bit a member and an entry
// for each repeated key.
std::optional<Repeats> FindRepeats(simdjson::dom::object object);

}  // namespace monitor::rpc::internal

#endif  // MONITOR_COMMON_RPC_REPEATED_KEYS_INTERNAL_H_
