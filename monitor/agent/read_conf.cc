/*
 * Locates the configuration directory from argument zero and the working directory, reads
 * agentConf and the pid line of corvanePid there into one map, and turns that map into an
 * AgentConfig. Path cleaning is purely lexical. The pid is stored in the map under corvanePid,
 * where TakeConfig looks for it.
 */
#include "monitor/agent/read_conf.h"

#include <unistd.h>

#include <charconv>
#include <climits>
#include <utility>
#include <vector>

namespace monitor::agent {
namespace {

std::string WorkingDirectory() {
  std::vector<char> buf(4096);
  // Doubles the buffer for as long as getcwd reports ERANGE (path too long); any other failure
  // gives ".".
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

// Lexical clean-up of an absolute path: no "." or empty elements, ".." removes its parent.
std::string CleanAbsolute(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    // ".." at the root is dropped: "/../a" gives "/a".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // j + 1 steps past the slash; a doubled or trailing slash yields an empty part, which is
    // skipped above.
    i = j + 1;
  }
  std::string out;
  for (std::string_view p : parts) out.append("/").append(p);
  return out.empty() ? "/" : out;
}

}  // namespace

std::string ConfigDir(std::string_view command_name, std::string_view cwd) {
  const size_t slash = command_name.rfind('/');
  if (slash == std::string_view::npos) return CleanAbsolute(cwd);
  std::string_view dir = command_name.substr(0, slash + 1);
  if (dir.front() == '/') return CleanAbsolute(dir);
  // A relative directory is appended to cwd and cleaned: "../x/agent" in "/home/u" gives
  // "/home/u/../x/", then "/home/x".
  return CleanAbsolute(std::string(cwd) + "/" + std::string(dir));
}

::common::Result<int32_t> ParsePid(std::string_view line, std::string_view path) {
  const std::string quoted = "\"" + ::monitor::common::RedactUrlPassword(line) + "\"";
  std::string_view digits = line;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  bool all_digits = !digits.empty();
  for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
  if (!all_digits) {
    return ::common::Error(
        ErrBadPid, "parse " + std::string(path) + ": " + quoted + " is not a decimal integer");
  }
  // Accumulate with a bound so that any number of digits is judged without overflow.
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Stops once value passes 2147483648, so it never exceeds 21474836489 and the range check
    // below still rejects it.
    if (value > int64_t{INT32_MAX} + 1) break;
  }
  // 2147483648 is let through the loop for the minus case: negated it is exactly INT32_MIN, while
  // unsigned it fails the check.
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) {
    return ::common::Error(ErrBadPid, "parse " + std::string(path) + ": " + quoted +
                                          " is out of the 32-bit process id range");
  }
  return static_cast<int32_t>(value);
}

::common::Result<::monitor::common::ConfMap> ReadConf(std::string_view command_name) {
  const std::string dir = ConfigDir(command_name, WorkingDirectory());
  // At the root the base is empty, so paths read "/agentConf", not "//agentConf".
  const std::string base = dir == "/" ? "" : dir;
  auto map = ::monitor::common::ReadConfFile(base + "/agentConf");
  if (!map) return map.error();
  const std::string pid_path = base + "/corvanePid";
  auto opened = ::monitor::common::OpenConfFile(pid_path);
  if (!opened) return opened.error();
  ::monitor::common::LineReader reader(std::move(*opened), pid_path);
  auto line = reader.Next();
  if (!line) return line.error();
  // A file with no first line parses as "" and gives ErrBadPid.
  auto pid = ParsePid(line->value_or(""), pid_path);
  if (!pid) return pid.error();
  map->insert_or_assign("corvanePid", *pid);
  return map;
}

::common::Result<AgentConfig> TakeConfig(const ::monitor::common::ConfMap& map) {
  AgentConfig config;
  struct Text {
    std::string_view key;
    std::string* out;
  };
  const Text texts[] = {
      {"agentServer", &config.agentServer},   {"agentProxy", &config.agentProxy},
      {"chainID", &config.chainID},           {"jrpcURL", &config.jrpcURL},
      {"localAddress", &config.localAddress}, {"externalAddress", &config.externalAddress}};
  for (const Text& t : texts) {
    auto it = map.find(t.key);
    // A key present with a non-text value counts as missing too. Keys are checked in the table's
    // order, so the first absent one in that order is named.
    if (it == map.end() || !std::holds_alternative<std::string>(it->second)) {
      return ::common::Error(ErrMissingKey,
                             "missing configuration key " + std::string(t.key) + " in agentConf");
    }
    *t.out = std::get<std::string>(it->second);
  }
  auto pid = map.find("corvanePid");
  if (pid == map.end() || !std::holds_alternative<int32_t>(pid->second)) {
    return ::common::Error(ErrMissingKey, "missing process id corvanePid");
  }
  config.corvanePid = std::get<int32_t>(pid->second);
  return config;
}

}  // namespace monitor::agent
