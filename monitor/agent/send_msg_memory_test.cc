// One report gathered and sent while memory runs out. The program's operator new is replaced by
// one that, when armed, fails the k-th allocation of at least kLargeBytes made on the test's
// thread; the report runs once with each of its large allocations failing in turn, and must end
// with its normal outcome or with the report dropped, never with an exception.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "monitor/agent/send_msg.h"
#include "monitor/common/rpc/loopback_test_util.h"
#include "monitor/common/rpc/operator_new_test_util.h"
#include "monitor/common/rpc/transport.h"

namespace {

constexpr size_t kLargeBytes = size_t{1} << 20;

std::atomic<bool> g_armed{false};
std::atomic<int> g_large_left{0};
std::atomic<bool> g_failed{false};
thread_local bool t_test_thread = false;

}  // namespace

namespace monitor::rpc::testing {

bool FailAllocation(size_t size) {
  if (size < kLargeBytes || !t_test_thread || !g_armed.load()) return false;
  if (g_large_left.fetch_sub(1) != 1) return false;
  g_failed.store(true);
  return true;
}

void Allocated(void*) {}
void Freeing(void*) {}

}  // namespace monitor::rpc::testing

namespace monitor::agent {
namespace {

// A collector on a loopback port that counts the bytes of each connection it accepts, in a
// buffer of its own (its thread is never failed).
class CountingCollector {
 public:
  CountingCollector() {
    // Non-blocking: a report that opened no connection leaves nothing to accept.
    const ::monitor::rpc::testing::LoopbackListener listening =
        ::monitor::rpc::testing::ListenOnLoopback(SOCK_NONBLOCK);
    if (listening.fd < 0) ADD_FAILURE() << "cannot listen on loopback";
    listener_ = listening.fd;
    addr_ = "127.0.0.1:" + std::to_string(listening.port);
  }
  CountingCollector(const CountingCollector&) = delete;
  CountingCollector& operator=(const CountingCollector&) = delete;
  ~CountingCollector() { ::close(listener_); }

  const std::string& addr() const { return addr_; }

  // Starts waiting for the next connection; Take(), called once the report is over, gives the
  // number of bytes that connection carried, or 0 when the report opened none.
  void Expect() {
    if (::pipe(wake_) != 0) ADD_FAILURE() << "pipe";
    reader_ = std::thread([this] {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      ::poll(fds, 2, -1);
      // A report that connected has done so before Take() wakes this thread: its connection is
      // accepted, or waits to be.
      const int conn = ::accept(listener_, nullptr, nullptr);
      size_t n = 0;
      if (conn >= 0) {
        ::fcntl(conn, F_SETFL, 0);  // blocking reads, whatever the listener's mode passes on
        char buf[65536];
        ssize_t got;
        while ((got = ::recv(conn, buf, sizeof(buf), 0)) > 0) n += static_cast<size_t>(got);
        ::close(conn);
      }
      bytes_ = n;
    });
  }
  size_t Take() {
    if (::write(wake_[1], "x", 1) != 1) ADD_FAILURE() << "wake";
    reader_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    return bytes_;
  }

 private:
  int listener_ = -1;
  std::string addr_;
  int wake_[2] = {-1, -1};
  std::thread reader_;
  size_t bytes_ = 0;
};

struct Outcome {
  bool failed = false;  // the chosen allocation was made, and failed
  std::string out;      // what the report printed
  size_t sent = 0;      // bytes the collector received
};

// The node is down, so its network information falls back to the configured external address:
// 4 MiB of "<", which the report's line holds as 24 MiB of "\u003c".
TEST(SendMsgOutOfMemoryTest, EveryLargeAllocationOfAReport) {
  ::monitor::rpc::Init();
  t_test_thread = true;
  externalAddress.assign(size_t{4} << 20, '<');
  localAddress = "10.0.0.5:13802";
  CountingCollector collector;
  const std::string node_url = "http://127.0.0.1:1/";
  auto report = [&](int k) {
    Outcome o;
    collector.Expect();
    testing::internal::CaptureStdout();
    g_failed.store(false);
    g_large_left.store(k);
    g_armed.store(k > 0);
    SendMsg(collector.addr(), "corvane-test", node_url, 0, false);
    g_armed.store(false);
    o.failed = g_failed.load();
    o.out = testing::internal::GetCapturedStdout();
    o.sent = collector.Take();
    return o;
  };
  const Outcome normal = report(0);
  const std::string connecting = "connecting to " + collector.addr() + "\n";
  ASSERT_EQ(normal.out, connecting + "SendCorvaneMsg done\n");
  ASSERT_GT(normal.sent, size_t{24} << 20);
  int dropped = 0;
  for (int k = 1; k <= 100; ++k) {
    SCOPED_TRACE("large allocation " + std::to_string(k) + " fails");
    const Outcome got = report(k);
    if (!got.failed) {
      EXPECT_EQ(got.out, normal.out);
      EXPECT_EQ(got.sent, normal.sent);
      EXPECT_GT(dropped, 0);
      externalAddress.clear();
      return;
    }
    // Dropped: before or after its connection was opened, never partly sent.
    const std::string line = "send error memory ran out building or sending the report\n";
    EXPECT_TRUE(got.out == line || got.out == connecting + line) << got.out;
    EXPECT_EQ(got.sent, size_t{0});
    ++dropped;
  }
  ADD_FAILURE() << "more than 100 large allocations";
}

}  // namespace
}  // namespace monitor::agent
