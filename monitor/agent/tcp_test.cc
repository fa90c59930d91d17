#include "monitor/agent/tcp.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "monitor/agent/own_resolver_test_util.h"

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

TEST(PortNumberTest, Table) {
  struct Case {
    std::string in;
    enum { kNumber, kName, kInvalid } kind;
    uint16_t number;
  };
  const Case kCases[] = {
      {"80", Case::kNumber, 80},
      {"0080", Case::kNumber, 80},
      {"0", Case::kNumber, 0},
      {"000", Case::kNumber, 0},
      {"65535", Case::kNumber, 65535},
      {std::string(100000, '0') + "65535", Case::kNumber, 65535},
      {"65536", Case::kInvalid, 0},
      {"65616", Case::kInvalid, 0},                 // 80 + 65536
      {"131152", Case::kInvalid, 0},                // 80 + 131072
      {"4294967376", Case::kInvalid, 0},            // 80 + 2^32
      {"18446744073709551696", Case::kInvalid, 0},  // 80 + 2^64
      {std::string(100000, '9'), Case::kInvalid, 0},
      {"http", Case::kName, 0},
      {"80a", Case::kName, 0},
      {"+80", Case::kName, 0},
      {"-80", Case::kName, 0},
      {" 80", Case::kName, 0},
      {"0x50", Case::kName, 0},
      // Not numbers either, so the number parser refuses them too.
      {"", Case::kName, 0},
      {"1a", Case::kName, 0},
      {"2:", Case::kName, 0},  // the character after '9'
      {"1/", Case::kName, 0},  // the character before '0'
      {std::string("8\0", 2), Case::kName, 0},
      {"8 0", Case::kName, 0},
      {"\xd9\xa3", Case::kName, 0},  // a digit of another script, in UTF-8
      {std::string(100000, '0') + "1a", Case::kName, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in.substr(0, 40));
    const ::common::Result<uint16_t> got = ParsePortNumber(c.in);
    if (c.kind == Case::kName) {
      EXPECT_FALSE(IsPortNumber(c.in));
      ASSERT_FALSE(got.ok()) << *got;
      EXPECT_EQ(got.error(), ErrBadAddress);
      EXPECT_EQ(got.error().Text(), "invalid port " + c.in);
      continue;
    }
    ASSERT_TRUE(IsPortNumber(c.in));
    if (c.kind == Case::kInvalid) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), ErrBadAddress);
      EXPECT_EQ(got.error().Text(), "invalid port " + c.in);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.number);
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

void Listen(Listener* out, uint16_t port = 0) {
  out->fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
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
}

// The failure comes from the test's own resolver, which answers every name "no such name".
TEST(DialTcpTest, UnresolvableHostIsAResolveError) {
  const test_util::OwnResolverRun run = test_util::RunWithOwnResolver([] {
    auto unresolvable = DialTcp("no-such-host.invalid:80", std::chrono::seconds(2));
    ASSERT_FALSE(unresolvable.ok());
    EXPECT_EQ(unresolvable.error(), ErrResolve);
  });
  ASSERT_EQ(run.failed, "");
  if (!run.unavailable.empty()) {
    GTEST_SKIP() << "no private mount and network namespace can be made here (" << run.unavailable
                 << "): the test would look a name up on the host's resolver";
  }
  EXPECT_THAT(run.names, ::testing::Contains("no-such-host.invalid"));
}

// A port number beyond 16 bits, in whatever spelling, reaches no port: only the listener's own
// port, written with leading zeros, connects to it.
TEST(DialTcpTest, APortAbove65535ConnectsNowhere) {
  Listener l;
  ASSERT_NO_FATAL_FAILURE(Listen(&l));
  const std::string port = l.addr.substr(l.addr.rfind(':') + 1);
  const std::string wrapped = std::to_string(std::stoi(port) + 65536);
  struct Case {
    std::string port;
    const ::common::ErrorValue* error;
    std::string text;  // the whole text, when given
  };
  const Case kCases[] = {
      {wrapped, &ErrBadAddress, "address 127.0.0.1:" + wrapped + ": invalid port " + wrapped},
      {std::to_string(std::stoi(port) + 131072), &ErrBadAddress, ""},
      {"+" + wrapped, &ErrResolve, ""},  // a name, which no service has
      {" " + wrapped, &ErrResolve, ""},
      {"no-such-service", &ErrResolve, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.port);
    auto conn = DialTcp("127.0.0.1:" + c.port, std::chrono::seconds(2));
    ASSERT_FALSE(conn.ok());
    EXPECT_EQ(conn.error(), *c.error) << conn.error().Text();
    if (!c.text.empty()) {
      EXPECT_EQ(conn.error().Text(), c.text);
    }
  }
  auto conn = DialTcp("127.0.0.1:000" + port, std::chrono::seconds(2));
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  const int first = ::accept(l.fd, nullptr, nullptr);
  EXPECT_GE(first, 0);
  ASSERT_EQ(::fcntl(l.fd, F_SETFL, O_NONBLOCK), 0);
  EXPECT_LT(::accept(l.fd, nullptr, nullptr), 0);  // no other connection came
  EXPECT_EQ(errno, EAGAIN);
  ::close(first);
  ::close(l.fd);
}

