// A block of 1000 transactions, encoded and decoded with our record runtime and with libprotobuf's
// generated code for the same schema; the two encodings are checked to be identical first.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "blockchain.pb.h"
#include "framework/types/records/records.h"

namespace {

// Both blocks hold exactly this many transactions, taken from Data().
constexpr int kTxCount = 1000;

// The field values of one transaction, generated once so that both runtimes build their blocks
// from identical data.
struct TxData {
  std::string payload, pubkey, sig, to;
  int64_t fee, expire, nonce;
};

// Each byte takes the low 8 bits of one 64-bit draw.
std::string RandomBytes(std::mt19937_64& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::vector<TxData> MakeData() {
  // The fixed seed 7 makes the data, and so the encoded size and the timings, the same on every
  // run.
  std::mt19937_64 rng(7);
  std::vector<TxData> out;
  const char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  for (int i = 0; i < kTxCount; ++i) {
    TxData d;
    // Payloads are 40 to 119 bytes long, and signatures are 70 or 71 bytes.
    d.payload = RandomBytes(rng, 40 + rng() % 80);
    d.pubkey = RandomBytes(rng, 33);
    d.sig = RandomBytes(rng, 70 + rng() % 2);
    d.to.push_back('1');  // an address starts with 1
    // sizeof kAlphabet - 1 leaves out the trailing NUL, giving 58 characters, so every address is
    // '1' plus 33 of them, 34 characters in all.
    for (int k = 0; k < 33; ++k) d.to += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    d.fee = 100000 + static_cast<int64_t>(rng() % 1000000);
    // Every third transaction (i = 0, 3, 6, ...) gets expire 0, so the block mixes zero and
    // non-zero values.
    d.expire = (i % 3 == 0) ? 0 : 1700000000 + static_cast<int64_t>(rng() % 100000);
    // Shifting right by one clears the top bit, so the nonce stays non-negative as int64_t.
    d.nonce = static_cast<int64_t>(rng() >> 1);
    out.push_back(std::move(d));
  }
  return out;
}

const std::vector<TxData>& Data() {
  // Built on first use and never freed, so the reference stays valid for the whole run.
  static const auto* data = new std::vector<TxData>(MakeData());
  return *data;
}

types::Block MakeOurs() {
  types::Block b;
  b.SetVersion(1);
  b.SetParentHash(std::string(32, '\x01'));
  b.SetTxHash(std::string(32, '\x02'));
  b.SetStateHash(std::string(32, '\x03'));
  b.SetHeight(123456);
  b.SetBlockTime(1700000000);
  for (const TxData& d : Data()) {
    types::Transaction* tx = b.AddTxs();
    tx->SetExecer("coins");
    tx->SetPayload(d.payload);
    types::Signature* s = tx->MutableSignature();
    s->SetTy(1);
    s->SetPubkey(d.pubkey);
    s->SetSignature(d.sig);
    tx->SetFee(d.fee);
    tx->SetExpire(d.expire);
    tx->SetNonce(d.nonce);
    tx->SetTo(d.to);
  }
  return b;
}

// Sets the same fields to the same values, in the same order as MakeOurs, through the generated
// libprotobuf API.
pbref::Block MakeRef() {
  pbref::Block b;
  b.set_version(1);
  b.set_parenthash(std::string(32, '\x01'));
  b.set_txhash(std::string(32, '\x02'));
  b.set_statehash(std::string(32, '\x03'));
  b.set_height(123456);
  b.set_blocktime(1700000000);
  for (const TxData& d : Data()) {
    pbref::Transaction* tx = b.add_txs();
    tx->set_execer("coins");
    tx->set_payload(d.payload);
    pbref::Signature* s = tx->mutable_signature();
    s->set_ty(1);
    s->set_pubkey(d.pubkey);
    s->set_signature(d.sig);
    tx->set_fee(d.fee);
    tx->set_expire(d.expire);
    tx->set_nonce(d.nonce);
    tx->set_to(d.to);
  }
  return b;
}

// Encodes our block once and aborts the process unless the bytes equal libprotobuf's
// SerializeAsString, so any benchmark that calls this runs only when the two encodings match.
const std::string& Encoded() {
  static const std::string* bytes = [] {
    auto* ours = new std::string(types::Encode(MakeOurs()).value());
    if (*ours != MakeRef().SerializeAsString()) std::abort();
    return ours;
  }();
  return *bytes;
}

void BM_EncodeOurs(benchmark::State& state) {
  types::Block b = MakeOurs();
  for (auto _ : state) {
    auto bytes = types::Encode(b);
    benchmark::DoNotOptimize(bytes);
  }
  // Bytes processed come from the checked encoding's size, which is the same for both encode
  // benchmarks.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Encoded().size()));
}
BENCHMARK(BM_EncodeOurs);

void BM_SizeOurs(benchmark::State& state) {
  types::Block b = MakeOurs();
  for (auto _ : state) benchmark::DoNotOptimize(types::Size(b));
}
BENCHMARK(BM_SizeOurs);

void BM_SizeLibprotobuf(benchmark::State& state) {
  pbref::Block b = MakeRef();
  for (auto _ : state) benchmark::DoNotOptimize(b.ByteSizeLong());
}
BENCHMARK(BM_SizeLibprotobuf);

void BM_EncodeLibprotobuf(benchmark::State& state) {
  pbref::Block b = MakeRef();
  for (auto _ : state) {
    std::string bytes = b.SerializeAsString();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Encoded().size()));
}
BENCHMARK(BM_EncodeLibprotobuf);

void BM_DecodeOurs(benchmark::State& state) {
  const std::string& in = Encoded();
  for (auto _ : state) {
    // A new, empty Block on every iteration, so the timed work includes building it up from
    // nothing; a failed decode aborts.
    types::Block b;
    if (!types::Decode(in, &b).ok()) std::abort();
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_DecodeOurs);

void BM_DecodeLibprotobuf(benchmark::State& state) {
  const std::string& in = Encoded();
  for (auto _ : state) {
    pbref::Block b;
    if (!b.ParseFromString(in)) std::abort();
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_DecodeLibprotobuf);

}  // namespace

BENCHMARK_MAIN();
