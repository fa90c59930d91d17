// The framework's JSON form (PBToJSON) of a receipt with ten logs, beside the plain JSON form of
// the same record.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/types/package.h"
#include "framework/types/pb_json.h"
#include "framework/types/receipt.h"
#include "framework/types/records/records.h"
#include "framework/types/system_logs.h"

namespace {

// A receipt with ExecOk and ten TyLogFee logs, each log holding the same encoded account transfer;
// both benchmarks render this one receipt.
types::ReceiptData TenLogReceipt() {
  types::ReceiptAccountTransfer transfer;
  transfer.MutablePrev()->SetBalance(1000000000);
  transfer.MutablePrev()->SetAddr("1CbEVT9RnM5oZhWMj4fxUrJX94VtRotzvs");
  transfer.MutableCurrent()->SetBalance(999900000);
  transfer.MutableCurrent()->SetAddr("1CbEVT9RnM5oZhWMj4fxUrJX94VtRotzvs");
  // The transfer is encoded once, and those bytes are copied into all ten logs.
  std::string bytes = *types::Encode(transfer);
  types::ReceiptData r;
  r.SetTy(types::ExecOk);
  for (int i = 0; i < 10; ++i) {
    types::ReceiptLog* log = r.AddLogs();
    log->SetTy(static_cast<int32_t>(types::TyLogFee));
    log->SetLog(bytes);
  }
  return r;
}

void BM_PBToJSON(benchmark::State& state) {
  const types::ReceiptData r = TenLogReceipt();
  size_t bytes = 0;
  for (auto _ : state) {
    auto json = types::PBToJSON(&r);
    // Every iteration gives the same output, so the last size times the number of iterations is
    // the total number of bytes processed.
    bytes = json->size();
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_PBToJSON);

void BM_PlainJson(benchmark::State& state) {
  const types::ReceiptData r = TenLogReceipt();
  size_t bytes = 0;
  for (auto _ : state) {
    // The same receipt and the same bytes-per-second accounting as BM_PBToJSON, so the two rates
    // compare directly.
    std::string json = types::ToPlainJson(r);
    bytes = json.size();
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_PlainJson);

}  // namespace

BENCHMARK_MAIN();
