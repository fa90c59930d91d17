#include "framework/common/stdout_writer.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "framework/common/thread_annotations.h"

namespace common {
namespace {

// Held across a whole call so that a call the kernel splits into several writes still comes out
// in one piece. Never destroyed: a thread may print while the process exits.
Mutex& StdoutMutex() {
  static auto* mu = new Mutex;
  return *mu;
}

}  // namespace

bool WriteStdout(std::string_view bytes) {
  MutexLock lock(StdoutMutex());
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool WriteStdoutLine(std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer.push_back('\n');
  return WriteStdout(buffer);
}

}  // namespace common
