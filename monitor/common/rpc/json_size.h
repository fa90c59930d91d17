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

// The number of elements of an array or members of an object (simdjson::dom::array or
// simdjson::dom::object): the parser's count below its saturation, else counted one by one.
template <class Container>
size_t ExactSize(Container container) {
  const size_t n = container.size();
  if (n < kSaturatedSize) return n;
  size_t counted = 0;
  for (auto it = container.begin(); it != container.end(); ++it) ++counted;
  return counted;
}

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_JSON_SIZE_H_
