#include "framework/common/stdout_writer.h"

#include <unistd.h>

#include <string>

#include "framework/common/thread_annotations.h"
#include "framework/common/write_all.h"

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
  return WriteAll(STDOUT_FILENO, bytes);
}

bool WriteStdoutLine(std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer.push_back('\n');
  return WriteStdout(buffer);
}

}  // namespace common
