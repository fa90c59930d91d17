#include "monitor/agent/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "monitor/common/conf.h"

namespace monitor::agent {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Bytes read and thrown away at a time from a peer whose data is not used.
constexpr size_t kDiscardChunkBytes = 16 << 10;
// While ending a connection nothing wakes the agent when the peer acknowledges its last bytes:
// it looks again after these waits, doubling from the first to the longest.
constexpr std::chrono::milliseconds kFirstAckCheck{1};
constexpr std::chrono::milliseconds kLongestAckCheck{50};
// Room for looking up a service name, from the first try to the most.
constexpr size_t kServiceLookupFirstBytes = 1 << 10;
constexpr size_t kServiceLookupLimitBytes = 1 << 20;

// Text of the configuration (an address, a host) as an error quotes it: a password in it is
// masked, as in every line the agent prints.
std::string Shown(std::string_view text) { return ::monitor::common::RedactUrlPassword(text); }

// Waits until `fd` is ready for `events` or the deadline passes; false on the deadline.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, RemainingMs(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let the following call report the failure
  }
}

// The error the kernel holds for the socket (a reset, say), 0 when none; reading it clears it.
int PendingError(int fd) {
  int err = 0;
  socklen_t len = sizeof(err);
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return 0;
  return err;
}

// The reason of a failed socket call: the error the kernel has pending for the socket (a reset,
// say, which later calls would only report as "not connected"), else `fallback`.
std::string Reason(int fd, int fallback) {
  const int err = PendingError(fd);
  return std::strerror(err != 0 ? err : fallback);
}

// The bytes sent but not yet acknowledged by the peer, a sent end of stream counting as one;
// nullopt when the kernel does not tell.
std::optional<int> UnacknowledgedBytes(int fd) {
  int n = 0;
  if (::ioctl(fd, SIOCOUTQ, &n) != 0) return std::nullopt;
  return n;
}

enum class Drained { kNothingNow, kPeerClosed, kFailed };

// Reads and throws away what the peer has sent, until nothing is readable now (or the deadline
// has passed), the peer's end of stream, or a failure (errno tells).
Drained DiscardReadable(int fd, Clock::time_point deadline) {
  char scratch[kDiscardChunkBytes];
  while (true) {
    const ssize_t n = ::recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT);
    if (n > 0) {
      if (Clock::now() >= deadline) return Drained::kNothingNow;
      continue;
    }
    if (n == 0) return Drained::kPeerClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Drained::kNothingNow;
    return Drained::kFailed;
  }
}

// The port of the TCP service `name` in the system's services database; nullopt when it has
// none, or the lookup needs more room than kServiceLookupLimitBytes or than memory holds.
std::optional<uint16_t> LookUpTcpService(const std::string& name) {
  // The database's reader needs room for the lines it reads: grow it while it asks for more.
  for (size_t size = kServiceLookupFirstBytes; size <= kServiceLookupLimitBytes; size *= 2) {
    const std::unique_ptr<char[]> scratch(new (std::nothrow) char[size]);
    if (!scratch) return std::nullopt;
    servent entry{};
    servent* found = nullptr;
    const int rc = ::getservbyname_r(name.c_str(), "tcp", &entry, scratch.get(), size, &found);
    if (rc == ERANGE) continue;
    if (rc != 0 || found == nullptr) return std::nullopt;
    return ntohs(static_cast<uint16_t>(found->s_port));
  }
  return std::nullopt;
}

// One connection attempt to one resolved address; the connection, or none (fd() -1) with the
// reason in *why. The socket is held from its start, so that a reason that cannot be built
// (std::bad_alloc) closes it too.
TcpConn ConnectOne(const addrinfo* ai, std::chrono::milliseconds timeout, std::string* why) {
  TcpConn conn(
      ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
  if (conn.fd() < 0) {
    *why = std::strerror(errno);
    return TcpConn();
  }
  int rc = ::connect(conn.fd(), ai->ai_addr, ai->ai_addrlen);
  if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    if (!WaitReady(conn.fd(), POLLOUT, Clock::now() + timeout)) {
      *why = "connection timed out";
      return TcpConn();
    }
    const int err = PendingError(conn.fd());
    if (err == 0) {
      rc = 0;
    } else {
      errno = err;
    }
  }
  if (rc != 0) {
    *why = std::strerror(errno);
    return TcpConn();
  }
  return conn;
}

struct FreeAddrInfo {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
// The resolver's list of addresses, freed on every way out.
using AddrInfoList = std::unique_ptr<addrinfo, FreeAddrInfo>;

}  // namespace

TcpConn& TcpConn::operator=(TcpConn&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void TcpConn::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

::common::Error TcpConn::WriteAll(std::string_view bytes, std::chrono::milliseconds timeout) {
  return WriteAll(bytes, Clock::now() + timeout);
}

::common::Error TcpConn::WriteAll(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd_, POLLOUT, deadline)) {
        return ::common::Error(ErrWrite, "write: i/o timeout");
      }
      continue;
    }
    return ::common::Error(ErrWrite, std::string("write: ") + std::strerror(errno));
  }
  return {};
}

