// The agent's start-up probe of the collector addresses, the interrupt queue and the report loop.
//
// Thread-safety: one loop thread; the SIGINT handler only writes to the queue's pipe.
#ifndef MONITOR_AGENT_LOOP_H_
#define MONITOR_AGENT_LOOP_H_

#include <chrono>
#include <span>
#include <string>

#include "framework/common/error.h"
#include "monitor/agent/read_conf.h"

namespace monitor::agent {

inline constexpr ::common::ErrorValue ErrNoCollector{"ErrNoCollector",
                                                     "no agent server or proxy valid"};

// The time between the end of one report and the start of the next.
inline constexpr std::chrono::seconds kReportPeriod{15};
// Test-only: a period in milliseconds that replaces kReportPeriod, so that tests need not wait
// 15 seconds per report. Never set in production.
inline constexpr const char* kTestPeriodEnv = "CORVANE_AGENT_TEST_ONLY_PERIOD_MS";
// The longest test-only period taken: the most milliseconds the steady clock holds.
inline constexpr std::chrono::milliseconds kTestPeriodLimit =
    std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::duration::max());

// The interrupt queue: SIGINT is caught from here on and queued (at most 3 pending; more are
// dropped). Installs the handler; call once.
void InstallInterruptQueue();

// Waits until `deadline` or an interrupt, whichever is first; true on an interrupt.
bool WaitForInterrupt(std::chrono::steady_clock::time_point deadline);

// Probes `addrs` in order, printing the probe lines (an address's password masked), and gives the
// first that accepts a TCP connection (opened and closed without data); ErrNoCollector when none
// does. A probe that runs out of memory fails that address alone, and the next one is tried.
::common::Result<std::string> checkConnection(std::span<const std::string> addrs);

// The period in force: kReportPeriod unless the test-only variable holds a positive decimal
// number of milliseconds (digits only) of at most kTestPeriodLimit.
std::chrono::milliseconds ReportPeriod();

// `now` plus `wait`, or the clock's last time point when the sum would pass it.
std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::steady_clock::time_point now,
                                                    std::chrono::milliseconds wait);

// Sends one report per period to `collector` until an interrupt arrives; the host snapshot goes
// with reports 1, 5, 9, ...
void RunReportLoop(const std::string& collector, const AgentConfig& config);

// The whole program after start-up: configuration, probe, loop. Gives the exit status.
int RunAgent(const char* command_name);

}  // namespace monitor::agent

#endif  // MONITOR_AGENT_LOOP_H_
