// Finding an object's repeated keys for its plain text form: a scan for small objects, one sort
// of the members by key for wide ones. Kept apart from json_binding.cc: the sort would otherwise
// change how the compiler inlines the record readers there, which every mempool transaction goes
// through.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/common/distinct_keys.h"
#include "monitor/common/rpc/json_size.h"
#include "monitor/common/rpc/repeated_keys_internal.h"
#include "monitor/common/rpc/transport.h"

namespace monitor::rpc::internal {
namespace {

// An object with at most this many members has its repeated keys found by a plain scan.
constexpr size_t kScannedMembers = 16;

// The shortest member, "":0 with its comma, takes five bytes of the body. So the parser's member
// count of an object, which stops at kSaturatedSize, is exact within the body limit, and a
// member's place fits in 32 bits.
static_assert(kReplyBodyLimitBytes / 5 < kSaturatedSize);
using Place = uint32_t;

// A key's first eight bytes, big-endian, zero past its end.
uint64_t KeyPrefix(std::string_view key) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t bytes = 0;  // the key's first byte lowest
    if (!key.empty()) std::memcpy(&bytes, key.data(), std::min<size_t>(key.size(), 8));
    return __builtin_bswap64(bytes);
  }
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  }
  return prefix;
}

// A member of a wide object while the members are sorted by key; its key's bytes are found by
// its place.
struct SortedMember {
  uint64_t prefix;  // KeyPrefix of the key: keys that differ here need no other comparison
  Place place;
  uint32_t key_size;
};

// Sorts `members` by prefix, members of equal prefixes staying in the order of their places: a
// radix sort, one byte of the prefix at a time from the last, skipping the bytes that all the
// prefixes have alike.
void SortByPrefix(std::vector<SortedMember>* members) {
  std::array<std::array<Place, 256>, 8> counts{};
  for (const SortedMember& m : *members) {
    for (size_t byte = 0; byte < 8; ++byte) ++counts[byte][m.prefix >> (8 * byte) & 0xff];
  }
  const uint64_t some_prefix = members->front().prefix;
  std::vector<SortedMember> sorted;  // taken only when a byte tells prefixes apart
  for (size_t byte = 0; byte < 8; ++byte) {
    std::array<Place, 256>& count = counts[byte];
    if (count[some_prefix >> (8 * byte) & 0xff] == members->size()) continue;
    sorted.resize(members->size());
    Place start = 0;
    for (Place& c : count) {  // counts become the first slot of each byte value
      const Place n = c;
      c = start;
      start += n;
    }
    for (const SortedMember& m : *members) sorted[count[m.prefix >> (8 * byte) & 0xff]++] = m;
    members->swap(sorted);
  }
}

// A key given more than once: the places of its first and its last member.
struct FirstAndLast {
  Place first;
  Place last;
};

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
    if (last[i]) repeats.last_values.push_back(LastValue{first[i], *last[i]});
  }
  return repeats;
}

}  // namespace

std::optional<Repeats> FindRepeats(simdjson::dom::object object) {
  const size_t n = object.size();
  if (n <= kScannedMembers) return ScanRepeats(object, n);

  // Sorted by key and then by place, the members of one key lie side by side, its first place
  // first and its last place last. The sort by prefix settles most of it; keys of equal prefixes
  // are then compared in full.
  std::vector<SortedMember> sorted;
  sorted.reserve(n);
  for (simdjson::dom::key_value_pair kv : object) {
    sorted.push_back(SortedMember{KeyPrefix(kv.key), static_cast<Place>(sorted.size()),
                                  static_cast<uint32_t>(kv.key.size())});
  }
  SortByPrefix(&sorted);
  bool prefixes_alike = false;  // only members of equal prefixes can share a key
  for (size_t i = 1; i < n && !prefixes_alike; ++i) {
    prefixes_alike = sorted[i].prefix == sorted[i - 1].prefix;
  }
  if (!prefixes_alike) return std::nullopt;
  std::vector<const char*> key_data;  // by place
  key_data.reserve(n);
  for (simdjson::dom::key_value_pair kv : object) key_data.push_back(kv.key.data());
  auto key = [&key_data](const SortedMember& m) {
    return std::string_view(key_data[m.place], m.key_size);
  };
  for (size_t run = 0; run < n;) {
    size_t run_end = run + 1;
    while (run_end < n && sorted[run_end].prefix == sorted[run].prefix) ++run_end;
    if (run_end - run > 1) {
      std::sort(sorted.begin() + run, sorted.begin() + run_end,
                [&key](const SortedMember& a, const SortedMember& b) {
                  const int c = key(a).compare(key(b));
                  return c != 0 ? c < 0 : a.place < b.place;
                });
    }
    run = run_end;
  }

  // Each run of equal keys gives the key's first and last places and drops the others.
  Repeats repeats;
  std::vector<FirstAndLast> repeated;
  for (size_t run = 0; run < n;) {
    size_t run_end = run + 1;
    while (run_end < n && sorted[run_end].prefix == sorted[run].prefix &&
           key(sorted[run_end]) == key(sorted[run])) {
      ++run_end;
    }
    if (run_end - run > 1) {
      if (repeated.empty()) repeats.dropped.resize(n);
      for (size_t i = run + 1; i < run_end; ++i) repeats.dropped[sorted[i].place] = true;
      repeated.push_back(FirstAndLast{sorted[run].place, sorted[run_end - 1].place});
    }
    run = run_end;
  }
  if (repeated.empty()) return std::nullopt;
  std::vector<SortedMember>().swap(sorted);
  std::vector<const char*>().swap(key_data);

  // The values at the last places, taken in one walk over the object in the order of those
  // places, then put in the order of the first places, in which the object is written.
  std::sort(repeated.begin(), repeated.end(),
            [](const FirstAndLast& a, const FirstAndLast& b) { return a.last < b.last; });
  repeats.last_values.reserve(repeated.size());
  Place place = 0;
  for (simdjson::dom::key_value_pair kv : object) {
    if (repeats.last_values.size() == repeated.size()) break;
    const FirstAndLast& next = repeated[repeats.last_values.size()];
    if (next.last == place) repeats.last_values.push_back(LastValue{next.first, kv.value});
    ++place;
  }
  std::sort(repeats.last_values.begin(), repeats.last_values.end(),
            [](const LastValue& a, const LastValue& b) { return a.first_place < b.first_place; });
  return repeats;
}

}  // namespace monitor::rpc::internal
