#include "monitor/agent/start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "framework/common/fatal.h"
#include "framework/types/startup.h"
#include "monitor/agent/send_msg.h"
#include "monitor/common/host_metrics.h"
#include "monitor/common/rpc/rpc.h"

namespace monitor::agent {

void ClaimStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A new descriptor takes the lowest free number, which is `fd`: the ones below it are open
    // by now. Not close-on-exec, like the standard stream it stands in for; the one program the
    // agent runs gets all three of its streams from its runner either way.
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) {
      ::common::Fatal("cannot open /dev/null for a closed standard stream");
    }
  }
}

void StartFramework() {
  // The framework library, each package after the packages it uses.
  ::types::StartFramework();
  // The agent's own packages: the host reader's clock-tick rate and boot time, the HTTP library.
  ::monitor::common::InitHostMetrics();
  ::monitor::rpc::Init();
}

void StartAgent(int64_t start_unix_seconds) { InitThroughput(start_unix_seconds); }

}  // namespace monitor::agent
