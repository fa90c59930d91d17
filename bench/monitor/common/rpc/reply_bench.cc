// Reading a reply whose error is an object of 100,000 distinct keys, beside a reply of the same
// length and the same strings and numbers whose error is an array ("k0",0,"k1",1,... in place of
// "k0":0,"k1":1,...): telling the keys apart should cost little beside what both pay for the
// parse and the plain text. Then the plain text of the two error values alone. Then two replies
// of 16 MiB whose error is an object: one of distinct short keys, and one whose keys of 160 bytes
// share their first 150 and each come three times, interleaved, so that telling two keys apart
// takes most of their length.
//
// Each read takes its buffers afresh; "faults" counts the page faults per read, the part of the
// time that depends on whether the heap handed memory back to the system after the last read.
//
// Then a mempool reply, read with its records (ReplyTxList) or only counted (MempoolCount): one
// of 2,000,000 empty entries and one of 10,000 transactions. "peak_MiB" is the most memory the
// program's operator new held during one read and decode beyond what it held before (the body
// handed to the read is already held), the parser's buffers included; "peak_per_body_byte" is
// that peak over the body's length. The count is of usable bytes as the heap reports them, and
// of what is allocated, not what is touched. The time includes freeing the records and the
// parsed reply, as the node client does.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "monitor/common/rpc/operator_new_test_util.h"
#include "monitor/common/rpc/reply.h"
#include "monitor/common/rpc/transport.h"
#include "monitor/common/rpc/types.h"

namespace {

// The bytes that operator new holds, and the most it has held since the last ResetPeak.
std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

// Starts a measurement; gives the bytes held now, from which the peak is counted.
size_t ResetPeak() {
  const size_t live = live_bytes.load(std::memory_order_relaxed);
  peak_bytes.store(live, std::memory_order_relaxed);
  return live;
}

}  // namespace

namespace monitor::rpc::testing {

bool FailAllocation(size_t) { return false; }

void Allocated(void* p) {
  const size_t bytes = malloc_usable_size(p);
  const size_t live = live_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  size_t peak = peak_bytes.load(std::memory_order_relaxed);
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

void Freeing(void* p) { live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed); }

}  // namespace monitor::rpc::testing

namespace {

constexpr int kKeys = 100000;

// The reply body with the error value: an object of kKeys members, or the flat array of the same
// texts with the same length.
std::string ErrorReply(bool object) {
  std::string out = R"({"id":0,"result":null,"error":)";
  out += object ? '{' : '[';
  for (int i = 0; i < kKeys; ++i) {
    if (i > 0) out += ',';
    out += "\"k" + std::to_string(i) + "\"";
    out += object ? ':' : ',';
    out += std::to_string(i);
  }
  out += object ? '}' : ']';
  return out + "}";
}

// A copy of `body` as the transport gives it: with room after the text.
std::string Received(const std::string& body) {
  std::string out;
  out.reserve(body.size() + monitor::rpc::kReplyBodySlackBytes);
  out = body;
  return out;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Reads a fresh copy of `body` each time; the read must end with the plain text of the error
// value.
void BM_ReadErrorReply(benchmark::State& state, const std::string& body) {
  const long faults = MinorFaults();
  for (auto _ : state) {
    state.PauseTiming();
    std::string received = Received(body);
    state.ResumeTiming();
    monitor::rpc::Reply reply;
    const ::common::Error err = reply.Read(std::move(received));
    benchmark::DoNotOptimize(err);
    if (err != monitor::rpc::ErrInvalidError) {
      state.SkipWithError("the error reply was not read as an invalid error");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
  state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - faults),
                                                benchmark::Counter::kAvgIterations);
  state.counters["body_MiB"] = static_cast<double>(body.size()) / (1 << 20);
}
BENCHMARK_CAPTURE(BM_ReadErrorReply, wide_object, ErrorReply(true))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadErrorReply, flat_array, ErrorReply(false))->Unit(benchmark::kMillisecond);

constexpr size_t kLargeReplyBytes = size_t{16} << 20;
constexpr std::string_view kErrorObjectHead = R"({"id":0,"result":null,"error":{)";

// A reply body of at most kLargeReplyBytes whose error is an object of distinct keys:
// {"k0":0,"k1":1,...}.
std::string DistinctKeysErrorReply() {
  std::string out(kErrorObjectHead);
  for (int i = 0;; ++i) {
    const std::string member =
        std::string(i > 0 ? "," : "") + "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    if (out.size() + member.size() + 2 > kLargeReplyBytes) break;
    out += member;
  }
  return out + "}}";
}

// A reply body of at most kLargeReplyBytes whose error object has each key kRepeats times. A key
// is 150 bytes of 'p', a six-digit number and "/end", so two keys differ only in bytes 150 to 155.
// Member j has the key numbered (j * kStride) % keys, so that the places of a key are spread over
// the object, and the value j, so that a key's last value differs from its first.
std::string RepeatedKeysErrorReply() {
  constexpr int kRepeats = 3;
  // A prime: with keys not a multiple of it, each key comes kRepeats times.
  constexpr size_t kStride = 7919;
  constexpr size_t kKeyBytes = 150 + 6 + 4;
  constexpr size_t kMemberBytes = 1 + kKeyBytes + 2 + 1 + 7;  // ,"key":value with up to 7 digits
  size_t keys = (kLargeReplyBytes - kErrorObjectHead.size() - 2) / (kMemberBytes * kRepeats);
  if (keys % kStride == 0) --keys;
  const std::string prefix(150, 'p');
  std::string out(kErrorObjectHead);
  out.reserve(kLargeReplyBytes);
  char number[16];
  for (size_t j = 0; j < keys * kRepeats; ++j) {
    std::snprintf(number, sizeof(number), "%06zu", (j * kStride) % keys);
    if (j > 0) out += ',';
    out += '"';
    out += prefix;
    out += number;
    out += "/end\":";
    out += std::to_string(j);
  }
  return out + "}}";
}

BENCHMARK_CAPTURE(BM_ReadErrorReply, distinct_keys_16MiB, DistinctKeysErrorReply())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadErrorReply, repeated_long_keys_16MiB, RepeatedKeysErrorReply())
    ->Unit(benchmark::kMillisecond);

