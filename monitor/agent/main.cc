// The monitoring agent: samples one node and its host every period and reports to a collector.
#include <chrono>

#include "monitor/agent/loop.h"
#include "monitor/agent/start.h"

int main(int, char** argv) {
  monitor::agent::ClaimStandardStreams();
  monitor::agent::StartFramework();
  monitor::agent::StartAgent(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
  return monitor::agent::RunAgent(argv[0]);
}
