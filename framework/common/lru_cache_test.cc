/*
 * Tests LruCache: New's size check, the drop order as Get, Contains, Add, Remove and Purge touch
 * entries, and the capacity bound under four threads.
 */
#include "framework/common/lru_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace common {
namespace {

TEST(LruCache, New) {
  struct Case {
    int64_t size;
    bool ok;
  };
  // Sizes -1 and 0 must fail with ErrInvalidCacheSize; 1 and 10240 must give a cache of exactly
  // that capacity.
  for (const Case& c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{10240, true}}) {
    SCOPED_TRACE(c.size);
    auto made = LruCache<std::string, std::string>::New(c.size);
    EXPECT_EQ(made.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ((*made)->Capacity(), static_cast<size_t>(c.size));
    } else {
      EXPECT_EQ(made.error(), ErrInvalidCacheSize);
    }
  }
}

TEST(LruCache, DropsLeastRecentlyUsed) {
  LruCache<std::string, int> cache(3);
  EXPECT_FALSE(cache.Add("a", 1));
  EXPECT_FALSE(cache.Add("b", 2));
  EXPECT_FALSE(cache.Add("c", 3));
  EXPECT_EQ(cache.Get("a"), 1);      // a is now the most recent; b the least
  EXPECT_TRUE(cache.Contains("b"));  // no recency change
  EXPECT_TRUE(cache.Add("d", 4));    // drops b
  EXPECT_FALSE(cache.Contains("b"));
  EXPECT_EQ(cache.Get("b"), std::nullopt);
  // Order before this is d, a, c; replacing c moves it to the front with no drop, leaving a as the
  // least recent.
  EXPECT_FALSE(cache.Add("c", 30));  // replace: no drop, c most recent
  EXPECT_EQ(cache.Len(), 3u);
  EXPECT_TRUE(cache.Add("e", 5));  // drops a
  EXPECT_FALSE(cache.Contains("a"));
  EXPECT_EQ(cache.Get("c"), 30);
  EXPECT_EQ(cache.Get("d"), 4);
  EXPECT_EQ(cache.Get("e"), 5);
  EXPECT_TRUE(cache.Remove("d"));
  EXPECT_FALSE(cache.Remove("d"));
  EXPECT_EQ(cache.Len(), 2u);
  cache.Purge();
  EXPECT_EQ(cache.Len(), 0u);
  EXPECT_FALSE(cache.Add("f", 6));
  EXPECT_EQ(cache.Get("f"), 6);
}

TEST(LruCache, ConcurrentUseKeepsTheBound) {
  LruCache<int, std::string> cache(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        // Keys span 200 values against 64 slots, so Adds keep evicting; every value stored is its
        // key's decimal text, so any hit must match its key.
        const int key = (i * 7 + t) % 200;
        cache.Add(key, std::to_string(key));
        if (auto v = cache.Get((key + 3) % 200)) {
          EXPECT_EQ(*v, std::to_string((key + 3) % 200));
        }
        if (i % 100 == 0) cache.Remove(key);
      }
    });
  }
  for (auto& th : threads) th.join();
  // However the threads interleave, the cache must never hold more entries than its capacity.
  EXPECT_LE(cache.Len(), 64u);
}

}  // namespace
}  // namespace common
