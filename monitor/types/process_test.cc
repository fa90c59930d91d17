/*
 * Pins the exact JSON line for Process records, covering escapes, negative values, float32 width
 * and non-finite percentages.
 */
#include "monitor/types/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace monitor::types {
namespace {

// Runs AppendJson on a fresh writer and returns the accumulated text.
std::string ToJson(const Process& p) {
  ::common::JsonWriter w;
  AppendJson(w, p);
  return w.Take();
}

TEST(ProcessJson, MembersInWireOrder) {
  struct Case {
    const char* what;
    Process p;
    const char* want;
  };
  // Each case carries a label for SCOPED_TRACE, so a failing comparison reports which record
  // broke. The last case shows that infinity and NaN are both written as 0, which keeps the output
  // valid JSON.
  const Case kCases[] = {
      {"empty record (process not found)", Process{"", 0, 77, 0, 0, 0, 0},
       R"({"name":"","isRunning":0,"pid":77,"memoryPercent":0,"cpuPercent":0,"numThreads":0,)"
       R"("createTime":0})"},
      // 0.1f is written at float32 width ("0.1", not 0.10000000149011612).
      {"running node", Process{"corvane", 1, 4242, 0.1f, 25, 12, 1700000000000},
       R"({"name":"corvane","isRunning":1,"pid":4242,"memoryPercent":0.1,"cpuPercent":25,)"
       R"("numThreads":12,"createTime":1700000000000})"},
      {"name needing escapes, negative pid", Process{"a\"b<c>", 0, -1, 2.5f, 0.125, 1, 1000},
       R"({"name":"a\"b\u003cc\u003e","isRunning":0,"pid":-1,"memoryPercent":2.5,)"
       R"("cpuPercent":0.125,"numThreads":1,"createTime":1000})"},
      {"non-finite percentages are written 0",
       Process{"x", 1, 1, std::numeric_limits<float>::infinity(), std::nan(""), 1, 0},
       R"({"name":"x","isRunning":1,"pid":1,"memoryPercent":0,"cpuPercent":0,"numThreads":1,)"
       R"("createTime":0})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ToJson(c.p), c.want);
  }
}

}  // namespace
}  // namespace monitor::types
