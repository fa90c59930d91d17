// Finding an object's repeated keys for its plain text form: a scan for small objects, one sort
// of the keys for wide ones. Kept apart from json_binding.cc: the sort would otherwise change how
// the compiler inlines the record readers there, which every mempool transaction goes through.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/common/distinct_keys.h"
#include "monitor/common/rpc/distinct_members_internal.h"
#include "monitor/common/rpc/transport.h"

namespace monitor::rpc::internal {
namespace {

// An object with at most this many members has its repeated keys found by a plain scan.
constexpr size_t kScannedMembers = 16;

// Members are counted in 32 bits: a reply body, and so any object in it, is far smaller.
static_assert(kReplyBodyLimitBytes < (uint64_t{1} << 32));
using Place = uint32_t;

// A key's first eight bytes, big-endian, zero past its end: keys in this order are in byte
// order as far as their first eight bytes go.
uint64_t KeyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  }
  return prefix;
}

// Sorts the places in `order` by their keys' prefixes, places of equal prefixes staying in their
// order: a radix sort, one byte at a time from the last, skipping the bytes that every key has
// alike.
void SortByPrefix(const std::vector<uint64_t>& prefix, std::vector<Place>* order) {
  std::array<std::array<Place, 256>, 8> counts{};
  for (const uint64_t p : prefix) {
    for (size_t byte = 0; byte < 8; ++byte) ++counts[byte][p >> (8 * byte) & 0xff];
  }
  std::vector<Place> sorted(order->size());
  for (size_t byte = 0; byte < 8; ++byte) {
    std::array<Place, 256>& count = counts[byte];
    if (count[prefix[0] >> (8 * byte) & 0xff] == prefix.size()) continue;
    Place start = 0;
    for (Place& c : count) {
      const Place n = c;
      c = start;
      start += n;
    }
    for (const Place i : *order) sorted[count[prefix[i] >> (8 * byte) & 0xff]++] = i;
    order->swap(sorted);
  }
}

}  // namespace

std::optional<std::vector<std::pair<std::string_view, JsonValue>>> DistinctMembers(
    simdjson::dom::object object) {
  std::vector<std::pair<std::string_view, JsonValue>> members;
  if (object.size() <= kScannedMembers) {
    ::common::DistinctKeys keys;
    bool repeated = false;
    for (simdjson::dom::key_value_pair kv : object) {
      const ::common::DistinctKeys::Slot slot = keys.Insert(kv.key);
      if (slot.fresh) {
        members.emplace_back(kv.key, kv.value);
      } else {
        members[slot.index].second = kv.value;
        repeated = true;
      }
    }
    if (!repeated) return std::nullopt;
    return members;
  }
  // Only the keys and their order are held while the repeats are looked for; the members are
  // gathered only for an object that has some.
  std::vector<std::string_view> keys;
  keys.reserve(object.size());
  for (simdjson::dom::key_value_pair kv : object) keys.push_back(kv.key);
  const size_t n = keys.size();
  std::vector<uint64_t> prefix(n);
  std::vector<Place> order(n);
  for (size_t i = 0; i < n; ++i) {
    prefix[i] = KeyPrefix(keys[i]);
    order[i] = static_cast<Place>(i);
  }
  SortByPrefix(prefix, &order);
  // Within a run of equal prefixes, the places sorted by key and then by place: each group of
  // equal keys starts with the key's first place and ends with its last.
  std::vector<Place> last;  // pairs of a first place and the place of its last value
  for (size_t run = 0; run < n;) {
    size_t run_end = run + 1;
    while (run_end < n && prefix[order[run_end]] == prefix[order[run]]) ++run_end;
    if (run_end - run > 1) {
      std::sort(order.begin() + run, order.begin() + run_end, [&keys](Place a, Place b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : a < b;
      });
      for (size_t group = run; group < run_end;) {
        size_t group_end = group + 1;
        while (group_end < run_end && keys[order[group_end]] == keys[order[group]]) ++group_end;
        for (size_t i = group + 1; i < group_end; ++i)
          last.insert(last.end(), {order[group], order[i]});
        group = group_end;
      }
    }
    run = run_end;
  }
  if (last.empty()) return std::nullopt;
  prefix = {};
  order = {};
  keys = {};
  members.reserve(n);
  for (simdjson::dom::key_value_pair kv : object) members.emplace_back(kv.key, kv.value);
  // Each repeat gives its value to the first place (the repeats of one key in ascending places, so
  // the last one's value stays) and is then dropped.
  std::vector<bool> repeat(n);
  for (size_t i = 0; i < last.size(); i += 2) {
    members[last[i]].second = members[last[i + 1]].second;
    repeat[last[i + 1]] = true;
  }
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!repeat[i]) members[kept++] = members[i];
  }
  members.resize(kept);
  return members;
}

}  // namespace monitor::rpc::internal
