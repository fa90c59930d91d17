// The process's start-up: the framework library's packages first, then the agent's own start
// values, before the agent reads its configuration.
//
// Call once, from main, before any other thread exists.
#ifndef MONITOR_AGENT_START_H_
#define MONITOR_AGENT_START_H_

#include <cstdint>

namespace monitor::agent {

// Runs the start-up work of every library package the agent links, in dependency order.
void StartFramework();

// The agent's own start values: the throughput state at `start_unix_seconds`.
void StartAgent(int64_t start_unix_seconds);

}  // namespace monitor::agent

#endif  // MONITOR_AGENT_START_H_
