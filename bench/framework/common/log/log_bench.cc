// Logger costs: a call below the maximum level (no allocation expected), and an emitted
// key=value line with three pairs to a regular file beside one write of the same preformatted
// line to that file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/common/log/alloc_count_test_util.h"
#include "framework/common/log/log.h"

namespace {

// Overwrites the start of one temporary file instead of letting it grow without end.
constexpr off_t kRewindBytes = 1 << 20;

// A temporary file that is unlinked right after mkstemp succeeds, so it disappears when the
// descriptor closes; fd() stays -1 if creation failed, and each benchmark checks that before use.
class TempFile {
 public:
  TempFile() {
    char path[] = "/tmp/log_bench_XXXXXX";
    fd_ = mkstemp(path);
    if (fd_ >= 0) unlink(path);
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  // Puts the write position back at offset 0 once it has passed kRewindBytes (1 MiB), so later
  // writes overwrite the start and the file stays near that size.
  void MaybeRewind() {
    if (lseek(fd_, 0, SEEK_CUR) > kRewindBytes) lseek(fd_, 0, SEEK_SET);
  }

 private:
  int fd_ = -1;
};

void BM_FilteredDebug(benchmark::State& state) {
  auto logger = logging::Logger::MakeRoot();
  logger->SetHandler(logging::StreamHandler(logging::FdWriter(-1), logging::LogfmtFormat()));
  // Info as the maximum level puts each Debug call in the loop below it.
  logger->SetMaxLevel(logging::LvlInfo);
  const std::string text = "a text long enough to need the heap if it were copied";
  // Allocations are counted across the whole loop; allocs_per_call is their average per iteration,
  // so 0 means the filtered call allocated nothing.
  const long before = g_allocations.load();
  for (auto _ : state) {
    logger->Debug("filtered out", "height", 12345, "text", text, "took", 1.25);
  }
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FilteredDebug);

void BM_EmittedLineToFile(benchmark::State& state) {
  TempFile file;
  if (file.fd() < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  auto logger = logging::Logger::MakeRoot();
  logger->SetHandler(logging::StreamHandler(logging::FdWriter(file.fd()), logging::LogfmtFormat()));
  const std::string method = "Corvane.GetLastHeader";
  size_t n = 0;
  for (auto _ : state) {
    logger->Info("request done", "method", method, "height", 12345, "took", 1.25);
    // Checks the position only once every 4096 lines ((n & 4095) == 0), so the extra lseek is out
    // of nearly all iterations.
    if ((++n & 4095) == 0) file.MaybeRewind();
  }
}
BENCHMARK(BM_EmittedLineToFile);

void BM_PreformattedWriteToFile(benchmark::State& state) {
  TempFile file;
  if (file.fd() < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  logging::Record r;
  r.Time = std::chrono::system_clock::now();
  r.Lvl = logging::LvlInfo;
  r.Msg = "request done";
  r.Ctx = {"method", "Corvane.GetLastHeader", "height", 12345, "took", 1.25};
  // Formats the line once, outside the loop, from a record with the same message and pairs as the
  // emitted benchmark, so the loop times only the write.
  const std::string line = logging::LogfmtFormat()(r);
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(file.fd(), line.data(), line.size()));
    if ((++n & 4095) == 0) file.MaybeRewind();
  }
  state.counters["line_bytes"] = static_cast<double>(line.size());
}
BENCHMARK(BM_PreformattedWriteToFile);

}  // namespace

BENCHMARK_MAIN();
