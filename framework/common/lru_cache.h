// A bounded least-recently-used cache, safe for concurrent use.
//
// Every operation takes the cache's one mutex; values are copied in and out, so a value handed
// out stays valid whatever other threads do to the cache.
#ifndef FRAMEWORK_COMMON_LRU_CACHE_H_
#define FRAMEWORK_COMMON_LRU_CACHE_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "framework/common/error.h"
#include "framework/common/thread_annotations.h"

namespace common {

// Making a cache with a size of zero or less.
inline constexpr ErrorValue ErrInvalidCacheSize{"ErrInvalidCacheSize",
                                                "must provide a positive size"};

template <class K, class V, class Hash = std::hash<K>>
class LruCache {
 public:
  // A cache holding at most `capacity` entries; capacity must be positive.
  explicit LruCache(size_t capacity) : capacity_(capacity) { assert(capacity > 0); }

  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  // A new cache of `size` entries, or ErrInvalidCacheSize when size is not positive.
  static Result<std::shared_ptr<LruCache>> New(int64_t size) {
    if (size <= 0) return ErrInvalidCacheSize;
    return std::make_shared<LruCache>(static_cast<size_t>(size));
  }

  // Stores key -> value as the most recently used entry (replacing the value of a present key).
  // Returns true when the least recently used entry was dropped to make room.
  bool Add(const K& key, V value) {
    MutexLock lock(mu_);
    auto it = index_.find(key);
    if (it != index_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.begin(), order_, it->second);
      return false;
    }
    order_.emplace_front(key, std::move(value));
    index_.emplace(key, order_.begin());
    if (order_.size() <= capacity_) return false;
    index_.erase(order_.back().first);
    order_.pop_back();
    return true;
  }

  // The value of `key`, which becomes the most recently used entry; nullopt when absent.
  std::optional<V> Get(const K& key) {
    MutexLock lock(mu_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  // Whether `key` is present, without changing its recency.
  bool Contains(const K& key) const {
    MutexLock lock(mu_);
    return index_.count(key) != 0;
  }

  // Removes `key`; returns whether it was present.
  bool Remove(const K& key) {
    MutexLock lock(mu_);
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    order_.erase(it->second);
    index_.erase(it);
    return true;
  }

  // The number of entries.
  size_t Len() const {
    MutexLock lock(mu_);
    return order_.size();
  }

  size_t Capacity() const { return capacity_; }

  // Removes every entry.
  void Purge() {
    MutexLock lock(mu_);
    index_.clear();
    order_.clear();
  }

 private:
  using Entry = std::pair<K, V>;

  const size_t capacity_;
  mutable Mutex mu_;
  std::list<Entry> order_ GUARDED_BY(mu_);  // most recently used first
  std::unordered_map<K, typename std::list<Entry>::iterator, Hash> index_ GUARDED_BY(mu_);
};

}  // namespace common

#endif  // FRAMEWORK_COMMON_LRU_CACHE_H_
