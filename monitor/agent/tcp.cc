#include "monitor/agent/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace monitor::agent {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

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

// One connection attempt to one resolved address; the socket, or -1 with the reason in *why.
int ConnectOne(const addrinfo* ai, std::chrono::milliseconds timeout, std::string* why) {
  const int fd =
      ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
  if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    if (!WaitReady(fd, POLLOUT, Clock::now() + timeout)) {
      *why = "connection timed out";
      ::close(fd);
      return -1;
    }
    int err = 0;
    socklen_t len = sizeof(err);
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) {
      rc = 0;
    } else {
      errno = err;
    }
  }
  if (rc != 0) {
    *why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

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
  const Clock::time_point deadline = Clock::now() + timeout;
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

::common::Error SplitHostPort(std::string_view addr, std::string* host, std::string* port) {
  const std::string shown(addr);
  if (!addr.empty() && addr.front() == '[') {
    const size_t close = addr.find(']');
    if (close == std::string_view::npos) {
      return ::common::Error(ErrBadAddress, "address " + shown + ": missing ']' in address");
    }
    if (close + 1 >= addr.size() || addr[close + 1] != ':') {
      return ::common::Error(ErrBadAddress, "address " + shown + ": missing port in address");
    }
    *host = std::string(addr.substr(1, close - 1));
    *port = std::string(addr.substr(close + 2));
  } else {
    const size_t colon = addr.rfind(':');
    if (colon == std::string_view::npos) {
      return ::common::Error(ErrBadAddress, "address " + shown + ": missing port in address");
    }
    if (addr.substr(0, colon).find(':') != std::string_view::npos) {
      return ::common::Error(ErrBadAddress, "address " + shown + ": too many colons in address");
    }
    *host = std::string(addr.substr(0, colon));
    *port = std::string(addr.substr(colon + 1));
  }
  if (port->empty()) {
    return ::common::Error(ErrBadAddress, "address " + shown + ": missing port in address");
  }
  return {};
}

::common::Result<TcpConn> DialTcp(std::string_view addr,
                                  std::chrono::milliseconds timeout_per_address) {
  std::string host;
  std::string port;
  if (::common::Error err = SplitHostPort(addr, &host, &port)) return err;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) {
    std::string why = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
    return ::common::Error(ErrResolve, "lookup " + host + ": " + why);
  }
  std::string why = "no address";
  int fd = -1;
  for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ConnectOne(ai, timeout_per_address, &why);
  }
  ::freeaddrinfo(list);
  if (fd < 0) return ::common::Error(ErrConnect, "connect " + std::string(addr) + ": " + why);
  return TcpConn(fd);
}

}  // namespace monitor::agent
