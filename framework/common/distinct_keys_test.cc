#include "framework/common/distinct_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common {
namespace {

// The keys of an object in order, and the slot each appearance must get.
TEST(DistinctKeysTest, FirstAppearanceKeepsItsPlace) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back("k" + std::to_string(i));
  std::vector<std::string> repeats = many;
  // Repeats of early and late keys after the index has switched to the ordered form.
  repeats.insert(repeats.end(), {"k0", "k15", "k16", "k999", "new", "k3", "new"});
  const Case kCases[] = {
      {"none", {}},
      {"few with repeats", {"a", "b", "a", "c", "b", "b"}},
      {"empty and prefix keys", {"", "a", "", "ab", "a"}},
      {"many distinct", many},
      {"many with repeats", repeats},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DistinctKeys keys;
    std::vector<std::string> first_seen;  // the reference: a plain scan
    for (const std::string& key : c.keys) {
      size_t want = first_seen.size();
      for (size_t i = 0; i < first_seen.size(); ++i) {
        if (first_seen[i] == key) want = i;
      }
      const bool fresh = want == first_seen.size();
      if (fresh) first_seen.push_back(key);
      const DistinctKeys::Slot got = keys.Insert(key);
      ASSERT_EQ(got.index, want) << key;
      ASSERT_EQ(got.fresh, fresh) << key;
    }
    EXPECT_EQ(keys.size(), first_seen.size());
  }
}

}  // namespace
}  // namespace common
