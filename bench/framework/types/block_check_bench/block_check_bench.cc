// The parallel signature check of a block of 1000 secp256k1-signed transactions at 1, 2, 4 and
// one worker per processor. The counters give the processor count and the speed-up is read by
// comparing the wall times against the one-worker run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include "framework/common/crypto/crypto.h"
#include "framework/types/package.h"
#include "framework/types/parallel_check.h"
#include "framework/types/startup.h"
#include "framework/types/transaction.h"

namespace {

constexpr int kBlockTxs = 1000;

const types::Block& SignedBlock() {
  static const types::Block* block = [] {
    types::StartFramework();
    auto key = *(*crypto::New("secp256k1"))->GenKey();
    auto* b = new types::Block();
    for (int i = 0; i < kBlockTxs; ++i) {
      types::Transaction* tx = b->AddTxs();
      tx->SetExecer("coins");
      tx->SetPayload(std::string(64, static_cast<char>(i)));
      tx->SetFee(100000);
      tx->SetNonce(i);
      if (types::Sign(tx, types::SECP256K1, *key)) std::abort();
    }
    return b;
  }();
  return *block;
}

void BM_CheckAll(benchmark::State& state) {
  const types::Block& block = SignedBlock();
  const int workers =
      state.range(0) == 0 ? types::NumProcessors() : static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!types::checkAll(block.GetTxs(), workers)) state.SkipWithError("check failed");
  }
  state.counters["workers"] = workers;
  state.counters["logical_cpus"] = static_cast<double>(std::thread::hardware_concurrency());
  state.SetItemsProcessed(state.iterations() * kBlockTxs);
}
// 0 stands for one worker per processor.
BENCHMARK(BM_CheckAll)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
