// The node-process sample and the host snapshot against the live machine. The memory check
// runs 10,000 samples of each and reports the growth of the resident set as counters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "framework/common/json_writer.h"
#include "monitor/common/host_metrics.h"
#include "monitor/common/node_info.h"
#include "monitor/common/process_info.h"

namespace {

// Resident set size in kB, from /proc/self/status.
long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void BM_GetProcessInfo(benchmark::State& state) {
  monitor::common::InitHostMetrics();
  const int32_t pid = static_cast<int32_t>(::getpid());
  for (auto _ : state) {
    benchmark::DoNotOptimize(monitor::common::GetProcessInfo(pid));
  }
}
BENCHMARK(BM_GetProcessInfo);

void BM_GetNodeInfo(benchmark::State& state) {
  monitor::common::InitHostMetrics();
  for (auto _ : state) {
    benchmark::DoNotOptimize(monitor::common::GetNodeInfo());
  }
}
BENCHMARK(BM_GetNodeInfo);

// One snapshot and one sample written as the report writes them.
void BM_SnapshotToJson(benchmark::State& state) {
  for (auto _ : state) {
    ::common::JsonWriter w;
    monitor::types::AppendJson(w, monitor::common::GetNodeInfo());
    monitor::types::AppendJson(w, monitor::common::GetProcessInfo(::getpid()));
    benchmark::DoNotOptimize(w.str());
  }
}
BENCHMARK(BM_SnapshotToJson);

void BM_MemoryGrowthOver10000Calls(benchmark::State& state) {
  const int32_t pid = static_cast<int32_t>(::getpid());
  for (auto _ : state) {
    // Warm up so that one-time allocations (kept values, worker threads) are not counted.
    for (int i = 0; i < 100; ++i) {
      benchmark::DoNotOptimize(monitor::common::GetNodeInfo());
      benchmark::DoNotOptimize(monitor::common::GetProcessInfo(pid));
    }
    const long before = ResidentKb();
    for (int i = 0; i < 10000; ++i) {
      benchmark::DoNotOptimize(monitor::common::GetNodeInfo());
      benchmark::DoNotOptimize(monitor::common::GetProcessInfo(pid));
    }
    state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  }
}
BENCHMARK(BM_MemoryGrowthOver10000Calls)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
