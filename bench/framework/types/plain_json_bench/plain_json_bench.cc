// The plain JSON reader on texts shaped to be costly, each beside a flat text of the same length
// and the same kinds of values: objects nested 9,998 deep with a member after each deeper one, and
// an object of 100,000 distinct keys. Bytes per second should stay close to the flat text's.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/types/records/records.h"

namespace {

std::string Repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

// `head` + units until the text is `length` long (the last unit cut short is replaced by spaces)
// + `tail`.
std::string Fill(std::string_view head, std::string_view unit, std::string_view tail,
                 size_t length) {
  std::string out(head);
  while (out.size() + unit.size() + tail.size() <= length) out.append(unit);
  out.append(length - out.size() - tail.size(), ' ');
  return out.append(tail);
}

// {"a":{"a":...1,"b":1},"b":1}...,"txCount":7}: each level's member "b" after the deeper one.
std::string DeepObjects() {
  const size_t n = 9998;
  return Repeat(R"({"a":)", n) + "1" + Repeat(R"(,"b":1})", n - 1) + R"(,"b":1,"txCount":7})";
}

// The same objects, keys and numbers side by side in a list, two levels deep.
std::string FlatObjects(size_t length) {
  return Fill(R"({"a":[{"a":1,"b":1})", R"(,{"a":1,"b":1})", R"(],"txCount":7})", length);
}

std::string WideObject() {
  std::string out = "{";
  for (int i = 0; i < 100000; ++i)
    out += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return out + R"("txCount":7})";
}

// The same keys as strings, each followed by its number, in a list.
std::string FlatStrings(size_t length) {
  std::string out = R"({"a":[)";
  for (int i = 0; out.size() + 40 < length; ++i) {
    out += "\"k" + std::to_string(i) + "\"," + std::to_string(i) + ",";
  }
  return Fill(out, "0,", R"(0],"txCount":7})", length);
}

void Read(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    types::TotalFee fee;
    common::Error err = types::FromPlainJson(text, &fee);
    if (err || fee.GetTxCount() != 7) state.SkipWithError("not read");
    benchmark::DoNotOptimize(fee);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_DeepObjects(benchmark::State& state) {
  static const std::string text = DeepObjects();
  Read(state, text);
}
BENCHMARK(BM_DeepObjects);

void BM_DeepObjectsFlat(benchmark::State& state) {
  static const std::string text = FlatObjects(DeepObjects().size());
  Read(state, text);
}
BENCHMARK(BM_DeepObjectsFlat);

void BM_WideObject(benchmark::State& state) {
  static const std::string text = WideObject();
  Read(state, text);
}
BENCHMARK(BM_WideObject);

void BM_WideObjectFlat(benchmark::State& state) {
  static const std::string text = FlatStrings(WideObject().size());
  Read(state, text);
}
BENCHMARK(BM_WideObjectFlat);

}  // namespace

BENCHMARK_MAIN();
