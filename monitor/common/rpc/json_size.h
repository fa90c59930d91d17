// Exact sizes of parsed reply arrays.
//
// The parser's own size() of an array stops at 0xFFFFFF; a reply within the body limit can hold
// more elements than that (an object cannot hold more members: each takes at least five bytes).
// Pure functions; safe from any thread.
#ifndef MONITOR_COMMON_RPC_JSON_SIZE_H_
#define MONITOR_COMMON_RPC_JSON_SIZE_H_

#include <simdjson.h>

#include <cstddef>

namespace monitor::rpc {

// The largest count the parser's size() gives; at this value the true count may be larger.
inline constexpr size_t kSaturatedSize = 0xFFFFFF;

// The number of elements of `array`: the parser's count below its saturation, else counted one
// by one.
inline size_t ExactSize(simdjson::dom::array array) {
  const size_t n = array.size();
  if (n < kSaturatedSize) return n;
  size_t counted = 0;
  for (auto it = array.begin(); it != array.end(); ++it) ++counted;
  return counted;
}

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_JSON_SIZE_H_
