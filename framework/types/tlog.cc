// The core types' package logger.
#include "framework/types/tlog.h"

namespace types {

const std::shared_ptr<logging::Logger>& Tlog() {
  static const std::shared_ptr<logging::Logger> tlog = logging::New("module", "types");
  return tlog;
}

void TlogError(logging::Msg msg) { Tlog()->Error(msg); }
void TlogWarn(logging::Msg msg) { Tlog()->Warn(msg); }

}  // namespace types
