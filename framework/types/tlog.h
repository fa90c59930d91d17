// The core types' package logger `tlog`: a child of the root logger with the pair
// "module" = "types" ahead of every line's own pairs.
//
// Thread-safety: logging is safe from any thread. The logger is made by InitTables (or by the
// first use before it); replacing its handler is for start-up and tests only.
#ifndef FRAMEWORK_TYPES_TLOG_H_
#define FRAMEWORK_TYPES_TLOG_H_

#include <memory>
#include <string_view>

#include "framework/common/log/log.h"

namespace types {

// The package logger.
const std::shared_ptr<logging::Logger>& Tlog();

// Writes `msg` through tlog at error level, with no pairs of its own; the record's call site is
// the caller's.
void TlogError(logging::Msg msg);
// Writes `msg` through tlog at warn level, with no pairs of its own.
void TlogWarn(logging::Msg msg);

}  // namespace types

#endif  // FRAMEWORK_TYPES_TLOG_H_
