// Receipt-log types: the lookup of a log type number for an executor (its own table first, then
// the system table), and the one log type that decodes a log's bytes into its record.
//
// Reads ExecutorMap and SystemLog, which are filled at start-up; safe from any thread afterwards.
#ifndef FRAMEWORK_TYPES_LOG_DECODE_H_
#define FRAMEWORK_TYPES_LOG_DECODE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "framework/common/error.h"
#include "framework/types/records/message.h"
#include "framework/types/system_logs.h"

namespace types {

// A decoded log: nothing, the log's bytes as text ("LogErr", "LogReserved"), or a record.
using LogValue = std::variant<std::monostate, std::string, std::shared_ptr<Message>>;

class LogType {
 public:
  virtual ~LogType() = default;
  // The log's bytes decoded (see DecodeLog).
  virtual common::Result<LogValue> Decode(std::string_view log) const = 0;
  // The decoded log as JSON: a record in the framework's JSON form with default values, a text
  // as a JSON string; the decoder's error when it fails.
  virtual common::Result<std::string> JSON(std::string_view log) const = 0;
  // The log type's name.
  virtual std::string Name() const = 0;
};

// The log type of an executor (looked up afresh by every operation).
class logInfoType final : public LogType {
 public:
  logInfoType(int64_t ty, std::string execer) : ty_(ty), execer_(std::move(execer)) {}
  common::Result<LogValue> Decode(std::string_view log) const override;
  common::Result<std::string> JSON(std::string_view log) const override;
  std::string Name() const override;

 private:
  int64_t ty_;
  std::string execer_;
};

// The description of log type `ty`: from the executor's own table when `execer` names a
// registered executor type that has it, else from SystemLog, else SystemLog's "LogReserved".
LogInfo getLogType(std::string_view execer, int64_t ty);

// The log type of `ty`, or null when it resolves to "LogReserved" (unknown numbers included).
std::unique_ptr<LogType> LoadLog(std::string_view execer, int64_t ty);

// Decodes a log: "LogErr" and "LogReserved" logs give their bytes as text; other types give a new
// record of their kind decoded from the bytes (the decoder's error when that fails), or ErrDecode
// when the type names no record kind.
common::Result<LogValue> DecodeLog(std::string_view execer, int64_t ty, std::string_view log);

}  // namespace types

#endif  // FRAMEWORK_TYPES_LOG_DECODE_H_
