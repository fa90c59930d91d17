// The node-process sample carried in every report, and its JSON form for the collector.
//
// Thread-safety: plain values; AppendJson only reads the record.
#ifndef MONITOR_TYPES_PROCESS_H_
#define MONITOR_TYPES_PROCESS_H_

#include <cstdint>
#include <string>

#include "framework/common/json_writer.h"

namespace monitor::types {

// Members in wire order; the JSON keys are the collector's ("name", "isRunning", ...).
struct Process {
  std::string Name;
  int64_t IsRunning = 0;  // 1 or 0
  int32_t Pid = 0;
  float MemoryPercent = 0;
  double CPUPercent = 0;
  int32_t NumThreads = 0;
  int64_t CreateTime = 0;  // milliseconds since the Unix epoch
};

// Appends `p` as one JSON object, members in declaration order.
void AppendJson(::common::JsonWriter& w, const Process& p);

}  // namespace monitor::types

#endif  // MONITOR_TYPES_PROCESS_H_
