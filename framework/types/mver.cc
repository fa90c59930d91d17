// Height-versioned configuration values.
#include "framework/types/mver.h"

#include <algorithm>

#include "framework/common/fatal.h"
#include "framework/types/errors.h"
#include "framework/types/tlog.h"

namespace types {
namespace {

// Error returned by addItem when the key passed in differs from the list's own key. UpdateFork
// turns it into a fatal stop.
constexpr ::common::ErrorValue kErrListKey{"ErrVersionListKey", "version list key not the same"};

// Splits on every dot and keeps empty parts. For example, "a..b" gives "a", "", "b", and an empty
// key gives one empty part. The views point into `key`, so the caller must keep that string alive
// while using them.
std::vector<std::string_view> SplitPoints(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = key.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(key.substr(start));
      return parts;
    }
    parts.push_back(key.substr(start, dot - start));
    start = dot + 1;
  }
}

// Rejoins the first `count` parts with dots. A count of 0 gives an empty string, and `count` must
// not exceed `parts.size()`.
std::string JoinPoints(const std::vector<std::string_view>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '.';
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

// Scans the heights from the back, so Sort() must have run first. The first height at or below
// `height` wins: for heights {100, 200} and height 150, 200 is skipped and 100's fork name is
// used. Only the text after the last dot of the stored fork name goes between prefix and suffix,
// so a dapp part "token.ForkX" gives "ForkX".
std::string versionList::GetForkName(int64_t height) const {
  for (auto it = data_.rbegin(); it != data_.rend(); ++it) {
    if (*it > height) continue;
    std::string_view fork = forkname_.at(*it);
    const size_t dot = fork.rfind('.');
    if (dot != std::string_view::npos) fork = fork.substr(dot + 1);
    std::string out = prefix_;
    out.append(".").append(fork).append(".").append(suffix_);
    return out;
  }
  return key_;
}

::common::Error versionList::addItem(int64_t height, std::string_view key,
                                     std::string_view fork_part) {
  if (key != key_) return kErrListKey;
  // A new height goes into both the name map and the height vector. A repeated height only touches
  // the map, so `data_` never holds the same height twice.
  auto it = forkname_.find(height);
  if (it == forkname_.end()) {
    forkname_.emplace(height, std::string(fork_part));
    data_.push_back(height);
    return {};
  }
  // Byte-wise comparison. "ForkSame" beats "ForkB" because 'S' > 'B', so it replaces it with a
  // warning. An equal or smaller name is dropped silently.
  if (fork_part > it->second) {
    std::string line = key_;
    line.append(" same fork height is set: old name is '")
        .append(it->second)
        .append("' new name is '")
        .append(fork_part)
        .append("'");
    TlogWarn(line);
    it->second = std::string(fork_part);
  }
  return {};
}

void versionList::Sort() { std::sort(data_.begin(), data_.end()); }

void mversion::UpdateFork(const Forks& registry) {
  for (const auto& [key, value] : data_) {
    const std::vector<std::string_view> parts = SplitPoints(key);
    const size_t n = parts.size();
    // Keys with fewer than three dot parts are never versioned and stay plain values, found only
    // by their full key.
    if (n < 3) continue;
    std::string fork_part;
    // The system fork registry is tried first. The dapp form "dapp.fork" is tried only when the
    // second-to-last part alone is not registered. A key matching neither stays a plain value.
    if (registry.HasFork(parts[n - 2])) {
      fork_part = std::string(parts[n - 2]);
    } else {
      std::string dapp_key = std::string(parts[n - 3]);
      dapp_key.append(".").append(parts[n - 2]);
      if (!registry.HasFork(dapp_key)) continue;
      fork_part = std::move(dapp_key);
    }
    const int64_t height = registry.GetFork(fork_part);
    // The prefix is every part before the fork part, so it keeps a dapp name. For example,
    // "mver.exec.token.ForkX.fee" gives prefix "mver.exec.token", suffix "fee" and base key
    // "mver.exec.token.fee".
    std::string prefix = JoinPoints(parts, n - 2);
    std::string suffix(parts[n - 1]);
    std::string base_key = prefix + "." + suffix;
    auto it = version_.find(base_key);
    if (it == version_.end()) {
      it = version_.emplace(base_key, versionList(base_key, std::move(prefix), std::move(suffix)))
               .first;
    }
    if (::common::Error err = it->second.addItem(height, base_key, fork_part)) {
      ::common::Fatal(err.Text());
    }
  }
  // Keys are visited in map key order, not height order. Sorting each list afterwards is what
  // GetForkName's backward scan relies on.
  for (auto& entry : version_) entry.second.Sort();
}

const versionList* mversion::List(std::string_view base_key) const {
  auto it = version_.find(base_key);
  return it == version_.end() ? nullptr : &it->second;
}

const Value* mversion::Find(std::string_view key, int64_t height) const {
  DataMap::const_iterator it;
  std::string looked_up;
  // A key that has a height list is first turned into the versioned key for `height`. Any other
  // key is searched as given. The logged name is the key actually searched, so a miss below the
  // first fork reports the base key.
  if (const versionList* list = List(key)) {
    looked_up = list->GetForkName(height);
    it = data_.find(looked_up);
  } else {
    it = data_.find(key);
    if (it == data_.end()) looked_up = std::string(key);
  }
  if (it == data_.end()) {
    TlogError("mver config " + looked_up + " not found");
    return nullptr;
  }
  return &it->second;
}

::common::Result<Value> mversion::Get(std::string_view key, int64_t height) const {
  // Copies the stored value into the result. A miss gives ErrNotFound after Find has logged its
  // error line.
  if (const Value* v = Find(key, height)) return *v;
  return ErrNotFound;
}

}  // namespace types
