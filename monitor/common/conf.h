// The agent's configuration reader: the key=value file `agentConf` and the expansion of
// ${NAME:default} references in its values.
//
// Thread-safety: the functions read the environment and the file system and print the echo
// lines; call them from one thread at start-up.
#ifndef MONITOR_COMMON_CONF_H_
#define MONITOR_COMMON_CONF_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "framework/common/error.h"
#include "monitor/common/open_file.h"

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

// No configuration file comes near this size: a larger one (a line of it, or the pid file's
// first line) is a configuration error rather than something to hold in memory.
inline constexpr size_t kConfFileLimitBytes = size_t{1} << 20;

// Reads a file line by line. A line ends at "\n"; a "\r" right before it is dropped; the last
// line needs no "\n". It reads no more than one byte past the first kConfFileLimitBytes bytes of
// the file, so that a file that never ends costs no more than that.
class LineReader {
 public:
  // Takes ownership of `file`; `path` names it in error texts.
  LineReader(FileDescriptor file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line; std::nullopt at the end of the file. Returns ErrConfRead naming the path when
  // a read fails (memory running out included), or when the line, with its "\n", reaches beyond
  // the first kConfFileLimitBytes bytes of the file; every later call then returns the end of
  // the file.
  ::common::Result<std::optional<std::string>> Next();

 private:
  ::common::Error Fail(std::string_view cause);

  FileDescriptor file_;
  std::string path_;
  std::string buffer_;     // bytes read and not yet returned, from `start_` on
  size_t start_ = 0;       // the first byte of the next line in buffer_
  size_t scanned_ = 0;     // buffer_ holds no "\n" from start_ up to here
  size_t offset_ = 0;      // offset in the file of buffer_[0]
  size_t read_bytes_ = 0;  // bytes read from the file, at most kConfFileLimitBytes + 1
  bool end_of_file_ = false;
  bool done_ = false;
};

// Opens `path` for reading; ErrConfRead ("open <path>: <cause>") when that fails, or when the
// path names neither a regular file nor a directory ("open <path>: not a regular file"), which
// could block the open or never end. The open never blocks.
::common::Result<FileDescriptor> OpenConfFile(const std::string& path);

// The final text of one raw value: when the trimmed value is "${" name [":" default] "}", the
// trimmed value of the environment variable when it is set and not empty, else the trimmed
// default; otherwise the trimmed value itself. A name holding a NUL byte names no variable. A
// reference with no default and no value, or with nothing between the braces, gives
// ErrConfNoValue naming the variable.
::common::Result<std::string> FilterEnvValue(std::string_view raw);

// `value` with each secret in it replaced by "xxxxx"; every other byte unchanged. The secrets are
// those that the node transport's HTTP library could read from a URL in it: the trimmed value
// handed whole to the library, which may lack its scheme ("user:password@host:port/",
// "http:/user:password@h", or "http:user:password@h", whose password is "user:password"); when
// the value is a ${NAME:default} reference, also its trimmed default handed whole; and every
// "scheme://" URL inside the value, one in another URL's query included. Of each such URL:
// - its password, from the first ":" of its authority (which ends at "/", "?" or "#") to the
//   last "@", so that one written with an "@" shows none of itself;
// - a user name that the library sends with no password, or an empty one ("xxxxx@h/" for
//   "tok@h/" or "tok:@h/"; the library ends the user name at the first ":" and the user
//   information at the first "@"): the user information is masked whole, up to the last "@";
// - the value of each query parameter whose name, in any case, ends in "key", "token",
//   "secret", "password", "passwd", "auth" or "signature", or is "sig"
//   ("?apikey=xxxxx&chain=main"; the query runs from the first "?" after the authority to a "#"
//   or a blank, a value to the next "&").
// Every text printed from the configuration or the environment (echo lines, error texts, probe
// lines) passes through it, before or after expansion. Time linear in the size of `value`; throws
// std::bad_alloc when memory runs out.
std::string RedactUrlPassword(std::string_view value);

// Reads `agentConf`-style text from `path`: every line holding "=" defines the key before the
// first "=" (trimmed) with the value after it passed through FilterEnvValue; a later line
// replaces an earlier one. Each accepted line is echoed on standard output as written, with the
// secrets that RedactUrlPassword finds in the line as a whole, in the untrimmed key piece before
// its first "=" and in the raw value after it masked together; a reference error quotes the key
// masked the same way. Gives the map (its keys and values unmasked), or the first open, read or
// reference error (then no map).
::common::Result<ConfMap> ReadConfFile(const std::string& path);

}  // namespace monitor::common

#endif  // MONITOR_COMMON_CONF_H_
