#include "monitor/agent/tcp.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace monitor::agent {
namespace {

TEST(SplitHostPortTest, Table) {
  struct Case {
    std::string_view in;
    bool ok;
    std::string_view host;
    std::string_view port;
  };
  constexpr Case kCases[] = {
      {"127.0.0.1:9000", true, "127.0.0.1", "9000"},
      {"collector.example:80", true, "collector.example", "80"},
      {"[::1]:9000", true, "::1", "9000"},
      {":9000", true, "", "9000"},
      {"host", false, "", ""},
      {"host:", false, "", ""},
      {"::1:9000", false, "", ""},
      {"[::1]", false, "", ""},
      {"[::1", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    std::string host, port;
    ::common::Error err = SplitHostPort(c.in, &host, &port);
    ASSERT_EQ(!err, c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      EXPECT_EQ(err, ErrBadAddress);
    }
  }
}

// A port on loopback with nothing listening: bound, then closed.
int UnusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A listening socket on a free loopback port and its "127.0.0.1:port" address.
struct Listener {
  int fd = -1;
  std::string addr;
};

void Listen(Listener* out) {
  out->fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(out->fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(::listen(out->fd, 4), 0);
  socklen_t len = sizeof(a);
  ::getsockname(out->fd, reinterpret_cast<sockaddr*>(&a), &len);
  out->addr = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

TEST(DialTcpTest, ConnectsWritesAndRefuses) {
  Listener l;
  ASSERT_NO_FATAL_FAILURE(Listen(&l));
  const int listener = l.fd;

  auto conn = DialTcp(l.addr, std::chrono::seconds(2));
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_FALSE(conn->WriteAll("report\n", std::chrono::seconds(2)));
  const int peer = ::accept(listener, nullptr, nullptr);
  char buf[16] = {};
  EXPECT_EQ(::read(peer, buf, sizeof(buf)), 7);
  EXPECT_STREQ(buf, "report\n");
  ::close(peer);
  ::close(listener);

  auto refused = DialTcp("127.0.0.1:" + std::to_string(UnusedPort()), std::chrono::seconds(2));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), ErrConnect);
  EXPECT_NE(refused.error().Text().find("refused"), std::string_view::npos)
      << refused.error().Text();

  auto unresolvable = DialTcp("no-such-host.invalid:80", std::chrono::seconds(2));
  ASSERT_FALSE(unresolvable.ok());
  EXPECT_EQ(unresolvable.error(), ErrResolve);
}

TEST(DialTcpTest, WriteToAPeerThatNeverReadsTimesOut) {
  Listener l;
  ASSERT_NO_FATAL_FAILURE(Listen(&l));
  const int listener = l.fd;
  auto conn = DialTcp(l.addr, std::chrono::seconds(2));
  ASSERT_TRUE(conn.ok());
  const std::string big(64 << 20, 'x');  // more than both socket buffers hold
  ::common::Error err = conn->WriteAll(big, std::chrono::milliseconds(300));
  EXPECT_EQ(err, ErrWrite);
  ::close(listener);
}

// The agent leaves SIGPIPE at its default action: writing to a collector that reset the
// connection must give ErrWrite and leave the process running.
TEST(DialTcpTest, WriteAfterThePeerResetIsAnErrorNotASignal) {
  struct sigaction dfl = {}, saved = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ASSERT_EQ(::sigaction(SIGPIPE, &dfl, &saved), 0);
  Listener l;
  ASSERT_NO_FATAL_FAILURE(Listen(&l));
  const int listener = l.fd;
  auto conn = DialTcp(l.addr, std::chrono::seconds(2));
  ASSERT_TRUE(conn.ok());
  const int peer = ::accept(listener, nullptr, nullptr);
  const linger reset{1, 0};
  ASSERT_EQ(::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)), 0);
  ::close(peer);
  pollfd p{conn->fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);  // the reset has arrived
  // The first write meets the reset; the second a broken pipe, where a signal would come.
  EXPECT_EQ(conn->WriteAll("report\n", std::chrono::seconds(2)), ErrWrite);
  ::common::Error err = conn->WriteAll("report\n", std::chrono::seconds(2));
  EXPECT_EQ(err, ErrWrite);
  EXPECT_NE(err.Text().find("Broken pipe"), std::string_view::npos) << err.Text();
  ::close(listener);
  ::sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace
}  // namespace monitor::agent
