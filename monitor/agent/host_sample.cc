/*
 * Builds a process sample carrying only the given pid, and a default-constructed host snapshot.
 */
#include "monitor/agent/host_sample.h"

namespace monitor::agent {

::monitor::types::Process SampleProcess(int32_t pid) {
  ::monitor::types::Process p;
  p.Pid = pid;
  return p;
}

::monitor::types::NodeInfo SampleHost() { return ::monitor::types::NodeInfo{}; }

}  // namespace monitor::agent
