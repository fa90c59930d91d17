// Telling the distinct keys of one JSON object apart as its members are read, so that a key
// given more than once can count once, at its first place, with its last value.
//
// A plain scan while an object has few distinct keys (the common case, and the fastest); past
// that an ordered index, so that an object of many keys costs O(n log n) key comparisons rather
// than the square of its size. No hashing: keys come from outside and could be chosen to collide.
//
// One object per JSON object; not safe for concurrent use. The keys' bytes must outlive it.
#ifndef FRAMEWORK_COMMON_DISTINCT_KEYS_H_
#define FRAMEWORK_COMMON_DISTINCT_KEYS_H_

#include <cstddef>
#include <map>
#include <string_view>

namespace common {

class DistinctKeys {
 public:
  struct Slot {
    size_t index;  // the key's place among the distinct keys, in order of first appearance
    bool fresh;    // true when this is the key's first appearance
  };

  // Records one appearance of `key`.
  Slot Insert(std::string_view key) {
    if (count_ >= kScanLimit) return InsertIndexed(key);
    for (size_t i = 0; i < count_; ++i) {
      if (std::string_view(few_[i].data, few_[i].size) == key) return {i, false};
    }
    few_[count_] = Key{key.data(), key.size()};
    return {count_++, true};
  }

  // The number of distinct keys so far.
  size_t size() const { return count_; }

 private:
  static constexpr size_t kScanLimit = 16;

  // Past the scanned keys: builds the ordered index on first use.
  Slot InsertIndexed(std::string_view key);

  // The first distinct keys, while scanned; left unset until used, since an index is made for
  // every object read and most hold a handful of keys.
  struct Key {
    const char* data;
    size_t size;
  };
  Key few_[kScanLimit];
  std::map<std::string_view, size_t> many_;  // every distinct key, once past kScanLimit
  size_t count_ = 0;
};

}  // namespace common

#endif  // FRAMEWORK_COMMON_DISTINCT_KEYS_H_