// An address or host that a dial's error quotes shows a URL's password masked, as every line the
// agent prints does. None of these reaches the resolver.
TEST(DialTcpTest, AnErrorMasksThePasswordOfTheAddressItQuotes) {
  struct Case {
    std::string_view addr;
    const ::common::ErrorValue* error;
    std::string text;
  };
  const Case kCases[] = {
      {"http://user:pw@127.0.0.1:9000", &ErrBadAddress,
       "address http://user:xxxxx@127.0.0.1:9000: too many colons in address"},
      {"[http://user:pw@127.0.0.1]", &ErrBadAddress,
       "address [http://user:xxxxx@127.0.0.1]: missing port in address"},
      {"[http://user:pw@127.0.0.1]:99999", &ErrBadAddress,
       "address [http://user:xxxxx@127.0.0.1]:99999: invalid port 99999"},
      {"[http://user:pw@127.0.0.1]:no-such-service", &ErrResolve,
       std::string("lookup http://user:xxxxx@127.0.0.1: ") + ::gai_strerror(EAI_SERVICE)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.addr);
    auto conn = DialTcp(c.addr, std::chrono::seconds(2));
    ASSERT_FALSE(conn.ok());
    EXPECT_EQ(conn.error(), *c.error);
    EXPECT_EQ(conn.error().Text(), c.text);
  }
}

// A service name is looked up in the system's services database.
TEST(DialTcpTest, AServiceNameIsLookedUp) {
  if (::getservbyname("http", "tcp") == nullptr) GTEST_SKIP() << "no services database entry";
  auto conn = DialTcp("127.0.0.1:http", std::chrono::seconds(2));
  // Port 80 on loopback: refused unless something listens there.
  if (!conn.ok()) {
    EXPECT_EQ(conn.error(), ErrConnect) << conn.error().Text();
    EXPECT_NE(conn.error().Text().find("127.0.0.1:http"), std::string_view::npos);
  }
}

// A service name connects to the port its services database entry gives. The database is the
// test's own, in a network namespace where the test's listener is the only one: the port with its
// two bytes swapped (9000 read as 10275) would be refused.
TEST(DialTcpTest, AServiceNameConnectsToItsPort) {
  constexpr uint16_t kPort = 9000;
  const test_util::OwnResolverRun run = test_util::RunWithOwnResolver(
      [] {
        Listener l;
        ASSERT_NO_FATAL_FAILURE(Listen(&l, kPort));
        auto conn = DialTcp("127.0.0.1:agent-collector", std::chrono::seconds(2));
        ASSERT_TRUE(conn.ok()) << conn.error().Text();
        pollfd p{l.fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);  // the connection is there to accept
        const int accepted = ::accept(l.fd, nullptr, nullptr);
        EXPECT_GE(accepted, 0) << std::strerror(errno);
        if (accepted >= 0) ::close(accepted);
        ::close(l.fd);
      },
      "# the test's own\nother-service 9001/tcp\nagent-collector " + std::to_string(kPort) +
          "/tcp\n");
  ASSERT_EQ(run.failed, "");
  if (!run.unavailable.empty()) {
    GTEST_SKIP() << "no private mount and network namespace with a services database of the "
                    "test's own can be made here ("
                 << run.unavailable << ")";
  }
  EXPECT_THAT(run.names, ::testing::IsEmpty());  // a numeric host is looked up nowhere
}

// Whether a connection comes to listening socket `fd` (within a wide bound) and is accepted; the
// accepted one is closed.
bool AcceptOne(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 10000) != 1) return false;
  const int accepted = ::accept(fd, nullptr, nullptr);
  if (accepted < 0) return false;
  ::close(accepted);
  return true;
}

