// A listening TCP socket on a free loopback port, for the tests' fake nodes and collectors.
#ifndef MONITOR_COMMON_RPC_LOOPBACK_TEST_UTIL_H_
#define MONITOR_COMMON_RPC_LOOPBACK_TEST_UTIL_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace monitor::rpc::testing {

struct LoopbackListener {
  int fd = -1;
  int port = 0;
};

// Listens on 127.0.0.1 at a port the system picks; `type_flags` are added to the socket's type
// (SOCK_NONBLOCK, say). fd is -1 when that fails.
inline LoopbackListener ListenOnLoopback(int type_flags = 0) {
  LoopbackListener out;
  const int fd = ::socket(AF_INET, SOCK_STREAM | type_flags, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return out;
  }
  out.fd = fd;
  out.port = ntohs(a.sin_port);
  return out;
}

}  // namespace monitor::rpc::testing

#endif  // MONITOR_COMMON_RPC_LOOPBACK_TEST_UTIL_H_
