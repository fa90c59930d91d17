#include "monitor/agent/loop.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "framework/common/fatal.h"
#include "framework/common/stdout_writer.h"
#include "monitor/agent/send_msg.h"
#include "monitor/agent/tcp.h"
#include "monitor/common/conf.h"
#include "monitor/common/rpc/transport.h"

namespace monitor::agent {
namespace {

constexpr int kInterruptQueueCapacity = 3;

// Free heap memory above which a finished report hands it back to the system. A mempool of 1,000
// transactions leaves about 7 MiB free (most of it never touched), one of 10,000 about 31 MiB.
constexpr size_t kGiveBackAboveBytes = size_t{16} << 20;
// A report with a reply body at least this large hands the heap's free memory back to the system
// whatever it left free. A mempool of 1,000 transactions is a reply of about 0.5 MiB.
constexpr size_t kGiveBackAfterReplyBytes = size_t{1} << 20;

int g_interrupt_pipe[2] = {-1, -1};
std::atomic<int> g_interrupts_queued{0};

extern "C" void OnInterrupt(int) {
  const int saved = errno;
  int queued = g_interrupts_queued.load();
  // Queue the interrupt unless the queue is full; beyond that one is enough.
  while (queued < kInterruptQueueCapacity &&
         !g_interrupts_queued.compare_exchange_weak(queued, queued + 1)) {
  }
  if (queued < kInterruptQueueCapacity) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_interrupt_pipe[1], &byte, 1);
  }
  errno = saved;
}

// Hands the heap's free memory back to the system when a report has left much of it or has read
// a large reply. glibc keeps freed memory: once the first large block (a node reply, its parsed
// document) is freed it raises its mmap threshold, so later large blocks come from the heap and
// stay resident after they are freed, about 11 MiB between reports with 10,000 transactions in
// the mempool. A large reply leaves such blocks whatever it holds: an error array of 8 MiB of
// one-digit numbers, whose error text is written piece by piece, left the agent resting 15 MiB
// above its rest, with less than kGiveBackAboveBytes free. Each page handed back costs a page
// fault when the next report uses it again (the node client backs its largest buffers with huge
// pages to keep that cheap), so the few MiB that ordinary replies leave are kept: giving them back
// would cost more processor time than the report's own work. A fixed mmap threshold, the other way
// to give memory back, costs more per report and still keeps the freed small objects.
void GiveBackLargeFreeHeap() {
#ifdef __GLIBC__
  const bool large_reply = ::monitor::rpc::TakeLargestReplyBodyBytes() >= kGiveBackAfterReplyBytes;
  if (large_reply || mallinfo2().fordblks > kGiveBackAboveBytes) malloc_trim(0);
#endif
}

// Reads the configuration and sets the process-wide addresses from it; prints the error line and
// gives nothing when it cannot. A configuration that does not fit in the memory the agent may
// have (values near the file's size limit under an address-space limit) is such an error too.
std::optional<AgentConfig> LoadConfig(std::string_view command_name) {
  try {
    auto map = ReadConf(command_name);
    if (!map) {
      ::common::WriteStdoutLine("read conf have err: " + std::string(map.error().Text()));
      return std::nullopt;
    }
    auto config = TakeConfig(*map);
    if (!config) {
      ::common::WriteStdoutLine("read conf have err: " + std::string(config.error().Text()));
      return std::nullopt;
    }
    localAddress = config->localAddress;
    externalAddress = config->externalAddress;
    return std::move(*config);
  } catch (const std::bad_alloc&) {
    ::common::WriteStdoutLine("read conf have err: memory ran out reading the configuration");
    return std::nullopt;
  }
}

}  // namespace

void InstallInterruptQueue() {
  if (::pipe2(g_interrupt_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::common::Fatal("cannot create the interrupt queue");
  }
  struct sigaction sa = {};
  sa.sa_handler = &OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  // SIGPIPE keeps its default action: the collector write asks for no signal per call
  // (MSG_NOSIGNAL) and the node client's sockets do the same, so a collector that closes early
  // costs a write error, while children and a closed standard output see the usual behaviour.
}

bool WaitForInterrupt(std::chrono::steady_clock::time_point deadline) {
  while (true) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A wait longer than poll can be told is made of several: each ends at the longest one.
    const int timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    pollfd p{g_interrupt_pipe[0], POLLIN, 0};
    const int n = ::poll(&p, 1, timeout);
    if (n > 0) return true;
    if (n == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

::common::Result<std::string> checkConnection(std::span<const std::string> addrs) {
  for (const std::string& addr : addrs) {
    // A probe that runs out of memory (its line, its dial, the copy of its address) costs that
    // address alone: it fails as a refused one does, and the next address is tried. The address
    // is copied before "connected" is printed, so that nothing can fail after that line.
    try {
      ::common::WriteStdoutLine("try to connect " + ::monitor::common::RedactUrlPassword(addr) +
                                " .....");
      if (auto conn = DialTcp(addr, kCollectorConnectTimeout)) {
        ::common::Result<std::string> chosen = addr;
        ::common::WriteStdoutLine("connected");
        conn->Close();
        return chosen;
      }
    } catch (const std::bad_alloc&) {
    }
    try {
      ::common::WriteStdoutLine("connect failed.");
    } catch (const std::bad_alloc&) {
    }
  }
  return ::common::Error(ErrNoCollector);
}

std::chrono::milliseconds ReportPeriod() {
  const char* v = std::getenv(kTestPeriodEnv);
  if (v == nullptr || *v == '\0') return kReportPeriod;
  // Digits only, and no more milliseconds than the clock holds: anything else is ignored.
  int64_t ms = 0;
  for (const char* c = v; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kReportPeriod;
    ms = ms * 10 + (*c - '0');
    if (ms > kTestPeriodLimit.count()) return kReportPeriod;
  }
  if (ms == 0) return kReportPeriod;
  return std::chrono::milliseconds(ms);
}

std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::steady_clock::time_point now,
                                                    std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  // A wait that reaches past the clock's end lasts until that end: it is never cut short by a
  // sum that wraps around.
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (wait >= room) return Clock::time_point::max();
  return now + wait;
}

void RunReportLoop(const std::string& collector, const AgentConfig& config) {
  const std::chrono::milliseconds period = ReportPeriod();
  int counter = 0;
  while (true) {
    // The timer is armed only now, after the previous report returned: no catch-up.
    if (WaitForInterrupt(DeadlineAfter(std::chrono::steady_clock::now(), period))) return;
    const int r = counter % 4;
    SendMsg(collector, config.chainID, config.jrpcURL, config.corvanePid, r == 0);
    GiveBackLargeFreeHeap();
    counter = r + 1;
  }
}

int RunAgent(const char* command_name) {
  InstallInterruptQueue();
  std::optional<AgentConfig> config = LoadConfig(command_name == nullptr ? "" : command_name);
  if (!config) return 1;
  // The two addresses are moved, not copied, into the list probed: a list that could not be made
  // would leave both untried. A probe that runs out of memory costs that address alone.
  const std::string addrs[] = {std::move(config->agentServer), std::move(config->agentProxy)};
  ::common::Result<std::string> collector = checkConnection(addrs);
  if (!collector) ::common::Fatal(collector.error().Text());
  RunReportLoop(*collector, *config);
  return 0;
}

}  // namespace monitor::agent