// The services database is read a line at a time into the lookup's room, which must grow while a
// line does not fit: an entry is found after a long line, on one, or as an alias at its end.
TEST(DialTcpTest, AServiceNameAmongLongLinesConnectsToItsPort) {
  constexpr uint16_t kPort = 9000;
  std::string aliases;  // some 11 KiB on one line, and as many pointers to them
  for (int i = 0; i < 1000; ++i) aliases += " alias-" + std::to_string(1000 + i);
  const std::string entry = "agent-collector " + std::to_string(kPort) + "/tcp";
  struct Case {
    const char* name;
    std::string services;
  };
  const Case kCases[] = {
      {"after a long line", "other-service 9001/tcp" + aliases + "\n" + entry + "\n"},
      {"on a long line", entry + aliases + "\n"},
      {"as the last alias of a long line",
       "agent-main " + std::to_string(kPort) + "/tcp" + aliases + " agent-collector\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const test_util::OwnResolverRun run = test_util::RunWithOwnResolver(
        [&c] {
          SCOPED_TRACE(c.name);  // the body runs on a thread of its own
          Listener l;
          ASSERT_NO_FATAL_FAILURE(Listen(&l, kPort));
          auto conn = DialTcp("127.0.0.1:agent-collector", std::chrono::seconds(2));
          EXPECT_TRUE(conn.ok()) << conn.error().Text();
          if (conn.ok()) {
            EXPECT_TRUE(AcceptOne(l.fd));
          }
          ::close(l.fd);
        },
        c.services);
    ASSERT_EQ(run.failed, "");
    if (!run.unavailable.empty()) {
      GTEST_SKIP() << "no private mount and network namespace with a services database of the "
                      "test's own can be made here ("
                   << run.unavailable << ")";
    }
    EXPECT_THAT(run.names, ::testing::IsEmpty());
  }
}

// A bracketed IPv6 address is dialled over IPv6.
TEST(DialTcpTest, AnIPv6LoopbackAddressConnects) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) GTEST_SKIP() << "no IPv6 socket can be made here: " << std::strerror(errno);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    const int err = errno;
    ::close(fd);
    GTEST_SKIP() << "no socket can be bound to [::1] here: " << std::strerror(err);
  }
  socklen_t len = sizeof(a);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  auto conn = DialTcp("[::1]:" + std::to_string(ntohs(a.sin6_port)), std::chrono::seconds(2));
  EXPECT_TRUE(conn.ok()) << conn.error().Text();
  if (conn.ok()) {
    EXPECT_TRUE(AcceptOne(fd));
  }
  ::close(fd);
}

// An empty host is this machine, whose loopback addresses come without a name looked up. Nothing
// listens on [::1] in the test's namespace: where that address comes first, it is refused and the
// next one, 127.0.0.1, connects.
TEST(DialTcpTest, AnEmptyHostConnectsToThisMachine) {
  const test_util::OwnResolverRun run = test_util::RunWithOwnResolver([] {
    Listener l;
    ASSERT_NO_FATAL_FAILURE(Listen(&l));
    auto conn = DialTcp(l.addr.substr(l.addr.rfind(':')), std::chrono::seconds(2));
    EXPECT_TRUE(conn.ok()) << conn.error().Text();
    if (conn.ok()) {
      EXPECT_TRUE(AcceptOne(l.fd));
    }
    ::close(l.fd);
  });
  ASSERT_EQ(run.failed, "");
  if (!run.unavailable.empty()) {
    GTEST_SKIP() << "no private mount and network namespace can be made here (" << run.unavailable
                 << "): the test would look a name up on the host's resolver";
  }
  EXPECT_THAT(run.names, ::testing::IsEmpty());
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

// What a peer received on one connection, read until its end or its failure.
struct Received {
  size_t bytes = 0;
  bool newline_last = false;
  int error = 0;  // errno of the failed read; 0 when it read to the end of stream
};

Received ReadToEnd(int fd) {
  Received r;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n == 0) return r;
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      return r;
    }
    r.bytes += static_cast<size_t>(n);
    r.newline_last = buf[n - 1] == '\n';
  }
}

