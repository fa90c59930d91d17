// The system receipt-log types: their numbers, and the table from a log type number to the kind
// of value a log of that type decodes into and the type's name.
//
// Thread-safety: the table is made by InitTables and read without a lock afterwards.
#ifndef FRAMEWORK_TYPES_SYSTEM_LOGS_H_
#define FRAMEWORK_TYPES_SYSTEM_LOGS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "framework/types/records/message.h"

namespace types {

// Receipt-log type numbers of the system log table (4 has no entry).
inline constexpr int64_t TyLogReserved = 0;
inline constexpr int64_t TyLogErr = 1;
inline constexpr int64_t TyLogFee = 2;
inline constexpr int64_t TyLogTransfer = 3;
inline constexpr int64_t TyLogGenesis = 4;
inline constexpr int64_t TyLogDeposit = 5;
inline constexpr int64_t TyLogExecTransfer = 6;
inline constexpr int64_t TyLogExecWithdraw = 7;
inline constexpr int64_t TyLogExecDeposit = 8;
inline constexpr int64_t TyLogExecFrozen = 9;
inline constexpr int64_t TyLogExecActive = 10;
inline constexpr int64_t TyLogGenesisTransfer = 11;
inline constexpr int64_t TyLogGenesisDeposit = 12;
inline constexpr int64_t TyLogRollback = 13;
inline constexpr int64_t TyLogMint = 14;
inline constexpr int64_t TyLogBurn = 15;

// One receipt-log type.
struct LogInfo {
  // Makes a new empty record of the kind a log of this type decodes into; nullptr for the two
  // byte-string kinds ("LogReserved", "LogErr"), whose logs are their bytes taken as text.
  std::unique_ptr<Message> (*Ty)() = nullptr;
  std::string_view Name;
};

using LogMap = std::map<int64_t, LogInfo>;

// The system log types: fifteen entries, numbers 0 to 15 except 4 (TyLogGenesis). Entry 0
// ("LogReserved") is the fallback of lookups that find no type.
const LogMap& SystemLog();

}  // namespace types

#endif  // FRAMEWORK_TYPES_SYSTEM_LOGS_H_
