// The host snapshot taken for every fourth report, and the rule for which network interfaces
// it keeps.
//
// Thread-safety: safe to call from many threads.
#ifndef MONITOR_COMMON_NODE_INFO_H_
#define MONITOR_COMMON_NODE_INFO_H_

#include <string_view>

#include "monitor/types/node_info.h"

namespace monitor::common {

// Takes the host snapshot. Never fails: a part that cannot be read is null, an empty list or
// zeros, as each member of NodeInfo documents; processor "flags" are always null.
types::NodeInfo GetNodeInfo();

// False for names that begin with "docker", "lo", "loopback", "veth", "vboxnet" or "br-" (bridges,
// loopbacks and container links), true otherwise.
bool ValidInterface(std::string_view name);

}  // namespace monitor::common

#endif  // MONITOR_COMMON_NODE_INFO_H_
