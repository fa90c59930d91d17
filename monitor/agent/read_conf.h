// The agent's configuration: finding `agentConf` and `corvanePid` beside the command name,
// reading them, and taking the values the agent runs with.
//
// Call from one thread at start-up.
#ifndef MONITOR_AGENT_READ_CONF_H_
#define MONITOR_AGENT_READ_CONF_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/common/error.h"
#include "monitor/common/conf.h"

namespace monitor::agent {

// The pid file's first line is not a decimal integer, or does not fit in 32 signed bits.
inline constexpr ::common::ErrorValue ErrBadPid{"ErrBadPid", "invalid process id"};
// `agentConf` lacks a key the agent needs; the detail names it.
inline constexpr ::common::ErrorValue ErrMissingKey{"ErrMissingKey", "missing configuration key"};

// The directory of `command_name` (argument zero as invoked) made absolute against `cwd`, with
// "." and ".." removed; `cwd` itself when the name has no directory part.
std::string ConfigDir(std::string_view command_name, std::string_view cwd);

// Parses the pid file's first line, untrimmed: a decimal integer with an optional sign that fits
// in a signed 32-bit integer; ErrBadPid quoting the text (its passwords masked) otherwise.
::common::Result<int32_t> ParsePid(std::string_view line, std::string_view path);

// Reads "<dir>/agentConf" (echoing its lines) and the first line of "<dir>/corvanePid", where
// dir is the directory of `command_name`; the pid is stored under "corvanePid". Gives the first
// error (and then no map).
::common::Result<::monitor::common::ConfMap> ReadConf(std::string_view command_name);

// The values the agent runs with, fixed at start-up.
struct AgentConfig {
  std::string agentServer;
  std::string agentProxy;
  std::string chainID;
  int32_t corvanePid = 0;
  std::string jrpcURL;
  std::string localAddress;
  std::string externalAddress;
};

// Takes the values from the map; ErrMissingKey naming the first absent key.
::common::Result<AgentConfig> TakeConfig(const ::monitor::common::ConfMap& map);

}  // namespace monitor::agent

#endif  // MONITOR_AGENT_READ_CONF_H_
