// The identity hash of a typical signed transaction beside SHA-256 over the very bytes it
// encodes: the copy and the encoding should cost little next to the digest.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/common/crypto/crypto.h"
#include "framework/common/hash.h"
#include "framework/types/package.h"
#include "framework/types/startup.h"
#include "framework/types/transaction.h"

namespace {

// A coins transfer: execer, a 64-byte payload, fee, expire, nonce, an address as receiver and a
// secp256k1 signature.
const types::Transaction& TypicalTx() {
  static const types::Transaction* tx = [] {
    types::StartFramework();
    auto* t = new types::Transaction();
    t->SetExecer("coins");
    t->SetPayload(std::string(64, '\x5a'));
    t->SetFee(100000);
    t->SetExpire(1000);
    t->SetNonce(0x1234567890);
    t->SetTo("1CbEVT9RnM5oZhWMj4fxUrJX94VtRotzvs");
    auto key = (*(*crypto::New("secp256k1"))->GenKey());
    if (types::Sign(t, types::SECP256K1, *key)) std::abort();
    return t;
  }();
  return *tx;
}

// The bytes Hash digests: the identity fields only.
std::string IdentityBytes(const types::Transaction& tx) {
  types::Transaction copy;
  copy.SetExecer(tx.GetExecer());
  copy.SetPayload(tx.GetPayload());
  copy.SetFee(tx.GetFee());
  copy.SetExpire(tx.GetExpire());
  copy.SetNonce(tx.GetNonce());
  copy.SetTo(tx.GetTo());
  return *types::Encode(copy);
}

void BM_TxHash(benchmark::State& state) {
  const types::Transaction& tx = TypicalTx();
  for (auto _ : state) benchmark::DoNotOptimize(types::Hash(tx));
}
BENCHMARK(BM_TxHash);

void BM_Sha256OfHashedBytes(benchmark::State& state) {
  const std::string bytes = IdentityBytes(TypicalTx());
  state.counters["bytes"] = static_cast<double>(bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(common::Sha256(bytes));
}
BENCHMARK(BM_Sha256OfHashedBytes);

void BM_TxFullHash(benchmark::State& state) {
  const types::Transaction& tx = TypicalTx();
  for (auto _ : state) benchmark::DoNotOptimize(types::FullHash(tx));
}
BENCHMARK(BM_TxFullHash);

}  // namespace

BENCHMARK_MAIN();
