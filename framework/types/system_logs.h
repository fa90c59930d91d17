// The system receipt-log types: log type number to the kind of value a log of that type decodes
// into and the type's name.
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
