#include "monitor/agent/start.h"

#include "framework/common/address/address.h"
#include "framework/common/common.h"
#include "framework/common/log/log.h"
#include "framework/system/crypto/init/init.h"
#include "framework/types/chaincfg/chaincfg.h"
#include "framework/types/msgjson/msgjson.h"
#include "monitor/agent/send_msg.h"
#include "monitor/common/host_metrics.h"
#include "monitor/common/rpc/rpc.h"

namespace monitor::agent {

void StartFramework() {
  // Each package after the packages it uses.
  ::common::Init();
  ::logging::Init();
  ::init::Init();  // the signature-scheme registry and random source, then the three drivers
  ::address::Init();
  ::msgjson::Init();
  ::chaincfg::Init();
  // The agent's own packages: the host reader's clock-tick rate and boot time, the HTTP library.
  ::monitor::common::InitHostMetrics();
  ::monitor::rpc::Init();
}

void StartAgent(int64_t start_unix_seconds) { InitThroughput(start_unix_seconds); }

}  // namespace monitor::agent
