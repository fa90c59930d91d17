// The random source, the digests, and address text from a public key (cached and uncached).
#include <benchmark/benchmark.h>

#include <string>

#include "framework/common/address/address.h"
#include "framework/common/crypto/crypto.h"

namespace {

// Runs crypto::Init and address::Init once per process, on the first call, through a
// function-local static whose initializer runs only once; later calls do nothing.
void Start() {
  static bool started = [] {
    crypto::Init();
    address::Init();
    return true;
  }();
  (void)started;
}

void BM_CRandBytes32(benchmark::State& state) {
  Start();
  for (auto _ : state) benchmark::DoNotOptimize(crypto::CRandBytes(32));
}

void BM_Sm3Hash200(benchmark::State& state) {
  const std::string msg(200, 'm');
  for (auto _ : state) benchmark::DoNotOptimize(crypto::Sm3Hash(msg));
}

void BM_PubKeyToAddrCached(benchmark::State& state) {
  Start();
  const std::string key(33, '\x02');
  // One untimed call on the same key before the loop, so every timed call repeats a key already
  // converted once.
  address::PubKeyToAddr(key);
  for (auto _ : state) benchmark::DoNotOptimize(address::PubKeyToAddr(key));
}

void BM_AddressUncached(benchmark::State& state) {
  const std::string key(33, '\x03');
  // Converts the raw 33-byte key with first argument 0 and renders it as text on every iteration,
  // with no earlier call on this key.
  for (auto _ : state) benchmark::DoNotOptimize(address::HashToAddress(0, key).String());
}

BENCHMARK(BM_CRandBytes32);
BENCHMARK(BM_Sm3Hash200);
BENCHMARK(BM_PubKeyToAddrCached);
BENCHMARK(BM_AddressUncached);

}  // namespace

BENCHMARK_MAIN();
