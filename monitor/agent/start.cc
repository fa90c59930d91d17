#include "monitor/agent/start.h"

#include "monitor/agent/send_msg.h"
#include "monitor/common/rpc/rpc.h"

namespace monitor::agent {

void StartFramework() {
  ::monitor::rpc::Init();
}

void StartAgent(int64_t start_unix_seconds) { InitThroughput(start_unix_seconds); }

}  // namespace monitor::agent
