// The chain configuration object.
#include "framework/types/config.h"

#include <algorithm>
#include <utility>

#include "framework/common/fatal.h"
#include "framework/types/errors.h"
#include "framework/types/tlog.h"

namespace types {
namespace {

// Keys under this prefix are read-only for S, except on the local chain or a test parallel chain.
// ConfQuery prefixes must begin with this prefix or with kMverKeyPrefix. The trailing point
// matters: "configx" and "config" do not match.
constexpr std::string_view kConfigKeyPrefix = "config.";
// The second prefix that ConfQuery accepts; the ConfQuery constructor is its only reader.
constexpr std::string_view kMverKeyPrefix = "mver.";
// Used both for an out-of-order fee triple and for a fee product that overflows, so both failures
// give the same fatal text.
constexpr std::string_view kFeeRuleText =
    "SetTxFee, tx fee must meet, minTxFeeRate <= maxTxFeeRate <= maxTxFee";

// substr clamps at the end of the string, so a string shorter than the prefix yields a shorter
// piece. That piece compares unequal instead of throwing.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The boolean rule shared by every switch: missing is false; a stored value of another kind is a
// set-up error of the configuration, which cannot be answered safely either way.
bool SwitchValue(std::string_view key, const Value* v) {
  // A miss answers false; FindLocked or MFindLocked has already written the miss line.
  if (v == nullptr) return false;
  if (const bool* b = v->get_if<bool>()) return *b;
  ::common::Fatal("chain config " + std::string(key) + " is not a boolean");
}

// a * b, or fatal with the fee rule's text when the product leaves the signed 64-bit range.
int64_t CheckedFeeProduct(int64_t a, int64_t b) {
  int64_t out = 0;
  // The builtin stores the wrapped product and returns true on overflow. For example, (INT64_MAX /
  // 10000 + 1) x 10000 is caught here.
  if (__builtin_mul_overflow(a, b, &out)) ::common::Fatal(kFeeRuleText);
  return out;
}

// Lets forks() return a reference when the object has no registry, so every fork query still has
// an object to ask.
const Forks& EmptyForks() {
  static const Forks empty;
  return empty;
}

}  // namespace

bool isPara(std::string_view title) {
  // "user.p." already holds two points, so exactly one more must follow somewhere. "user.p.alpha."
  // and "user.p.a.b" qualify; "user.p.alpha" and "user.p.a.b." do not.
  return std::count(title.begin(), title.end(), '.') == 3 && StartsWith(title, "user.p.");
}

bool isTestPara(std::string_view title) {
  // The size check keeps substr in range. For example, "user.p.mytest." ends in "test." and so
  // counts.
  return isPara(title) && title.size() >= 5 && title.substr(title.size() - 5) == "test.";
}

// The versioned table stays empty until SetVersionedValues is called, and forks_ may arrive null;
// the readers below handle both cases.
CorvaneConfig::CorvaneConfig(CorvaneConfigParts parts)
    : mcfg_(std::move(parts.mcfg)),
      scfg_(std::move(parts.scfg)),
      minerExecs_(std::move(parts.minerExecs)),
      title_(std::move(parts.title)),
      chainConfig_(std::move(parts.chainConfig)),
      coinSymbol_(std::move(parts.coinSymbol)),
      forks_(std::move(parts.forks)) {}

void CorvaneConfig::SetVersionedValues(mversion::DataMap data) {
  // The table is built and fitted to the fork heights outside the lock. Readers are held only for
  // the swap, so they see either the old table or the complete new one.
  auto table = std::make_unique<mversion>(std::move(data));
  table->UpdateFork(forks());
  ::common::MutexLock lock(mu_);
  mver_ = std::move(table);
}

::common::Result<Forks::Map> CorvaneConfig::GetForks() const {
  // A null registry is reported as ErrNotFound rather than read.
  if (!forks_) return ErrNotFound;
  return forks_->GetAll();
}

void CorvaneConfig::EnableCheckFork(bool /*enable*/) { enableCheckFork_ = false; }

const Value* CorvaneConfig::FindLocked(std::string_view key) const {
  // The std::less<> comparator allows find with a string_view, so no temporary std::string is
  // built per lookup.
  auto it = chainConfig_.find(key);
  if (it == chainConfig_.end()) {
    TlogError("chain config " + std::string(key) + " not found");
    return nullptr;
  }
  return &it->second;
}

const Value* CorvaneConfig::MFindLocked(std::string_view key, int64_t height) const {
  if (!mver_) ::common::Fatal("mver is nil");
  return mver_->Find(key, height);
}

::common::Result<Value> CorvaneConfig::G(std::string_view key) const {
  ::common::MutexLock lock(mu_);
  // The value is copied out while the lock is still held.
  if (const Value* v = FindLocked(key)) return *v;
  return ErrNotFound;
}

::common::Result<Value> CorvaneConfig::MG(std::string_view key, int64_t height) const {
  ::common::MutexLock lock(mu_);
  if (const Value* v = MFindLocked(key, height)) return *v;
  return ErrNotFound;
}

// The typed lookups read the stored value in place under the lock instead of copying it out
// through G / MG; what they answer is the same.
std::string CorvaneConfig::GStr(std::string_view key) const {
  ::common::MutexLock lock(mu_);
  const Value* v = FindLocked(key);
  return v ? ValueToString(*v) : std::string();
}

std::string CorvaneConfig::MGStr(std::string_view key, int64_t height) const {
  ::common::MutexLock lock(mu_);
  const Value* v = MFindLocked(key, height);
  return v ? ValueToString(*v) : std::string();
}

int64_t CorvaneConfig::GInt(std::string_view key) const {
  ::common::MutexLock lock(mu_);
  const Value* v = FindLocked(key);
  return v ? ValueToInt(*v) : 0;
}

int64_t CorvaneConfig::MGInt(std::string_view key, int64_t height) const {
  ::common::MutexLock lock(mu_);
  const Value* v = MFindLocked(key, height);
  return v ? ValueToInt(*v) : 0;
}

bool CorvaneConfig::IsEnable(std::string_view key) const {
  ::common::MutexLock lock(mu_);
  return SwitchValue(key, FindLocked(key));
}

bool CorvaneConfig::MIsEnable(std::string_view key, int64_t height) const {
  ::common::MutexLock lock(mu_);
  return SwitchValue(key, MFindLocked(key, height));
}

std::vector<std::string> CorvaneConfig::GStrList(std::string_view key) const {
  ::common::MutexLock lock(mu_);
  const Value* v = FindLocked(key);
  return v ? ValueToStringList(*v) : std::vector<std::string>();
}

std::vector<std::string> CorvaneConfig::MGStrList(std::string_view key, int64_t height) const {
  ::common::MutexLock lock(mu_);
  const Value* v = MFindLocked(key, height);
  return v ? ValueToStringList(*v) : std::vector<std::string>();
}

bool CorvaneConfig::HasConf(std::string_view key) const {
  ::common::MutexLock lock(mu_);
  // Unlike FindLocked, a miss here writes no error line.
  return chainConfig_.find(key) != chainConfig_.end();
}

void CorvaneConfig::StoreLocked(std::string_view key, Value value) {
  // Inserts or overwrites; the key becomes a std::string only when a new entry is made.
  auto it = chainConfig_.find(key);
  if (it == chainConfig_.end()) {
    chainConfig_.emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

void CorvaneConfig::S(std::string_view key, Value value) {
  ::common::MutexLock lock(mu_);
  // Only keys under this prefix are checked; every other key is stored without a line.
  if (StartsWith(key, kConfigKeyPrefix)) {
    // On the local chain and on test parallel chains, the write is logged as an error and then
    // still performed.
    if (title_ == "local" || isTestPara(title_)) {
      TlogError("modify " + std::string(key) + " is only for test");
    } else {
      ::common::Fatal("prefix config. is readonly");
    }
  }
  StoreLocked(key, std::move(value));
}

void CorvaneConfig::SetTitleOnlyForTest(std::string title) {
  ::common::MutexLock lock(mu_);
  title_ = std::move(title);
}

std::string CorvaneConfig::GetTitle() const {
  ::common::MutexLock lock(mu_);
  return title_;
}

std::string CorvaneConfig::GetCoinSymbol() const {
  ::common::MutexLock lock(mu_);
  return coinSymbol_;
}

bool CorvaneConfig::IsLocal() const {
  ::common::MutexLock lock(mu_);
  return title_ == "local";
}

bool CorvaneConfig::IsPara() const {
  ::common::MutexLock lock(mu_);
  return isPara(title_);
}

std::string CorvaneConfig::GetParaName() const {
  // Two locked steps in turn: the lock is not re-entrant.
  if (IsPara()) return GetTitle();
  return std::string();
}

// A missing TestNet key answers false after one error line.
bool CorvaneConfig::IsTestNet() const { return IsEnable("TestNet"); }

int64_t CorvaneConfig::GetMinTxFeeRate() const { return GInt("MinTxFeeRate"); }
int64_t CorvaneConfig::GetMaxTxFeeRate() const { return GInt("MaxTxFeeRate"); }
int64_t CorvaneConfig::GetMaxTxFee() const { return GInt("MaxTxFee"); }

void CorvaneConfig::SetTxFeeConfig(int64_t min_tx_fee_rate, int64_t max_tx_fee_rate,
                                   int64_t max_tx_fee) {
  ::common::MutexLock lock(mu_);
  if (min_tx_fee_rate < 0) ::common::Fatal("minTxFeeRate less than zero");
  // All checks run before the first store. The four keys are then written under one hold of the
  // lock, so readers see them change together.
  if (!(min_tx_fee_rate <= max_tx_fee_rate && max_tx_fee_rate <= max_tx_fee)) {
    ::common::Fatal(kFeeRuleText);
  }
  // For example, a min of 7 gives a MinBalanceTransfer of 70.
  const int64_t min_balance_transfer = CheckedFeeProduct(min_tx_fee_rate, 10);
  StoreLocked("MinTxFeeRate", min_tx_fee_rate);
  StoreLocked("MaxTxFeeRate", max_tx_fee_rate);
  StoreLocked("MaxTxFee", max_tx_fee);
  StoreLocked("MinBalanceTransfer", min_balance_transfer);
}

void CorvaneConfig::SetMinFee(int64_t fee) {
  // Takes no lock itself: SetTxFeeConfig takes mu_, and the lock is not re-entrant.
  if (fee < 0) ::common::Fatal("minTxFeeRate less than zero");
  // Only fee x 10000 is checked, because once it fits, fee x 100 fits too. For example, fee 100000
  // stores 100000, 10000000 and 1000000000.
  const int64_t max_fee = CheckedFeeProduct(fee, 10000);
  SetTxFeeConfig(fee, fee * 100, max_fee);
}

ChainParam CorvaneConfig::GetP(int64_t height) const {
  ChainParam p;
  p.MaxTxNumber = MGInt("mver.consensus.maxTxNumber", height);
  // The cast keeps the low 32 bits, so a stored (1 << 32) + 5 reads back as 5.
  p.PowLimitBits = static_cast<uint32_t>(MGInt("mver.consensus.powLimitBits", height));
  return p;
}

// Read at height 0, so an address keyed to a later fork is not chosen here.
std::string CorvaneConfig::GetFundAddr() const { return MGStr("mver.consensus.fundKeyAddr", 0); }

const Forks& CorvaneConfig::forks() const { return forks_ ? *forks_ : EmptyForks(); }

int64_t CorvaneConfig::GetFork(std::string_view name) const { return forks().GetFork(name); }

bool CorvaneConfig::HasFork(std::string_view name) const { return forks().HasFork(name); }

bool CorvaneConfig::IsFork(int64_t height, std::string_view name) const {
  return forks().IsFork(height, name);
}

bool CorvaneConfig::IsDappFork(int64_t height, std::string_view dapp, std::string_view name) const {
  return forks().IsDappFork(height, dapp, name);
}

int64_t CorvaneConfig::GetDappFork(std::string_view dapp, std::string_view name) const {
  return forks().GetDappFork(dapp, name);
}

bool CorvaneConfig::IsEnableFork(int64_t height, std::string_view name, bool enable) const {
  // A false switch answers false without consulting the registry.
  if (!enable) return false;
  return IsFork(height, name);
}

bool CorvaneConfig::needSetForkZero() const {
  // The local chain is always forced; a chain that is not parallel is never forced.
  if (IsLocal()) return true;
  if (!IsPara()) return false;
  // mcfg_ may be null, which counts as neither a system fork section nor EnableParaFork, so a
  // parallel chain without a module record is forced. A System section that is present counts even
  // when it is empty.
  const bool has_system_forks = mcfg_ && mcfg_->Fork && mcfg_->Fork->System;
  const bool para_fork_enabled = mcfg_ && mcfg_->EnableParaFork;
  return !has_system_forks && !para_fork_enabled;
}

void CorvaneConfig::SetDappFork(std::string_view dapp, std::string_view name, int64_t height) {
  // For example, on the local chain ("token", "ForkX", 500) is stored at 0 and ("token",
  // "ForkBlockHash", 500) at 1.
  if (needSetForkZero()) height = (name == "ForkBlockHash") ? 1 : 0;
  // A registry is made on first use when the object was built without one; after that, GetForks
  // succeeds.
  if (!forks_) forks_ = std::make_shared<Forks>();
  forks_->SetDappFork(dapp, name, height);
}

void CorvaneConfig::RegisterDappFork(std::string_view dapp, std::string_view name, int64_t height) {
  SetDappFork(dapp, name, height);
}

ConfQuery::ConfQuery(const CorvaneConfig* cfg, std::string prefix)
    : cfg_(cfg), prefix_(std::move(prefix)) {
  // A prefix without its trailing point, such as "config", fails. The check runs before cfg_ is
  // ever used, so a null cfg_ still reaches the fatal.
  if (!StartsWith(prefix_, kConfigKeyPrefix) && !StartsWith(prefix_, kMverKeyPrefix)) {
    ::common::Fatal("ConfQuery must init buy prefix config. or mver.");
  }
}

std::string ConfQuery::Key(std::string_view key) const {
  if (prefix_.empty()) return std::string(key);
  std::string out = prefix_;
  // For example, prefix "config.consensus" and key "name" give "config.consensus.name".
  out.append(".").append(key);
  return out;
}

::common::Result<Value> ConfQuery::G(std::string_view key) const { return cfg_->G(Key(key)); }
std::string ConfQuery::GStr(std::string_view key) const { return cfg_->GStr(Key(key)); }
int64_t ConfQuery::GInt(std::string_view key) const { return cfg_->GInt(Key(key)); }
std::vector<std::string> ConfQuery::GStrList(std::string_view key) const {
  return cfg_->GStrList(Key(key));
}
bool ConfQuery::IsEnable(std::string_view key) const { return cfg_->IsEnable(Key(key)); }

::common::Result<Value> ConfQuery::MG(std::string_view key, int64_t height) const {
  return cfg_->MG(Key(key), height);
}
std::string ConfQuery::MGStr(std::string_view key, int64_t height) const {
  return cfg_->MGStr(Key(key), height);
}
int64_t ConfQuery::MGInt(std::string_view key, int64_t height) const {
  return cfg_->MGInt(Key(key), height);
}
std::vector<std::string> ConfQuery::MGStrList(std::string_view key, int64_t height) const {
  return cfg_->MGStrList(Key(key), height);
}
bool ConfQuery::MIsEnable(std::string_view key, int64_t height) const {
  return cfg_->MIsEnable(Key(key), height);
}

}  // namespace types
