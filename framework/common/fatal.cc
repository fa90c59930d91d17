#include "framework/common/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "framework/common/write_all.h"

namespace common {

void Fatal(std::string_view message) {
  std::fflush(stdout);
  std::string line(message);
  line.push_back('\n');
  WriteAll(STDERR_FILENO, line);  // a failed write has nowhere to be reported
  ::_exit(kFatalExitStatus);
}

}  // namespace common
