// The system receipt-log types.
#include "framework/types/system_logs.h"

#include "framework/types/records/records.h"

namespace types {
namespace {

// A plain function for each T, so its address fits LogInfo::Ty's function-pointer type; each call
// returns a new default-constructed T.
template <class T>
std::unique_ptr<Message> NewEmpty() {
  return std::make_unique<T>();
}

}  // namespace

// A function-local static, built once on the first call with thread-safe initialization; every
// later call returns the same map.
const LogMap& SystemLog() {
  static const LogMap table = {
      {TyLogReserved, {nullptr, "LogReserved"}},
      {TyLogErr, {nullptr, "LogErr"}},
      {TyLogFee, {&NewEmpty<ReceiptAccountTransfer>, "LogFee"}},
      {TyLogTransfer, {&NewEmpty<ReceiptAccountTransfer>, "LogTransfer"}},
      {TyLogDeposit, {&NewEmpty<ReceiptAccountTransfer>, "LogDeposit"}},
      {TyLogExecTransfer, {&NewEmpty<ReceiptExecAccountTransfer>, "LogExecTransfer"}},
      {TyLogExecWithdraw, {&NewEmpty<ReceiptExecAccountTransfer>, "LogExecWithdraw"}},
      {TyLogExecDeposit, {&NewEmpty<ReceiptExecAccountTransfer>, "LogExecDeposit"}},
      {TyLogExecFrozen, {&NewEmpty<ReceiptExecAccountTransfer>, "LogExecFrozen"}},
      {TyLogExecActive, {&NewEmpty<ReceiptExecAccountTransfer>, "LogExecActive"}},
      {TyLogGenesisTransfer, {&NewEmpty<ReceiptAccountTransfer>, "LogGenesisTransfer"}},
      {TyLogGenesisDeposit, {&NewEmpty<ReceiptAccountTransfer>, "LogGenesisDeposit"}},
      {TyLogRollback, {&NewEmpty<LocalDBSet>, "LogRollback"}},
      {TyLogMint, {&NewEmpty<ReceiptAccountMint>, "LogMint"}},
      {TyLogBurn, {&NewEmpty<ReceiptAccountBurn>, "LogBurn"}},
  };
  return table;
}

}  // namespace types
