// Building blocks of the host-metrics reader: paths under the relocatable roots, whole-file
// reads and strict number parsing. Internal to monitor/common.
//
// Thread-safety: every function is safe to call from many threads (the roots are read from the
// environment on each call; nothing here changes the environment).
#ifndef MONITOR_COMMON_HOST_READ_H_
#define MONITOR_COMMON_HOST_READ_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace monitor::common::host {

// `rel` (without a leading "/") under the root that HOST_PROC, HOST_SYS, HOST_ETC or HOST_DEV
// names when set and not empty, else under /proc, /sys, /etc or /dev.
std::string ProcPath(std::string_view rel);
std::string SysPath(std::string_view rel);
std::string EtcPath(std::string_view rel);
std::string DevPath(std::string_view rel);

// Whether HOST_PROC is set and not empty, so that ProcPath looks under another root than /proc
// (such as a host's /proc seen from a container, whose process ids are not the agent's own).
bool ProcRootMoved();

// The whole file, or nullopt when it cannot be opened or read, or is not a regular file (a FIFO
// or a device could block the read or never end; see OpenFileToRead). Files larger than
// kReadFileLimitBytes are cut there (no file the reader uses comes near it).
inline constexpr size_t kReadFileLimitBytes = 16u << 20;
std::optional<std::string> ReadFile(const std::string& path);

bool FileExists(const std::string& path);

// Whether `path`, its symbolic links followed, names a directory.
bool DirectoryExists(const std::string& path);

// Blanks, tabs and line breaks removed from both ends.
std::string_view Trim(std::string_view s);

// Whitespace-separated fields.
std::vector<std::string_view> Fields(std::string_view s);

// Lines of `text` without their line feeds; a final line feed gives no extra empty line.
std::vector<std::string_view> Lines(std::string_view text);

// Whole-text decimal parsers: false on an empty text, stray characters, a sign where none is
// allowed, overflow, or (for doubles) a value that is not finite.
bool ParseU64(std::string_view s, uint64_t* out);
bool ParseI64(std::string_view s, int64_t* out);
bool ParseI32(std::string_view s, int32_t* out);
bool ParseDouble(std::string_view s, double* out);

// a * b, or nullopt when the product does not fit.
std::optional<uint64_t> MulU64(uint64_t a, uint64_t b);

// a + b, or the largest value when the sum does not fit.
inline uint64_t SatAdd(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

// a - b, or 0 when b is larger.
inline uint64_t SubClamp(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// 100 * part / whole, or 0 when whole is 0.
inline double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0; }

std::string ToLower(std::string_view s);

}  // namespace monitor::common::host

#endif  // MONITOR_COMMON_HOST_READ_H_
