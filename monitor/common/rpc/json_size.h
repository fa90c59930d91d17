// Exact sizes of parsed reply arrays and objects.
//
// The parser's own size() of an array or object stops at 0xFFFFFF; a reply within the body limit
// can hold more elements than that. Pure functions; safe from any thread.
#ifndef MONITOR_COMMON_RPC_JSON_SIZE_H_
#define MONITOR_COMMON_RPC_JSON_SIZE_H_

#include <simdjson.h>

#include <cstddef>

namespace monitor::rpc {

// The largest count the parser's size() gives; at this value the true count may be larger.
inline constexpr size_t kSaturatedSize = 0xFFFFFF;

// The number of elements of `items`: the parser's count below its saturation, else counted.
inline size_t ElementCount(simdjson::dom::array items) {
  const size_t n = items.size();
  if (n < kSaturatedSize) return n;
  size_t counted = 0;
  for (auto it = items.begin(); it != items.end(); ++it) ++counted;
  return counted;
}

// The number of members of `object`: the parser's count below its saturation, else counted.
inline size_t MemberCount(simdjson::dom::object object) {
  const size_t n = object.size();
  if (n < kSaturatedSize) return n;
  size_t counted = 0;
  for (auto it = object.begin(); it != object.end(); ++it) ++counted;
  return counted;
}

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_JSON_SIZE_H_