::common::Error TcpConn::Finish(Clock::time_point deadline) {
  if (::shutdown(fd_, SHUT_WR) != 0) {
    return ::common::Error(ErrWrite, "write: " + Reason(fd_, errno));
  }
  // Done once the peer has acknowledged every byte and the end of stream with nothing of its
  // left unread, since closing over unread data sends a reset. The count is taken before the
  // draining, so that what the peer sent before acknowledging has been read by then.
  bool peer_closed = false;
  std::chrono::milliseconds wait = kFirstAckCheck;
  while (true) {
    const std::optional<int> unacknowledged = UnacknowledgedBytes(fd_);
    if (!peer_closed) {
      const Drained d = DiscardReadable(fd_, deadline);
      if (d == Drained::kFailed) {
        return ::common::Error(ErrWrite, "write: " + Reason(fd_, errno));
      }
      peer_closed = d == Drained::kPeerClosed;
    }
    // Reading reports a reset only until the peer's end of stream has been read. That end may
    // be read in this very pass, after a count of nothing left was taken, so the pending error
    // is looked at on every pass, before the count is trusted.
    if (const int err = PendingError(fd_); err != 0) {
      return ::common::Error(ErrWrite, std::string("write: ") + std::strerror(err));
    }
    // Without the count, only the peer's own end of stream tells that it has everything.
    const bool peer_has_all = unacknowledged ? *unacknowledged == 0 : peer_closed;
    if (peer_has_all) return {};
    if (Clock::now() >= deadline) return ::common::Error(ErrWrite, "write: i/o timeout");
    const int wait_ms = std::min(RemainingMs(deadline), static_cast<int>(wait.count()));
    if (peer_closed) {
      // The socket now polls as readable and hung up for good: only time is waited for.
      ::poll(nullptr, 0, wait_ms);
    } else {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, wait_ms);
    }
    wait = std::min(wait * 2, kLongestAckCheck);
  }
}

::common::Error SplitHostPort(std::string_view addr, std::string* host, std::string* port) {
  const auto bad = [addr](std::string_view why) {
    return ::common::Error(ErrBadAddress, "address " + Shown(addr) + ": " + std::string(why));
  };
  if (!addr.empty() && addr.front() == '[') {
    const size_t close = addr.find(']');
    if (close == std::string_view::npos) return bad("missing ']' in address");
    if (close + 1 >= addr.size() || addr[close + 1] != ':') return bad("missing port in address");
    *host = std::string(addr.substr(1, close - 1));
    *port = std::string(addr.substr(close + 2));
  } else {
    const size_t colon = addr.rfind(':');
    if (colon == std::string_view::npos) return bad("missing port in address");
    if (addr.substr(0, colon).find(':') != std::string_view::npos) {
      return bad("too many colons in address");
    }
    *host = std::string(addr.substr(0, colon));
    *port = std::string(addr.substr(colon + 1));
  }
  if (port->empty()) return bad("missing port in address");
  return {};
}

bool IsPortNumber(std::string_view port) {
  return !port.empty() &&
         std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

::common::Result<uint16_t> ParsePortNumber(std::string_view port) {
  const auto invalid = [port] {
    return ::common::Error(ErrBadAddress, "invalid port " + std::string(port));
  };
  if (!IsPortNumber(port)) return invalid();
  uint32_t value = 0;
  for (const char c : port) {
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return invalid();
  }
  return static_cast<uint16_t>(value);
}

::common::Result<TcpConn> DialTcp(std::string_view addr,
                                  std::chrono::milliseconds timeout_per_address) {
  std::string host;
  std::string port_text;
  if (::common::Error err = SplitHostPort(addr, &host, &port_text)) return err;
  // The resolver would read text such as "+65616" as a number cut to 16 bits, so it is given
  // only the port's own decimal, and a name is looked up first.
  uint16_t port = 0;
  if (IsPortNumber(port_text)) {
    const ::common::Result<uint16_t> number = ParsePortNumber(port_text);
    if (!number.ok()) {
      return ::common::Error(ErrBadAddress,
                             "address " + Shown(addr) + ": " + std::string(number.error().Text()));
    }
    port = *number;
  } else if (const std::optional<uint16_t> service = LookUpTcpService(port_text)) {
    port = *service;
  } else {
    return ::common::Error(ErrResolve,
                           "lookup " + Shown(host) + ": " + ::gai_strerror(EAI_SERVICE));
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* resolved = nullptr;
  const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(),
                               &hints, &resolved);
  if (rc != 0) {
    std::string why = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
    return ::common::Error(ErrResolve, "lookup " + Shown(host) + ": " + why);
  }
  const AddrInfoList list(resolved);
  std::string why = "no address";
  TcpConn conn;
  for (const addrinfo* ai = list.get(); ai != nullptr && conn.fd() < 0; ai = ai->ai_next) {
    conn = ConnectOne(ai, timeout_per_address, &why);
  }
  if (conn.fd() < 0) return ::common::Error(ErrConnect, "connect " + Shown(addr) + ": " + why);
  return conn;
}

}  // namespace monitor::agent
