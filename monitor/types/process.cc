/*
 * Writes one Process as a JSON object under the collector's key names, passing each field to the
 * writer call that matches its type.
 */
#include "monitor/types/process.h"

namespace monitor::types {

void AppendJson(::common::JsonWriter& w, const Process& p) {
  w.BeginObject();
  w.Key("name");
  w.String(p.Name);
  w.Key("isRunning");
  w.Int(p.IsRunning);
  w.Key("pid");
  w.Int(p.Pid);
  w.Key("memoryPercent");
  // A float goes through Float32, which keeps short forms such as 0.1 at float width.
  w.Float32(p.MemoryPercent);
  w.Key("cpuPercent");
  w.Float64(p.CPUPercent);
  w.Key("numThreads");
  w.Int(p.NumThreads);
  w.Key("createTime");
  w.Int(p.CreateTime);
  w.EndObject();
}

}  // namespace monitor::types
