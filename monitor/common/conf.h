// The agent's configuration reader: the key=value file `agentConf` and the expansion of
// ${NAME:default} references in its values.
//
// Thread-safety: the functions read the environment and the file system and print the echo
// lines; call them from one thread at start-up.
#ifndef MONITOR_COMMON_CONF_H_
#define MONITOR_COMMON_CONF_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/common/error.h"

namespace monitor::common {

// The configuration file could not be opened or read; the detail names the path and the cause.
inline constexpr ::common::ErrorValue ErrConfRead{"ErrConfRead", "configuration file unreadable"};
// A ${NAME} reference without a default whose variable is unset or empty, or an empty ${}.
inline constexpr ::common::ErrorValue ErrConfNoValue{"ErrConfNoValue",
                                                     "configuration reference has no value"};

// A configuration value: text for every key of `agentConf`, a 32-bit integer for `corvanePid`.
using ConfValue = std::variant<std::string, int32_t>;
// Keys to values; each key at most once.
using ConfMap = std::map<std::string, ConfValue, std::less<>>;

// Reads a file line by line. A line ends at "\n"; a "\r" right before it is dropped; the last
// line needs no "\n". Lines come out whole, whatever their length.
class LineReader {
 public:
  // Takes ownership of `file` (closed on destruction); `path` names it in error texts.
  LineReader(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line; std::nullopt at the end of the file. On a read failure returns ErrConfRead
  // naming the path, and every later call returns the end of the file.
  ::common::Result<std::optional<std::string>> Next();

 private:
  std::FILE* file_;
  std::string path_;
  bool done_ = false;
};

// Opens `path` for reading; ErrConfRead ("open <path>: <cause>") when that fails.
::common::Result<std::FILE*> OpenConfFile(const std::string& path);

// The final text of one raw value: when the trimmed value is "${" name [":" default] "}", the
// trimmed value of the environment variable when it is set and not empty, else the trimmed
// default; otherwise the trimmed value itself. A reference with no default and no value, or
// with nothing between the braces, gives ErrConfNoValue naming the variable.
::common::Result<std::string> FilterEnvValue(std::string_view raw);

// `value` with the password of a URL's user information ("scheme://user:password@host...")
// replaced by "xxxxx"; any other text unchanged. Used for the echo lines.
std::string RedactUrlPassword(std::string_view value);

// Reads `agentConf`-style text from `path`: every line holding "=" defines the key before the
// first "=" (trimmed) with the value after it passed through FilterEnvValue; a later line
// replaces an earlier one. Each accepted line is echoed on standard output as the untrimmed key
// piece, "=", and the raw value. Gives the map, or the first open, read or reference error (then
// no map).
::common::Result<ConfMap> ReadConfFile(const std::string& path);

}  // namespace monitor::common

#endif  // MONITOR_COMMON_CONF_H_
