// The node-process sample taken for every report.
//
// Thread-safety: safe to call from many threads.
#ifndef MONITOR_COMMON_PROCESS_INFO_H_
#define MONITOR_COMMON_PROCESS_INFO_H_

#include <cstdint>

#include "monitor/types/process.h"

namespace monitor::common {

// Samples process `pid` from /proc/<pid>. Never fails: `Pid` is always `pid`, and a process that
// does not exist (or a pid of 0 or below, which names no single process) gives `IsRunning` 0 and
// every other member 0 or empty.
types::Process GetProcessInfo(int32_t pid);

}  // namespace monitor::common

#endif  // MONITOR_COMMON_PROCESS_INFO_H_
