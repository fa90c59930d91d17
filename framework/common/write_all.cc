#include "framework/common/write_all.h"

#include <errno.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>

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
  const std::string_view pieces[] = {bytes};
  return WriteAllPieces(fd, pieces);
}

bool WriteAllPieces(int fd, std::span<const std::string_view> pieces) {
  // The first byte not yet written is pieces[index][offset].
  size_t index = 0;
  size_t offset = 0;
  while (true) {
    while (index < pieces.size() && offset == pieces[index].size()) {
      ++index;
      offset = 0;
    }
    if (index == pieces.size()) return true;
    constexpr int kBatch = 8;
    iovec iov[kBatch];
    int count = 0;
    for (size_t i = index; i < pieces.size() && count < kBatch; ++i) {
      const std::string_view piece = i == index ? pieces[i].substr(offset) : pieces[i];
      if (piece.empty()) continue;
      iov[count++] = iovec{const_cast<char*>(piece.data()), piece.size()};
    }
    const ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitWritable(fd)) return false;
        continue;
      }
      return false;
    }
    for (size_t left = static_cast<size_t>(n); left > 0;) {
      const size_t rest = pieces[index].size() - offset;
      if (left < rest) {
        offset += left;
        break;
      }
      left -= rest;
      ++index;
      offset = 0;
    }
  }
}

}  // namespace common