void BM_PlainText(benchmark::State& state, bool object) {
  std::string body = ErrorReply(object);
  simdjson::dom::parser parser;
  const monitor::rpc::JsonValue error = parser.parse(body)["error"].value();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = monitor::rpc::PlainText(error);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_PlainText, wide_object, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainText, flat_array, false)->Unit(benchmark::kMillisecond);

// A mempool transaction as the node sends it.
std::string MempoolTx() {
  return R"({"execer":"coins","payload":{"transfer":{"amount":"100000000","note":"x"}},)"
         R"("rawPayload":"0x0a0b","signature":{"ty":1,"pubkey":"0x02)" +
         std::string(64, 'a') + R"(","signature":"0x3044)" + std::string(136, 'c') +
         R"("},"fee":100000,"expire":0,"nonce":123456789,"from":"1Fromaddr","to":"1Toaddr",)"
         R"("amount":100000000})";
}

// The reply body of a mempool of `count` copies of `entry`.
std::string MempoolReply(std::string_view entry, int count) {
  std::string out = R"({"id":0,"result":{"txs":[)";
  out.reserve(out.size() + static_cast<size_t>(count) * (entry.size() + 1) + 16);
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += entry;
  }
  return out + R"(]},"error":null})";
}

size_t Entries(const monitor::rpc::ReplyTxList& list) { return list.Txs.size(); }
size_t Entries(const monitor::rpc::MempoolCount& count) { return count.Txs; }

// Reads a mempool reply into `Out` as the node client does; gives the entries read, or none on
// failure.
template <class Out>
std::optional<size_t> ReadMempool(std::string received) {
  monitor::rpc::Reply reply;
  Out out;
  ::common::Error err = reply.Read(std::move(received));
  if (!err) err = monitor::rpc::DecodeResult(reply.result(), &out);
  if (err) return std::nullopt;
  return Entries(out);
}

void BM_ReadMempool(benchmark::State& state, std::string entry, int count,
                    std::optional<size_t> (*read)(std::string)) {
  const std::string body = MempoolReply(entry, count);
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string received = Received(body);
    const size_t baseline = ResetPeak();
    state.ResumeTiming();
    const std::optional<size_t> entries = read(std::move(received));
    benchmark::DoNotOptimize(entries);
    state.PauseTiming();
    peak = std::max(peak, peak_bytes.load(std::memory_order_relaxed) - baseline);
    if (entries != static_cast<size_t>(count)) {
      state.SkipWithError("the mempool reply was not read whole");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["peak_per_body_byte"] =
      static_cast<double>(peak) / static_cast<double>(body.size());
}
BENCHMARK_CAPTURE(BM_ReadMempool, empty_2M_records, "{}", 2000000,
                  &ReadMempool<monitor::rpc::ReplyTxList>)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMempool, empty_2M_count, "{}", 2000000,
                  &ReadMempool<monitor::rpc::MempoolCount>)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMempool, txs_10k_records, MempoolTx(), 10000,
                  &ReadMempool<monitor::rpc::ReplyTxList>)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMempool, txs_10k_count, MempoolTx(), 10000,
                  &ReadMempool<monitor::rpc::MempoolCount>)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
