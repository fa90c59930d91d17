// The measurements a report takes of the machine: the node-process sample and the host snapshot.
//
// Call from the report loop's thread.
#ifndef MONITOR_AGENT_HOST_SAMPLE_H_
#define MONITOR_AGENT_HOST_SAMPLE_H_

#include <cstdint>

#include "monitor/types/node_info.h"
#include "monitor/types/process.h"

namespace monitor::agent {

// The sample of process `pid`; a process that does not exist gives IsRunning 0.
::monitor::types::Process SampleProcess(int32_t pid);
// The host snapshot.
::monitor::types::NodeInfo SampleHost();

}  // namespace monitor::agent

#endif  // MONITOR_AGENT_HOST_SAMPLE_H_
