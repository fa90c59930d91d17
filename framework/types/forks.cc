// The fork registry.
#include "framework/types/forks.h"

#include <string>
#include <utility>

#include "framework/common/fatal.h"
#include "framework/types/package.h"
#include "framework/types/tlog.h"

namespace types {
namespace {

struct TestNetFork {
  std::string_view name;
  int64_t height;
};

// Several names share a height, and a height of 0 makes the fork active at every non-negative
// height; SetFork overwrites, so a repeated name would keep its later height.
constexpr TestNetFork kTestNetForks[] = {
    {"ForkChainParamV1", 110000},
    {"ForkChainParamV2", 1692674},
    {"ForkCheckTxDup", 75260},
    {"ForkBlockHash", 209186},
    {"ForkMinerTime", 350000},
    {"ForkTransferExec", 408400},
    {"ForkExecKey", 408400},
    {"ForkWithdraw", 480000},
    {"ForkTxGroup", 408400},
    {"ForkResetTx0", 453400},
    {"ForkExecRollback", 706531},
    {"ForkTxHeight", 806578},
    {"ForkCheckBlockTime", 1200000},
    {"ForkMultiSignAddress", 1298600},
    {"ForkStateDBSet", 1572391},
    {"ForkBlockCheck", 1560000},
    {"ForkLocalDBAccess", 1572391},
    {"ForkTxGroupPara", 1687250},
    {"ForkBase58AddressCheck", 1800000},
    {"ForkEnableParaRegExec", 0},
    {"ForkCacheDriver", 2580000},
    {"ForkTicketFundAddrV1", 3350000},
    {"ForkRootHash", 4500000},
};
// Keeps the table in step with the count stated for SetTestNetFork and checked by the tests.
static_assert(std::size(kTestNetForks) == 23);

// Only the fork name is checked for points, so a dapp such as "a.b" yields the key "a.b.F";
// reserving the exact length avoids regrowth.
std::string DappKey(std::string_view dapp, std::string_view name) {
  std::string key;
  key.reserve(dapp.size() + 1 + name.size());
  key.append(dapp).append(".").append(name);
  return key;
}

void CheckNoDot(std::string_view name) {
  if (name.find('.') != std::string_view::npos) common::Fatal("name must not have dot");
}

}  // namespace

void Forks::SetFork(std::string_view name, int64_t height) {
  CheckNoDot(name);
  // insert_or_assign overwrites an existing height without complaint, so a repeated SetFork keeps
  // the last value.
  forks_.insert_or_assign(std::string(name), height);
}

void Forks::ReplaceFork(std::string_view name, int64_t height) {
  // The existence check comes first, so a dotted name that was never registered dies with the
  // "replace" message, not the point message.
  auto it = forks_.find(name);
  if (it == forks_.end()) common::Fatal("replace a not exist key  " + std::string(name));
  SetFork(name, height);
}

void Forks::SetDappFork(std::string_view dapp, std::string_view name, int64_t height) {
  CheckNoDot(name);
  forks_.insert_or_assign(DappKey(dapp, name), height);
}

void Forks::ReplaceDappFork(std::string_view dapp, std::string_view name, int64_t height) {
  const std::string key = DappKey(dapp, name);
  if (forks_.find(key) == forks_.end()) common::Fatal("replace a not exist key  " + key);
  SetDappFork(dapp, name, height);
}

// The map's std::less<> comparator lets find take the string_view directly, with no temporary
// string.
int64_t Forks::GetFork(std::string_view key) const {
  auto it = forks_.find(key);
  if (it == forks_.end()) {
    TlogError("get fork key not exisit -> " + std::string(key));
    return MaxHeight;
  }
  return it->second;
}

bool Forks::HasFork(std::string_view key) const { return forks_.find(key) != forks_.end(); }

int64_t Forks::GetDappFork(std::string_view dapp, std::string_view name) const {
  return GetFork(DappKey(dapp, name));
}

void Forks::SetAllFork(int64_t height) {
  // Changes only keys already present; it adds none.
  for (auto& entry : forks_) entry.second = height;
}

bool Forks::IsFork(int64_t height, std::string_view key) const {
  // GetFork runs before the -1 test, so an unregistered key is logged even when the answer is
  // forced true; with ForkA at 100, height 99 gives false and 100 gives true.
  const int64_t fork_height = GetFork(key);
  if (height == -1) return true;
  return height >= fork_height;
}

bool Forks::IsDappFork(int64_t height, std::string_view dapp, std::string_view name) const {
  return IsFork(height, DappKey(dapp, name));
}

void Forks::SetTestNetFork() {
  for (const TestNetFork& f : kTestNetForks) SetFork(f.name, f.height);
}

}  // namespace types
