// The chain configuration object `CorvaneConfig` and its prefixed view `ConfQuery`.
//
// The object holds one chain's title and coin symbol, the module configuration record, the raw
// sub-module texts, a table of plain values, a table of height-versioned values and the fork
// registry. Lookups that miss write one error line through tlog; the typed lookups then give the
// empty value (empty text, 0, false, empty list).
//
// Thread-safety: one non-re-entrant mutex guards the title, the coin symbol and both value tables;
// every locked operation takes it once (operations that need two locked steps take it twice in
// turn, never nested). The module records, the miner executors and the fork registry are filled
// before the object is shared and read without the lock afterwards.
#ifndef FRAMEWORK_TYPES_CONFIG_H_
#define FRAMEWORK_TYPES_CONFIG_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/common/error.h"
#include "framework/common/thread_annotations.h"
#include "framework/types/forks.h"
#include "framework/types/mver.h"
#include "framework/types/node_config.h"
#include "framework/types/value.h"

namespace types {

// The chain parameters at a height.
struct ChainParam {
  int64_t MaxTxNumber = 0;
  uint32_t PowLimitBits = 0;
};

// What the loader that builds a CorvaneConfig gives it.
struct CorvaneConfigParts {
  std::shared_ptr<const Config> mcfg;
  std::shared_ptr<const ConfigSubModule> scfg;
  std::vector<std::string> minerExecs;
  std::string title;
  std::string coinSymbol;
  std::map<std::string, Value, std::less<>> chainConfig;
  // Absent means the object has no fork registry.
  std::shared_ptr<Forks> forks = std::make_shared<Forks>();
};

class CorvaneConfig {
 public:
  explicit CorvaneConfig(CorvaneConfigParts parts);
  CorvaneConfig(const CorvaneConfig&) = delete;
  CorvaneConfig& operator=(const CorvaneConfig&) = delete;

  // Builds the versioned table from `data` against the fork registry as it is now; the loader
  // calls it once, after every fork (dapp forks included) is registered.
  void SetVersionedValues(mversion::DataMap data);

  const std::shared_ptr<const Config>& GetModuleConfig() const { return mcfg_; }
  const std::shared_ptr<const ConfigSubModule>& GetSubConfig() const { return scfg_; }
  const std::vector<std::string>& GetMinerExecs() const { return minerExecs_; }
  // The fork table, or ErrNotFound when the object has no fork registry.
  ::common::Result<Forks::Map> GetForks() const;
  // Fork checks stay off: stores false whatever it is given.
  void EnableCheckFork(bool enable);
  bool CheckForkEnabled() const { return enableCheckFork_; }

  // Plain lookup: the value, or ErrNotFound after the line "chain config " + key + " not found".
  ::common::Result<Value> G(std::string_view key) const;
  // Versioned lookup at a height; fatal "mver is nil" without a versioned table.
  ::common::Result<Value> MG(std::string_view key, int64_t height) const;

  std::string GStr(std::string_view key) const;
  std::string MGStr(std::string_view key, int64_t height) const;
  int64_t GInt(std::string_view key) const;
  int64_t MGInt(std::string_view key, int64_t height) const;
  // Missing: false. A value that is not a boolean is fatal (a set-up error naming the key).
  bool IsEnable(std::string_view key) const;
  bool MIsEnable(std::string_view key, int64_t height) const;
  std::vector<std::string> GStrList(std::string_view key) const;
  std::vector<std::string> MGStrList(std::string_view key, int64_t height) const;
  bool HasConf(std::string_view key) const;

  // Stores a plain value. A "config." key may only be written on the local chain or a test
  // parallel chain (after an error line); elsewhere it is fatal "prefix config. is readonly".
  void S(std::string_view key, Value value);

  void SetTitleOnlyForTest(std::string title);
  std::string GetTitle() const;
  std::string GetCoinSymbol() const;
  bool IsLocal() const;
  bool IsPara() const;
  // The title when the chain is a parallel chain, else the empty text.
  std::string GetParaName() const;
  bool IsTestNet() const;

