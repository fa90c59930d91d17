// Height-versioned configuration values.
//
// A versioned key whose second-to-last part names a registered fork ("mver.consensus.ForkX.name"),
// or whose two parts before the last name a registered dapp fork ("mver.exec.token.ForkX.fee"),
// replaces the value of its base key ("mver.consensus.name", "mver.exec.token.fee") from that
// fork's height on. UpdateFork builds, once the fork registry is complete, one list of heights per
// base key; Get then answers the value in force at a height.
//
// Thread-safety: no lock of its own. Built once during set-up, then only read; the chain
// configuration object serialises its readers.
#ifndef FRAMEWORK_TYPES_MVER_H_
#define FRAMEWORK_TYPES_MVER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/common/error.h"
#include "framework/types/forks.h"
#include "framework/types/value.h"

namespace types {

// The fork heights of one base key.
class versionList {
 public:
  versionList(std::string key, std::string prefix, std::string suffix)
      : key_(std::move(key)), prefix_(std::move(prefix)), suffix_(std::move(suffix)) {}

  // The versioned key in force at `height`: the fork-specific key of the highest fork height at
  // or below it, or the base key when there is none.
  std::string GetForkName(int64_t height) const;

  // Records that `fork_part` takes effect at `height`. When two fork parts share a height the one
  // that sorts later byte-wise wins (a warn line when it replaces the other). Fails only when
  // `key` is not this list's key.
  ::common::Error addItem(int64_t height, std::string_view key, std::string_view fork_part);

  // Sorts the heights ascending; run once all items are added.
  void Sort();

  const std::string& key() const { return key_; }
  const std::vector<int64_t>& heights() const { return data_; }

 private:
  std::vector<int64_t> data_;
  std::string key_;
  std::string prefix_;
  std::string suffix_;
  std::map<int64_t, std::string> forkname_;
};

class mversion {
 public:
  using DataMap = std::map<std::string, Value, std::less<>>;

  explicit mversion(DataMap data) : data_(std::move(data)) {}

  // Builds the height lists from the versioned keys; run once, after `registry` is complete.
  void UpdateFork(const Forks& registry);

  // The value of `key` in force at `height`. A miss writes "mver config " + the key looked up +
  // " not found" through tlog and gives ErrNotFound.
  ::common::Result<Value> Get(std::string_view key, int64_t height) const;
  // As Get, without copying: the stored value, or nullptr after the same error line.
  const Value* Find(std::string_view key, int64_t height) const;

  const DataMap& data() const { return data_; }
  // The height list of a base key, or nullptr.
  const versionList* List(std::string_view base_key) const;

 private:
  DataMap data_;
  std::map<std::string, versionList, std::less<>> version_;
};

}  // namespace types

#endif  // FRAMEWORK_TYPES_MVER_H_