TEST(FinishTest, EveryByteArrivesAndTheConnectionEndsInOrder) {
  struct Case {
    const char* name;
    size_t written_back;  // sent by the peer on accept, before it reads
    bool peer_closes;     // after reading to the end; otherwise it holds the connection open
  };
  constexpr Case kCases[] = {
      {"reads and closes", 0, true},
      {"writes back first, then reads and closes", 256 << 10, true},
      {"reads and never closes", 0, false},
  };
  std::string line(6 << 20, 'x');
  line.back() = '\n';
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Listener l;
    ASSERT_NO_FATAL_FAILURE(Listen(&l));
    Received got;
    int peer = -1;
    std::thread collector([&] {
      peer = ::accept(l.fd, nullptr, nullptr);
      const std::string back(c.written_back, 'b');
      size_t sent = 0;
      while (sent < back.size()) {
        const ssize_t n = ::send(peer, back.data() + sent, back.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      got = ReadToEnd(peer);
      if (c.peer_closes) ::close(peer);
    });
    auto conn = DialTcp(l.addr, std::chrono::seconds(2));
    ASSERT_TRUE(conn.ok()) << conn.error().Text();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ::common::Error err = conn->WriteAll(line, deadline);
    if (!err) err = conn->Finish(deadline);
    conn->Close();
    collector.join();
    if (!c.peer_closes) ::close(peer);
    ::close(l.fd);
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(got.error, 0) << std::strerror(got.error);
    EXPECT_EQ(got.bytes, line.size());
    EXPECT_TRUE(got.newline_last);
  }
}

// A peer that never reads: a line larger than its receive buffer is written into this side's
// send buffer, but never acknowledged as a whole.
struct StalledPeer {
  Listener l;
  TcpConn conn;
  int peer = -1;
};

void Stall(StalledPeer* s) {
  s->l.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 16 << 10;
  ASSERT_EQ(::setsockopt(s->l.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s->l.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(::listen(s->l.fd, 4), 0);
  socklen_t len = sizeof(a);
  ::getsockname(s->l.fd, reinterpret_cast<sockaddr*>(&a), &len);
  auto conn = DialTcp("127.0.0.1:" + std::to_string(ntohs(a.sin_port)), std::chrono::seconds(2));
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  s->conn = std::move(*conn);
  s->peer = ::accept(s->l.fd, nullptr, nullptr);
  ASSERT_GE(s->peer, 0);
  const int big = 1 << 20;  // the kernel caps it, but well above the line
  ASSERT_EQ(::setsockopt(s->conn.fd(), SOL_SOCKET, SO_SNDBUF, &big, sizeof(big)), 0);
  ASSERT_FALSE(s->conn.WriteAll(std::string(128 << 10, 'x'), std::chrono::seconds(10)));
}

TEST(FinishTest, APeerThatResetsBeforeTheEndIsAnError) {
  StalledPeer s;
  ASSERT_NO_FATAL_FAILURE(Stall(&s));
  ::common::Error err;
  std::thread finish(
      [&] { err = s.conn.Finish(std::chrono::steady_clock::now() + std::chrono::seconds(10)); });
  const linger reset{1, 0};
  ASSERT_EQ(::setsockopt(s.peer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)), 0);
  ::close(s.peer);
  finish.join();
  ::close(s.l.fd);
  EXPECT_EQ(err, ErrWrite);
  EXPECT_NE(err.Text().find("reset"), std::string_view::npos) << err.Text();
}

// The TCP state of this process's own end of a connection (TCP_ESTABLISHED, ...); -1 when
// unknown.
int TcpState(int fd) {
  tcp_info info{};
  socklen_t len = sizeof(info);
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return -1;
  return info.tcpi_state;
}

// Waits until the TCP state of `fd` is `want` (or, when `leave` is set, anything but `want`);
// false when that has not happened within 10 s.
bool WaitForState(int fd, int want, bool leave) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((TcpState(fd) == want) == leave) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The peer resets once Finish has shut down the sending side and waits for the acknowledgement.
TEST(FinishTest, APeerThatResetsWhileFinishWaitsIsAnError) {
  struct Case {
    const char* name;
    bool peer_ends_first;  // else it reads part of the line before the reset
  };
  constexpr Case kCases[] = {
      {"reads part of the line, then resets", false},
      {"ends its own side first, then resets", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StalledPeer s;
    ASSERT_NO_FATAL_FAILURE(Stall(&s));
    const int agent = s.conn.fd();
    if (c.peer_ends_first) {
      ASSERT_EQ(::shutdown(s.peer, SHUT_WR), 0);
      ASSERT_TRUE(WaitForState(agent, TCP_CLOSE_WAIT, false));  // the end of stream has come
    } else {
      char part[4096];
      ASSERT_GT(::read(s.peer, part, sizeof(part)), 0);
    }
    const int before_finish = TcpState(agent);
    ::common::Error err;
    std::thread finish(
        [&] { err = s.conn.Finish(std::chrono::steady_clock::now() + std::chrono::seconds(10)); });
    const bool finish_waits = WaitForState(agent, before_finish, true);
    const linger reset{1, 0};
    EXPECT_EQ(::setsockopt(s.peer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)), 0);
    ::close(s.peer);
    finish.join();
    ::close(s.l.fd);
    EXPECT_TRUE(finish_waits) << "state " << TcpState(agent);
    EXPECT_EQ(err, ErrWrite);
    EXPECT_NE(err.Text().find("reset"), std::string_view::npos) << err.Text();
  }
}

TEST(FinishTest, APeerThatNeitherReadsNorClosesEndsInAnErrorAtTheDeadline) {
  StalledPeer s;
  ASSERT_NO_FATAL_FAILURE(Stall(&s));
  const auto start = std::chrono::steady_clock::now();
  ::common::Error err = s.conn.Finish(start + std::chrono::milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(err, ErrWrite);
  EXPECT_NE(err.Text().find("i/o timeout"), std::string_view::npos) << err.Text();
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(5));
  ::close(s.peer);
  ::close(s.l.fd);
}

}  // namespace
}  // namespace monitor::agent
