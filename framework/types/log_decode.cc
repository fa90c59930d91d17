// Receipt-log type lookup and decoding.
#include "framework/types/log_decode.h"

#include "framework/common/json_writer.h"
#include "framework/types/errors.h"
#include "framework/types/exec_type.h"
#include "framework/types/package.h"
#include "framework/types/pb_json.h"

namespace types {

// Checks the executor's own log map first, then the system map. A miss in both gives SystemLog's
// entry for TyLogReserved.
LogInfo getLogType(std::string_view execer, int64_t ty) {
  if (!execer.empty()) {
    if (std::shared_ptr<ExecutorType> et = LoadExecutorType(execer)) {
      const LogMap& own = et->GetLogMap();
      if (auto it = own.find(ty); it != own.end()) return it->second;
    }
  }
  const LogMap& system = SystemLog();
  if (auto it = system.find(ty); it != system.end()) return it->second;
  return system.at(TyLogReserved);
}

std::unique_ptr<LogType> LoadLog(std::string_view execer, int64_t ty) {
  // Unknown numbers also resolve to the reserved entry, so this null covers both cases. The object
  // returned keeps only ty and execer and repeats the lookup on every call.
  if (getLogType(execer, ty).Name == "LogReserved") return nullptr;
  return std::make_unique<logInfoType>(ty, std::string(execer));
}

common::Result<LogValue> DecodeLog(std::string_view execer, int64_t ty, std::string_view log) {
  LogInfo info = getLogType(execer, ty);
  // These two kinds carry plain bytes, which are returned as text with no record factory involved.
  if (info.Name == "LogErr" || info.Name == "LogReserved") return LogValue(std::string(log));
  // Ty is the record factory. An entry without one, or a factory that returns null, cannot be
  // decoded.
  if (!info.Ty) return common::Error(ErrDecode);
  std::shared_ptr<Message> rec = info.Ty();
  if (!rec) return common::Error(ErrDecode);
  if (common::Error e = Decode(log, rec.get())) return e;
  return LogValue(std::move(rec));
}

common::Result<LogValue> logInfoType::Decode(std::string_view log) const {
  return DecodeLog(execer_, ty_, log);
}

common::Result<std::string> logInfoType::JSON(std::string_view log) const {
  auto value = DecodeLog(execer_, ty_, log);
  if (!value) return value.error();
  // A record becomes framework JSON and a text becomes a JSON string; an empty variant falls
  // through to null.
  if (const auto* rec = std::get_if<std::shared_ptr<Message>>(&*value)) return PBToJSON(rec->get());
  std::string out;
  if (const auto* text = std::get_if<std::string>(&*value)) {
    common::AppendJsonString(&out, *text);
  } else {
    out = "null";
  }
  return out;
}

std::string logInfoType::Name() const { return std::string(getLogType(execer_, ty_).Name); }

}  // namespace types
