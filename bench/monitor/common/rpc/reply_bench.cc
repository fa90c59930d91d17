// Reading a reply whose error is an object of 100,000 distinct keys, beside a reply of the same
// length and the same strings and numbers whose error is an array ("k0",0,"k1",1,... in place of
// "k0":0,"k1":1,...): telling the keys apart should cost little beside what both pay for the
// parse and the plain text. Then the plain text of the two error values alone.
//
// Each read takes its buffers afresh; "faults" counts the page faults per read, the part of the
// time that depends on whether the heap handed memory back to the system after the last read.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "monitor/common/rpc/reply.h"
#include "monitor/common/rpc/transport.h"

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

void BM_ReadErrorReply(benchmark::State& state, bool object) {
  const std::string body = ErrorReply(object);
  const long faults = MinorFaults();
  for (auto _ : state) {
    state.PauseTiming();
    std::string received = Received(body);
    state.ResumeTiming();
    monitor::rpc::Reply reply;
    benchmark::DoNotOptimize(reply.Read(std::move(received)));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
  state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - faults),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_ReadErrorReply, wide_object, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadErrorReply, flat_array, false)->Unit(benchmark::kMillisecond);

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

}  // namespace

BENCHMARK_MAIN();
