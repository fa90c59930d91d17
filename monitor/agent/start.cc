#include "monitor/agent/start.h"

#include "framework/types/startup.h"
#include "monitor/agent/send_msg.h"
#include "monitor/common/host_metrics.h"
#include "monitor/common/rpc/rpc.h"

namespace monitor::agent {

void StartFramework() {
  // The framework library, each package after the packages it uses.
  ::types::StartFramework();
  // The agent's own packages: the host reader's clock-tick rate and boot time, the HTTP library.
  ::monitor::common::InitHostMetrics();
  ::monitor::rpc::Init();
}

void StartAgent(int64_t start_unix_seconds) { InitThroughput(start_unix_seconds); }

}  // namespace monitor::agent
