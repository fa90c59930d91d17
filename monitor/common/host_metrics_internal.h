// Seams of the host-metrics reader that tests use to stand in for the live system. Internal to
// monitor/common; production code never calls these.
#ifndef MONITOR_COMMON_HOST_METRICS_INTERNAL_H_
#define MONITOR_COMMON_HOST_METRICS_INTERNAL_H_

#include <sys/vfs.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace monitor::common::host {

using StatfsFunction = std::function<int(const char* path, struct statfs* out)>;

// Replaces the statfs system call for later ReadDiskUsage calls; an empty function restores it.
void SetStatfsForTest(StatfsFunction fn);
// Replaces kStatfsTimeout; a zero duration restores it.
void SetStatfsTimeoutForTest(std::chrono::milliseconds limit);
// The number of statfs worker threads started so far; they are never stopped.
size_t StatfsWorkersForTest();

// Points in a statfs job's life at which a test can act.
enum class StatfsStep {
  kQueued,    // on the caller's thread: the job is queued, with a worker started if one was needed
  kFinished,  // on the worker's thread: the caller has the result; no next job looked for yet
};
using StatfsStepHook = std::function<void(StatfsStep step, const std::string& path)>;
// Called at each StatfsStep of later ReadDiskUsage calls; an empty function calls nothing.
void SetStatfsStepHookForTest(StatfsStepHook hook);

// Replaces the lsb_release program's output (nullopt: the program is missing); an empty
// function restores the program.
void SetLsbReleaseForTest(std::function<std::optional<std::string>()> fn);

// Forgets the kept boot time, so that the next use reads it again under the current roots.
void ResetBootTimeForTest();

}  // namespace monitor::common::host

#endif  // MONITOR_COMMON_HOST_METRICS_INTERNAL_H_
