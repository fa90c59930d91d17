#include "framework/common/write_all.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace common {
namespace {

// Waits until `fd` can take more bytes. Returns false when the wait itself failed.
bool WaitWritable(int fd) {
  while (true) {
    pollfd p{fd, POLLOUT, 0};
    // Any event ends the wait: an error or hang-up shows up in the write that follows.
    if (::poll(&p, 1, -1) > 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitWritable(fd)) return false;
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace common
