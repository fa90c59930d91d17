// Finding an object's repeated keys for its plain text form: a scan for small objects, one sort
// of the keys for wide ones. Kept apart from json_binding.cc: the sort would otherwise change how
// the compiler inlines the record readers there, which every mempool transaction goes through.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "framework/common/distinct_keys.h"
#include "monitor/common/rpc/distinct_members_internal.h"
#include "monitor/common/rpc/json_size.h"
#include "monitor/common/rpc/transport.h"

namespace monitor::rpc::internal {
namespace {

// An object with at most this many members has its repeated keys found by a plain scan.
constexpr size_t kScannedMembers = 16;

// Scratch arrays of a wide object come straight from the system and go back to it when freed.
// From the heap, a freed array would stay resident beside the next one (the heap raises its
// threshold for mapping blocks of their own once the parse's large buffers are freed), and the
// peak would be the sum of the phases rather than the largest of them.
template <class T>
struct ScratchAllocator {
  using value_type = T;
  static constexpr size_t kMappedBytes = size_t{1} << 20;

  ScratchAllocator() = default;
  template <class U>
  ScratchAllocator(const ScratchAllocator<U>&) {}  // NOLINT: rebinding, as allocators do

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes) return static_cast<T*>(::operator new(bytes));
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes) {
      ::operator delete(p);
    } else {
      ::munmap(p, bytes);
    }
  }
  template <class U>
  bool operator==(const ScratchAllocator<U>&) const {
    return true;
  }
};

template <class T>
using Scratch = std::vector<T, ScratchAllocator<T>>;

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
void SortByPrefix(const Scratch<uint64_t>& prefix, Scratch<Place>* order) {
  std::array<std::array<Place, 256>, 8> counts{};
  for (const uint64_t p : prefix) {
    for (size_t byte = 0; byte < 8; ++byte) ++counts[byte][p >> (8 * byte) & 0xff];
  }
  Scratch<Place> sorted(order->size());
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

// The repeats of an object of at most kScannedMembers members, found by a scan.
std::optional<Repeats> ScanRepeats(simdjson::dom::object object, size_t n) {
  static_assert(kScannedMembers <= 32);
  ::common::DistinctKeys keys;
  std::array<Place, kScannedMembers> first{};
  std::array<std::optional<simdjson::dom::element>, kScannedMembers> last;
  uint32_t dropped = 0;  // bit i: place i repeats an earlier key
  Place place = 0;
  for (simdjson::dom::key_value_pair kv : object) {
    const ::common::DistinctKeys::Slot slot = keys.Insert(kv.key);
    if (slot.fresh) {
      first[slot.index] = place;
    } else {
      last[slot.index] = kv.value;
      dropped |= uint32_t{1} << place;
    }
    ++place;
  }
  if (dropped == 0) return std::nullopt;
  Repeats repeats;
  repeats.dropped.resize(n);
  for (size_t i = 0; i < n; ++i) repeats.dropped[i] = (dropped >> i & 1) != 0;
  // The distinct keys are numbered in the order of their first places.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (last[i]) repeats.last_values.emplace_back(first[i], *last[i]);
  }
  return repeats;
}

// Frees a vector's memory (`v = {}` would keep its capacity).
template <class T>
void Release(Scratch<T>* v) {
  Scratch<T>().swap(*v);
}

}  // namespace

std::optional<Repeats> FindRepeats(simdjson::dom::object object) {
  const size_t n = ExactSize(object);
  if (n <= kScannedMembers) return ScanRepeats(object, n);
  // The places sorted by their keys' prefixes: 16 bytes a member while sorting.
  Scratch<uint64_t> prefix(n);
  Scratch<Place> order(n);
  {
    size_t i = 0;
    for (simdjson::dom::key_value_pair kv : object) {
      prefix[i] = KeyPrefix(kv.key);
      order[i] = static_cast<Place>(i);
      ++i;
    }
  }
  SortByPrefix(prefix, &order);
  // Only places that share their prefix with another can repeat a key: mark where each run of
  // equal prefixes starts, in sorted order.
  Scratch<bool> run_start(n);
  bool shared = false;
  for (size_t i = 0; i < n; ++i) {
    run_start[i] = i == 0 || prefix[order[i]] != prefix[order[i - 1]];
    shared = shared || !run_start[i];
  }
  if (!shared) return std::nullopt;
  Release(&prefix);
  // The keys by place, 16 bytes a member beside the 4 of the order.
  Scratch<std::string_view> keys(n);
  {
    size_t i = 0;
    for (simdjson::dom::key_value_pair kv : object) keys[i++] = kv.key;
  }
  // Within a run, the places sorted by key and then by place: each group of equal keys starts
  // with the key's first place and ends with its last. Each group's (first, last) pair is written
  // over the front of the order, which the walk has already passed: a group of two or more
  // places leaves one pair.
  std::vector<bool> dropped(n);
  size_t pairs_end = 0;
  for (size_t run = 0; run < n;) {
    size_t run_end = run + 1;
    while (run_end < n && !run_start[run_end]) ++run_end;
    if (run_end - run > 1) {
      std::sort(order.begin() + run, order.begin() + run_end, [&keys](Place a, Place b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : a < b;
      });
      for (size_t group = run; group < run_end;) {
        size_t group_end = group + 1;
        while (group_end < run_end && keys[order[group_end]] == keys[order[group]]) ++group_end;
        if (group_end - group > 1) {
          for (size_t i = group + 1; i < group_end; ++i) dropped[order[i]] = true;
          const Place first = order[group];
          const Place last = order[group_end - 1];
          order[pairs_end++] = first;
          order[pairs_end++] = last;
        }
        group = group_end;
      }
    }
    run = run_end;
  }
  if (pairs_end == 0) return std::nullopt;
  Release(&keys);
  Release(&run_start);
  // The values at the last places, taken in one walk over the object in the order of those places.
  Scratch<uint64_t> by_last(pairs_end / 2);
  for (size_t i = 0; i < by_last.size(); ++i) {
    by_last[i] = uint64_t{order[2 * i + 1]} << 32 | order[2 * i];
  }
  Release(&order);
  std::sort(by_last.begin(), by_last.end());
  Repeats repeats{std::move(dropped), {}};
  repeats.last_values.reserve(by_last.size());
  {
    size_t next = 0;
    uint64_t place = 0;
    for (simdjson::dom::key_value_pair kv : object) {
      if (next == by_last.size()) break;
      if (by_last[next] >> 32 == place) {
        repeats.last_values.emplace_back(static_cast<Place>(by_last[next]), kv.value);
        ++next;
      }
      ++place;
    }
  }
  std::sort(repeats.last_values.begin(), repeats.last_values.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return repeats;
}

}  // namespace monitor::rpc::internal
