// Finding an object's repeated keys for its plain text form: a scan for small objects, one sort
// of the keys for wide ones. Kept apart from json_binding.cc: the sort would otherwise change how
// the compiler inlines the record readers there, which every mempool transaction goes through.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/common/distinct_keys.h"
#include "monitor/common/rpc/distinct_members_internal.h"

namespace monitor::rpc::internal {
namespace {

// An object with at most this many members has its repeated keys found by a plain scan.
constexpr size_t kScannedMembers = 16;

// A member's place in an object, by the first eight bytes of its key.
struct KeyEntry {
  uint64_t prefix;  // the key's first eight bytes, big-endian, zero past its end
  size_t index;     // the member's place in the object
};

uint64_t KeyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  }
  return prefix;
}

// Sorts `entries` by prefix, entries of equal prefixes staying in their order: a radix sort,
// one byte at a time from the last, skipping the bytes that every entry has alike.
void SortByPrefix(std::vector<KeyEntry>* entries) {
  std::array<std::array<size_t, 256>, 8> counts{};
  for (const KeyEntry& e : *entries) {
    for (size_t byte = 0; byte < 8; ++byte) ++counts[byte][e.prefix >> (8 * byte) & 0xff];
  }
  std::vector<KeyEntry> sorted(entries->size());
  for (size_t byte = 0; byte < 8; ++byte) {
    std::array<size_t, 256>& count = counts[byte];
    const uint64_t first_digit = (*entries)[0].prefix >> (8 * byte) & 0xff;
    if (count[first_digit] == entries->size()) continue;
    size_t start = 0;
    for (size_t& c : count) {
      const size_t n = c;
      c = start;
      start += n;
    }
    for (const KeyEntry& e : *entries) sorted[count[e.prefix >> (8 * byte) & 0xff]++] = e;
    entries->swap(sorted);
  }
}

}  // namespace

std::vector<std::pair<std::string_view, JsonValue>> DistinctMembers(simdjson::dom::object object) {
  std::vector<std::pair<std::string_view, JsonValue>> members;
  members.reserve(object.size());
  if (object.size() <= kScannedMembers) {
    ::common::DistinctKeys keys;
    for (simdjson::dom::key_value_pair kv : object) {
      const ::common::DistinctKeys::Slot slot = keys.Insert(kv.key);
      if (slot.fresh) {
        members.emplace_back(kv.key, kv.value);
      } else {
        members[slot.index].second = kv.value;
      }
    }
    return members;
  }
  for (simdjson::dom::key_value_pair kv : object) members.emplace_back(kv.key, kv.value);
  const size_t n = members.size();
  std::vector<KeyEntry> order;
  order.reserve(n);
  for (size_t i = 0; i < n; ++i) order.push_back(KeyEntry{KeyPrefix(members[i].first), i});
  SortByPrefix(&order);
  // Within a run of equal prefixes, the members sorted by key and then by place: each group of
  // equal keys starts with the key's first place and ends with its last value.
  std::vector<bool> repeat(n);
  bool any_repeat = false;
  auto key = [&members](const KeyEntry& e) { return members[e.index].first; };
  for (size_t run = 0; run < n;) {
    size_t run_end = run + 1;
    while (run_end < n && order[run_end].prefix == order[run].prefix) ++run_end;
    if (run_end - run > 1) {
      std::sort(order.begin() + run, order.begin() + run_end,
                [&key](const KeyEntry& a, const KeyEntry& b) {
                  const int c = key(a).compare(key(b));
                  return c != 0 ? c < 0 : a.index < b.index;
                });
      for (size_t group = run; group < run_end;) {
        size_t group_end = group + 1;
        while (group_end < run_end && key(order[group_end]) == key(order[group])) ++group_end;
        if (group_end - group > 1) {
          members[order[group].index].second = members[order[group_end - 1].index].second;
          for (size_t i = group + 1; i < group_end; ++i) repeat[order[i].index] = true;
          any_repeat = true;
        }
        group = group_end;
      }
    }
    run = run_end;
  }
  if (!any_repeat) return members;
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!repeat[i]) members[kept++] = members[i];
  }
  members.resize(kept);
  return members;
}

}  // namespace monitor::rpc::internal
