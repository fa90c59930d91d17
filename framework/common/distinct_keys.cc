/*
 * Looks up or adds a key in an ordered map once the scanned array is full.
 */
#include "framework/common/distinct_keys.h"

namespace common {

DistinctKeys::Slot DistinctKeys::InsertIndexed(std::string_view key) {
  // An empty map means first use, so the scanned keys are copied in with their indices.
  if (many_.empty()) {
    for (size_t i = 0; i < count_; ++i) {
      many_.emplace(std::string_view(few_[i].data, few_[i].size), i);
    }
  }
  const auto [it, fresh] = many_.emplace(key, count_);
  if (fresh) ++count_;
  return {it->second, fresh};
}

}  // namespace common
