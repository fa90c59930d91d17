// The one process-ending helper, for failures that can only come from the system's own set-up
// (a scheme registered twice, a read-only configuration key written, a failing random source).
//
// Safe to call from any thread.
#ifndef FRAMEWORK_COMMON_FATAL_H_
#define FRAMEWORK_COMMON_FATAL_H_

#include <string_view>

namespace common {

// The exit status of every fatal end of the process.
inline constexpr int kFatalExitStatus = 2;

// Writes `message` and a line feed to standard error and ends the process with kFatalExitStatus.
// Standard output is flushed first; no static destructors run, so other threads are not disturbed.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace common

#endif  // FRAMEWORK_COMMON_FATAL_H_
