#include "framework/common/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace common {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void Fatal(std::string_view message) {
  std::fflush(stdout);
  std::string line(message);
  line.push_back('\n');
  WriteAll(STDERR_FILENO, line);
  ::_exit(kFatalExitStatus);
}

}  // namespace common
