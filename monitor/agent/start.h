// The process's start-up: the standard streams first, then the framework library's packages,
// then the agent's own start values, before the agent reads its configuration.
//
// Call once, from main, before any other thread exists.
#ifndef MONITOR_AGENT_START_H_
#define MONITOR_AGENT_START_H_

#include <cstdint>

namespace monitor::agent {

// Opens /dev/null on each of standard input, output and error that is closed, so that no
// descriptor the process opens later (the interrupt queue's pipe, a socket) takes a standard
// stream's number and receives what is meant for that stream. Call before anything opens a
// descriptor. Ends the process through the fatal helper when /dev/null cannot be opened.
void ClaimStandardStreams();

// Runs the start-up work of every library package the agent links, in dependency order.
void StartFramework();

// The agent's own start values: the throughput state at `start_unix_seconds`.
void StartAgent(int64_t start_unix_seconds);

}  // namespace monitor::agent

#endif  // MONITOR_AGENT_START_H_
