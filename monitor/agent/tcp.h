// TCP client connections to the collector: connect with a time limit, write with a time limit,
// and end a connection in order so that the peer is known to have every byte.
//
// Plain functions; safe from any thread (each call uses its own socket).
#ifndef MONITOR_AGENT_TCP_H_
#define MONITOR_AGENT_TCP_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/common/error.h"

namespace monitor::agent {

// The address has no port, cannot be split into host and port, or its port number is above
// 65535 (or, given to ParsePortNumber, is no number at all); the detail names it.
inline constexpr ::common::ErrorValue ErrBadAddress{"ErrBadAddress", "bad address"};
// The host name cannot be resolved; the detail names it and the resolver's reason.
inline constexpr ::common::ErrorValue ErrResolve{"ErrResolve", "cannot resolve host"};
// No resolved address accepted the connection; the detail gives the last reason.
inline constexpr ::common::ErrorValue ErrConnect{"ErrConnect", "connection failed"};
// Writing to the connection, or ending it in order, failed or passed its time limit.
inline constexpr ::common::ErrorValue ErrWrite{"ErrWrite", "write failed"};

// An open TCP connection, closed when it goes out of scope.
class TcpConn {
 public:
  TcpConn() = default;
  explicit TcpConn(int fd) : fd_(fd) {}
  TcpConn(TcpConn&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TcpConn& operator=(TcpConn&& other) noexcept;
  TcpConn(const TcpConn&) = delete;
  TcpConn& operator=(const TcpConn&) = delete;
  ~TcpConn() { Close(); }

  // Writes all of `bytes` within `timeout`, or before `deadline`; ErrWrite with the reason on
  // failure.
  ::common::Error WriteAll(std::string_view bytes, std::chrono::milliseconds timeout);
  ::common::Error WriteAll(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
  // Ends the connection in order after the last write: shuts down the sending side, then reads
  // and throws away what the peer sends until the peer has acknowledged every byte and the end
  // of stream, with nothing left unread (so that the close that follows sends no reset).
  // ErrWrite when the connection is reset first or `deadline` passes first; the connection
  // stays open either way, for Close().
  ::common::Error Finish(std::chrono::steady_clock::time_point deadline);
  void Close();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Splits "host:port" (an IPv6 host in brackets) into its parts; ErrBadAddress when the form is
// wrong (no colon, empty port, an unbracketed IPv6 host), its text quoting the address with a
// URL's password masked.
::common::Error SplitHostPort(std::string_view addr, std::string* host, std::string* port);

// Whether the port part of an address is written as a number: decimal digits only, leading
// zeros allowed. Any other text is the name of a service.
bool IsPortNumber(std::string_view port);

// The value of a port written as a number (IsPortNumber); ErrBadAddress ("invalid port" and the
// text) when the text is not such a number (empty, or with any character but a decimal digit) or
// its value is above 65535.
::common::Result<uint16_t> ParsePortNumber(std::string_view port);

// Connects to `addr` ("host:port"), resolving the host anew and trying every resolved address
// in order, each for at most `timeout_per_address`. The port is a number (ParsePortNumber) or the
// name of a TCP service in the system's services database. Gives the connection, or the error of
// the address form, of the resolver, or of the last failed attempt; an error's text quotes the
// address or the host with a URL's password masked. Throws std::bad_alloc when memory runs out,
// with every socket it opened closed and the resolver's list freed.
::common::Result<TcpConn> DialTcp(std::string_view addr,
                                  std::chrono::milliseconds timeout_per_address);

}  // namespace monitor::agent

#endif  // MONITOR_AGENT_TCP_H_
