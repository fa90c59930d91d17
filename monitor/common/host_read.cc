/*
 * Holds the shared helpers of the host readers: path builders whose roots move with the HOST_PROC,
 * HOST_SYS, HOST_ETC and HOST_DEV variables, a capped whole-file read, and allocation-light
 * splitting into trimmed views, fields and lines. It also holds strict number parsers that accept
 * only a complete value and leave the output untouched on failure. The views returned by Trim,
 * Fields and Lines point into the caller's text and live only as long as it does.
 */
#include "monitor/common/host_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "monitor/common/open_file.h"

namespace monitor::common::host {
namespace {

// The value of `env` when it is set and not empty, else nullptr.
const char* MovedRoot(const char* env) {
  // An empty variable counts as unset, so the fallback root applies.
  const char* root = std::getenv(env);
  return (root != nullptr && root[0] != '\0') ? root : nullptr;
}

// Adds one slash only when missing: HOST_PROC "/host/proc/" with "net/dev" gives
// "/host/proc/net/dev"; an empty `rel` returns the root alone.
std::string Under(const char* env, const char* fallback, std::string_view rel) {
  const char* root = MovedRoot(env);
  std::string path = root != nullptr ? root : fallback;
  if (rel.empty()) return path;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(rel);
  return path;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string ProcPath(std::string_view rel) { return Under("HOST_PROC", "/proc", rel); }
std::string SysPath(std::string_view rel) { return Under("HOST_SYS", "/sys", rel); }
std::string EtcPath(std::string_view rel) { return Under("HOST_ETC", "/etc", rel); }
std::string DevPath(std::string_view rel) { return Under("HOST_DEV", "/dev", rel); }

bool ProcRootMoved() { return MovedRoot("HOST_PROC") != nullptr; }

std::optional<std::string> ReadFile(const std::string& path) {
  auto file = OpenFileToRead(path);
  if (!file) return std::nullopt;
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(file->get(), buf, sizeof(buf));
    if (n < 0) {
      // A signal-interrupted read is retried; any other error loses everything read so far.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    // Reading stops once kReadFileLimitBytes are held, returning the truncated text as a success.
    const size_t room = kReadFileLimitBytes - out.size();
    out.append(buf, std::min(static_cast<size_t>(n), room));
    if (out.size() >= kReadFileLimitBytes) break;
  }
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of blanks separate fields, so "  a \t b " gives "a" and "b"; empty or blank input gives no
// fields.
std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !IsSpace(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A final newline adds no empty line, but inner blank lines are kept: "a\n\nb\n" gives "a", "",
// "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      out.push_back(text);
      break;
    }
    out.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return out;
}

namespace {
// One leading '+' is dropped; from_chars must then consume every character, so "5 kB" or "0x5"
// fail and `out` keeps its old value.
template <class T>
bool ParseInt(std::string_view s, T* out) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  T v{};
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  *out = v;
  return true;
}
}  // namespace

bool ParseU64(std::string_view s, uint64_t* out) {
  // A '-' is refused before parsing, so "-5" never reaches from_chars.
  if (!s.empty() && s.front() == '-') return false;
  return ParseInt(s, out);
}
bool ParseI64(std::string_view s, int64_t* out) { return ParseInt(s, out); }
bool ParseI32(std::string_view s, int32_t* out) { return ParseInt(s, out); }

bool ParseDouble(std::string_view s, double* out) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars accepts "nan" and "inf", so the finiteness check is what rejects them.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

std::optional<uint64_t> MulU64(uint64_t a, uint64_t b) {
  uint64_t r;
  // For example 2^54 times 1024 overflows and gives nullopt.
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change; other bytes pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace monitor::common::host
