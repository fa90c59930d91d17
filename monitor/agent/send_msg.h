// One report: gathering the node-process sample, the node's chain state and (every fourth time)
// the host snapshot, working out block interval and throughput, and delivering the JSON line to
// the collector over a connection of its own.
//
// Thread-safety: the throughput state and the two configured address texts belong to the report
// loop's thread; call everything here from that thread only.
#ifndef MONITOR_AGENT_SEND_MSG_H_
#define MONITOR_AGENT_SEND_MSG_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "framework/common/error.h"
#include "monitor/types/report.h"

namespace monitor::agent {

// Limits of the collector connections: per resolved address tried, and for writing one report.
inline constexpr std::chrono::seconds kCollectorConnectTimeout{10};
inline constexpr std::chrono::seconds kReportWriteTimeout{10};

// Memory ran out gathering, building or sending a report; the report is dropped.
inline constexpr ::common::ErrorValue ErrReportOutOfMemory{
    "ErrReportOutOfMemory", "memory ran out building or sending the report"};

// The configured addresses, set once at start-up; the fallback of a failed net-info query.
extern std::string localAddress;
extern std::string externalAddress;

// The throughput state carried from one report to the next.
struct ThroughputState {
  int64_t lastBlockHeight = 0;
  int64_t lastBlockTime = 0;     // Unix seconds
  int64_t currentBlockTime = 0;  // Unix seconds
};
extern ThroughputState throughput;

// Start values: height 0 and both block times at `start_unix_seconds`, the agent's start time.
void InitThroughput(int64_t start_unix_seconds);

// x formatted with two decimals, correctly rounded from its exact value with ties to even, and
// read back (2.675 gives 2.67, 0.125 gives 0.12).
double TwoDecimals(double x);

// Fills BlockOutAvlTime and BlockTps of `c` from its BlockHeight and BlockTxNum and the
// throughput state, then advances the state to this block.
void calcTps(::monitor::types::Corvane* c);

// Gathers one report and sends it to `collector`; never fails towards the caller. Prints the
// connection lines; node failures are replaced by fallbacks silently. A report that runs out of
// memory is dropped with the line "send error " and ErrReportOutOfMemory's text.
void SendMsg(const std::string& collector, const std::string& chain_id, const std::string& url,
             int32_t pid, bool with_snapshot);

}  // namespace monitor::agent

#endif  // MONITOR_AGENT_SEND_MSG_H_
