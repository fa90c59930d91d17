// Package-level values of the core types: named constants, key prefixes, the registries filled by
// the node's components, the clock `Now`, and the start-up steps. The receipt-log type numbers
// are with the system log table (system_logs.h).
//
// Start-up: the whole-process start runs, on the start-up thread and in this order,
//   chaincfg::Init();
//   types::InitTables();            // registries, system log table, tlog
//   ... record registrations of account, blockchain, common and db ...
//   types::SeedRandom();
//   ... record registrations of executor ... transaction ...
//   ... the transaction cache (made with the transactions) ...
//   ... record registrations of wallet ...
// Constant tables need no step: they are constant-initialised.
//
// Thread-safety: after start-up everything here is read without locks. The registries are filled
// by their owners during start-up only. The clock offset is atomic.
#ifndef FRAMEWORK_TYPES_PACKAGE_H_
#define FRAMEWORK_TYPES_PACKAGE_H_

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace types {

class CorvaneConfig;
class ExecutorType;

// Named constants.
inline constexpr int64_t Coin = 100000000;
inline constexpr int64_t MaxCoin = 100000000000000000;
inline constexpr int64_t MaxTxSize = 100000;
inline constexpr int64_t MaxTxGroupSize = 20;
inline constexpr int64_t TxGroupMaxCount = 20;
inline constexpr int64_t MaxBlockSize = 20000000;
inline constexpr int64_t MaxTxsPerBlock = 100000;
inline constexpr int64_t TokenPrecision = 100000000;
inline constexpr int64_t MaxTokenBalance = 9000000000000000000;
inline constexpr int64_t DefaultMinFee = 100000;
inline constexpr int64_t Multiple1E4 = 10000;
inline constexpr int64_t Int1E4 = 10000;
inline constexpr int64_t AirDropMinIndex = 100000000;
inline constexpr int64_t AirDropMaxIndex = 101000000;
inline constexpr int64_t MaxBlockCountPerTime = 1000;
inline constexpr int64_t MaxBlockSizePerTime = 104857600;
inline constexpr int64_t MaxHeaderCountPerTime = 10000;
inline constexpr int AddBlock = 1;
inline constexpr int DelBlock = 2;
// Signature type ids.
inline constexpr int Invalid = 0;
inline constexpr int SECP256K1 = 1;
inline constexpr int ED25519 = 2;
inline constexpr int SM2 = 3;
// Receipt kinds.
inline constexpr int32_t ExecErr = 0;
inline constexpr int32_t ExecPack = 1;
inline constexpr int32_t ExecOk = 2;
// The height of a fork that is not registered: never reached by a real block.
inline constexpr int64_t MaxHeight = 10000000000000000;
inline constexpr int Size1Kshiftlen = 10;

// Package values (read-only).
inline constexpr int64_t ExpireBound = 1000000000;
inline constexpr int64_t TxHeightFlag = int64_t{1} << 62;
inline constexpr int64_t LowAllowPackHeight = 30;
inline constexpr int64_t HighAllowPackHeight = 90;
inline constexpr std::string_view ConfigPrefix = "mavl-config-";
inline constexpr std::string_view ManagePrefix = "mavl-";
inline constexpr std::string_view ParaKey = "user.p.";
inline constexpr std::string_view UserKey = "user.";
inline constexpr std::string_view TxHashPerfix = "TX:";
inline constexpr std::string_view ExecerNone = "none";
inline constexpr std::string_view FlagReduceLocaldb = "FLAG:ReduceLocaldb";
inline constexpr std::string_view withdraw = "withdraw";
inline constexpr std::string_view bCoins = "coins";
inline constexpr std::string_view bToken = "token";

namespace internal {
// FlagReduceLocaldb followed by ":H", built in a byte array of its own so that the flag's bytes
// are never shared with (or extended into) the height key.
inline constexpr auto kReduceLocaldbHeightBytes = [] {
  std::array<char, FlagReduceLocaldb.size() + 2> out{};
  for (std::size_t i = 0; i < FlagReduceLocaldb.size(); ++i) out[i] = FlagReduceLocaldb[i];
  out[FlagReduceLocaldb.size()] = ':';
  out[FlagReduceLocaldb.size() + 1] = 'H';
  return out;
}();
}  // namespace internal

// "FLAG:ReduceLocaldb:H" (20 bytes).
inline constexpr std::string_view ReduceLocaldbHeight{internal::kReduceLocaldbHeightBytes.data(),
                                                      internal::kReduceLocaldbHeightBytes.size()};

// An initialiser of a module or an executor, given the chain's configuration.
using Create = std::function<void(CorvaneConfig*)>;

// Registries filled by the node's components (not by this library) during start-up, read without
// a lock afterwards. Each is made, empty, by InitTables.
std::map<std::string, std::shared_ptr<CorvaneConfig>>& CliSysParam();
std::map<std::string, Create>& RegModuleInit();
std::map<std::string, Create>& RegExecInit();
// Executor types by executor name.
std::map<std::string, std::shared_ptr<ExecutorType>>& ExecutorMap();

// The clock offset in nanoseconds that Now adds to the wall clock; 0 at process start.
int64_t DeltaTimeNanos();
// Sets the clock offset; for the node's time-synchronisation code.
void SetDeltaTimeNanos(int64_t nanos);

// The wall clock plus the clock offset.
std::chrono::system_clock::time_point Now();

// Start-up step 1 of the package: makes the empty registries CliSysParam, RegModuleInit and
// RegExecInit, the system log table, the empty ExecutorMap and the package logger tlog, in that
// order (the error values, the event names and ReduceLocaldbHeight are constant tables).
void InitTables();

// Seeds the process-wide (non-cryptographic) C library generator with Now() in nanoseconds
// since the Unix epoch. Runs after the db records' registration.
void SeedRandom();

}  // namespace types

#endif  // FRAMEWORK_TYPES_PACKAGE_H_
