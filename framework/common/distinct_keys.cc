#include "framework/common/distinct_keys.h"

namespace common {

DistinctKeys::Slot DistinctKeys::Insert(std::string_view key) {
  if (count_ < kScanLimit) {
    for (size_t i = 0; i < count_; ++i) {
      if (few_[i] == key) return {i, false};
    }
    few_[count_] = key;
    return {count_++, true};
  }
  if (many_.empty()) {
    for (size_t i = 0; i < count_; ++i) many_.emplace(few_[i], i);
  }
  const auto [it, fresh] = many_.emplace(key, count_);
  if (fresh) ++count_;
  return {it->second, fresh};
}

}  // namespace common
