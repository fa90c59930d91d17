// Cost of the fork check and of a typed configuration lookup, which sit on every transaction's
// path, beside a bare std::map lookup of the same key.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "framework/types/config.h"
#include "framework/types/forks.h"

namespace {

// A configuration with title "corvane", five chain entries and the test-net forks; each benchmark
// constructs its CorvaneConfig from a fresh result of this call.
types::CorvaneConfigParts Parts() {
  types::CorvaneConfigParts parts;
  parts.title = "corvane";
  parts.chainConfig = {{"MinTxFeeRate", int64_t{100000}},
                       {"MaxTxFeeRate", int64_t{10000000}},
                       {"MaxTxFee", int64_t{1000000000}},
                       {"TestNet", true},
                       {"TxHeight", true}};
  parts.forks->SetTestNetFork();
  return parts;
}

void BM_ForksIsFork(benchmark::State& state) {
  types::Forks forks;
  forks.SetTestNetFork();
  int64_t height = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(forks.IsFork(height, "ForkBlockHash"));
    // Steps by the prime 7919 and masks to 22 bits, so heights cycle through 0..4194303
    // (0x3fffff): 0, 7919, 15838, and so on, wrapping past the mask instead of repeating one
    // value.
    height = (height + 7919) & 0x3fffff;
  }
}
BENCHMARK(BM_ForksIsFork);

void BM_ConfigIsFork(benchmark::State& state) {
  types::CorvaneConfig cfg(Parts());
  int64_t height = 0;
  for (auto _ : state) {
    // The same stepping heights as BM_ForksIsFork, here going through the configuration object.
    benchmark::DoNotOptimize(cfg.IsFork(height, "ForkTxHeight"));
    height = (height + 7919) & 0x3fffff;
  }
}
BENCHMARK(BM_ConfigIsFork);

void BM_ConfigGInt(benchmark::State& state) {
  types::CorvaneConfig cfg(Parts());
  // Times the typed getter alone on one configuration that is built once, before the loop.
  for (auto _ : state) benchmark::DoNotOptimize(cfg.GetMinTxFeeRate());
}
BENCHMARK(BM_ConfigGInt);

void BM_ConfigIsEnable(benchmark::State& state) {
  types::CorvaneConfig cfg(Parts());
  for (auto _ : state) benchmark::DoNotOptimize(cfg.IsEnable("TxHeight"));
}
BENCHMARK(BM_ConfigIsEnable);

void BM_BareMapLookup(benchmark::State& state) {
  // std::less<> makes the comparator transparent, so find on a string_view compares without
  // building a std::string.
  const std::map<std::string, int64_t, std::less<>> plain = {{"MinTxFeeRate", 100000},
                                                             {"MaxTxFeeRate", 10000000},
                                                             {"MaxTxFee", 1000000000},
                                                             {"TestNet", 1},
                                                             {"TxHeight", 1}};
  for (auto _ : state) {
    auto it = plain.find(std::string_view("MinTxFeeRate"));
    // The key is always in the map, so it is dereferenced without a check against end().
    benchmark::DoNotOptimize(it->second);
  }
}
BENCHMARK(BM_BareMapLookup);

void BM_BareMapLookupStringKey(benchmark::State& state) {
  // With the plain comparator, find converts the literal to a temporary std::string on each
  // lookup; comparing this with the benchmark above shows that cost.
  const std::map<std::string, int64_t> plain = {{"MinTxFeeRate", 100000},
                                                {"MaxTxFeeRate", 10000000},
                                                {"MaxTxFee", 1000000000},
                                                {"TestNet", 1},
                                                {"TxHeight", 1}};
  for (auto _ : state) {
    auto it = plain.find("MinTxFeeRate");
    benchmark::DoNotOptimize(it->second);
  }
}
BENCHMARK(BM_BareMapLookupStringKey);

}  // namespace

BENCHMARK_MAIN();
