// Dialling the collector while memory runs out: whichever allocation of a dial fails, the dial
// leaves no socket open and no address list allocated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "monitor/agent/tcp.h"
#include "monitor/common/allocation_sweep_test_util.h"
#include "monitor/common/rpc/loopback_test_util.h"

namespace monitor::agent {
namespace {

using ::monitor::common::testing::SweepAllocationFailures;

// A port on loopback with nothing listening: bound, then closed.
int UnusedPort() {
  const ::monitor::rpc::testing::LoopbackListener l = ::monitor::rpc::testing::ListenOnLoopback();
  ::close(l.fd);
  return l.port;
}

// Leading zeros make the port's text too long for a string's own room, so that splitting the
// address allocates too.
std::string Address(int port) { return "127.0.0.1:0000000000000000" + std::to_string(port); }

TEST(DialTcpOutOfMemoryTest, ARefusedDialHoldsNothingWhereverMemoryRunsOut) {
  const std::string addr = Address(UnusedPort());
  const auto dial = [&] { return DialTcp(addr, std::chrono::seconds(5)); };
  const auto refused = [](const ::common::Result<TcpConn>& got) {
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), ErrConnect) << got.error().Text();
  };
  // The port's text, the reason and the error's text at least.
  EXPECT_GE(SweepAllocationFailures(dial, refused), 3);
}

TEST(DialTcpOutOfMemoryTest, AConnectedDialHoldsNothingWhereverMemoryRunsOut) {
  const ::monitor::rpc::testing::LoopbackListener l = ::monitor::rpc::testing::ListenOnLoopback();
  ASSERT_GE(l.fd, 0) << "cannot listen on loopback";
  const std::string addr = Address(l.port);
  const auto dial = [&] { return DialTcp(addr, std::chrono::seconds(5)); };
  // The connection is taken and closed, so that the listener's queue never fills.
  const auto connected = [&](const ::common::Result<TcpConn>& got) {
    ASSERT_TRUE(got.ok()) << got.error().Text();
    const int peer = ::accept(l.fd, nullptr, nullptr);
    EXPECT_GE(peer, 0);
    ::close(peer);
  };
  EXPECT_GE(SweepAllocationFailures(dial, connected), 1);
  ::close(l.fd);
}

}  // namespace
}  // namespace monitor::agent