  int64_t GetMinTxFeeRate() const;
  int64_t GetMaxTxFeeRate() const;
  int64_t GetMaxTxFee() const;
  // Stores the fee keys; fatal unless 0 <= min <= max rate <= max fee and min x 10 fits.
  void SetTxFeeConfig(int64_t min_tx_fee_rate, int64_t max_tx_fee_rate, int64_t max_tx_fee);
  // SetTxFeeConfig(fee, fee x 100, fee x 10000); fatal when fee < 0 or fee x 10000 overflows.
  void SetMinFee(int64_t fee);

  ChainParam GetP(int64_t height) const;
  std::string GetFundAddr() const;

  // Fork operations, answered from the fork registry without the lock.
  int64_t GetFork(std::string_view name) const;
  bool HasFork(std::string_view name) const;
  bool IsFork(int64_t height, std::string_view name) const;
  bool IsDappFork(int64_t height, std::string_view dapp, std::string_view name) const;
  int64_t GetDappFork(std::string_view dapp, std::string_view name) const;
  bool IsEnableFork(int64_t height, std::string_view name, bool enable) const;
  // Registers a dapp fork; when dapp forks are forced (local chain, or a parallel chain without
  // system fork heights of its own and without EnableParaFork) the height becomes 1 for
  // "ForkBlockHash" and 0 for every other name.
  void SetDappFork(std::string_view dapp, std::string_view name, int64_t height);
  void RegisterDappFork(std::string_view dapp, std::string_view name, int64_t height);

 private:
  // Each runs with mu_ held.
  const Value* FindLocked(std::string_view key) const REQUIRES(mu_);
  const Value* MFindLocked(std::string_view key, int64_t height) const REQUIRES(mu_);
  void StoreLocked(std::string_view key, Value value) REQUIRES(mu_);
  bool needSetForkZero() const;
  const Forks& forks() const;

  std::shared_ptr<const Config> mcfg_;
  std::shared_ptr<const ConfigSubModule> scfg_;
  std::vector<std::string> minerExecs_;
  mutable ::common::Mutex mu_;
  std::string title_ GUARDED_BY(mu_);
  std::map<std::string, Value, std::less<>> chainConfig_ GUARDED_BY(mu_);
  std::unique_ptr<mversion> mver_ GUARDED_BY(mu_);
  std::string coinSymbol_ GUARDED_BY(mu_);
  std::shared_ptr<Forks> forks_;
  bool enableCheckFork_ = false;
};

// The title rules. isPara: begins "user.p." and holds exactly three points in all; isTestPara:
// isPara and ends "test.".
bool isPara(std::string_view title);
bool isTestPara(std::string_view title);

// A view of one configuration object under a prefix that begins "config." or "mver." (any other
// prefix is fatal "ConfQuery must init buy prefix config. or mver."). Each lookup reads
// prefix + "." + key. Holds no state of its own.
class ConfQuery {
 public:
  ConfQuery(const CorvaneConfig* cfg, std::string prefix);

  ::common::Result<Value> G(std::string_view key) const;
  std::string GStr(std::string_view key) const;
  int64_t GInt(std::string_view key) const;
  std::vector<std::string> GStrList(std::string_view key) const;
  bool IsEnable(std::string_view key) const;

  ::common::Result<Value> MG(std::string_view key, int64_t height) const;
  std::string MGStr(std::string_view key, int64_t height) const;
  int64_t MGInt(std::string_view key, int64_t height) const;
  std::vector<std::string> MGStrList(std::string_view key, int64_t height) const;
  bool MIsEnable(std::string_view key, int64_t height) const;

 private:
  std::string Key(std::string_view key) const;

  const CorvaneConfig* cfg_;
  std::string prefix_;
};

}  // namespace types

#endif  // FRAMEWORK_TYPES_CONFIG_H_
