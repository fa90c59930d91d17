#include "monitor/common/process_info.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "monitor/common/host_metrics.h"
#include "monitor/common/host_read.h"

namespace monitor::common {
namespace {

// Start time and CPU figures always use 100 ticks per second, whatever the system's rate.
constexpr uint64_t kProcessTicksPerSecond = 100;
// The kernel cuts the name in /proc/<pid>/status to 15 characters.
constexpr size_t kShortNameLength = 15;

struct StatTimes {
  uint64_t utime = 0;          // field 14, ticks
  uint64_t stime = 0;          // field 15, ticks
  uint64_t starttime = 0;      // field 22, ticks after boot
  int64_t create_time_ms = 0;  // start time in milliseconds since the Unix epoch
};

// Start time in milliseconds since the Unix epoch, a whole number of seconds; nullopt when it
// does not fit in 64 signed bits (a boot time or start tick count no real system gives), so
// that such a start time counts as one that cannot be read.
std::optional<int64_t> CreateTimeMs(uint64_t boot_time, uint64_t starttime) {
  uint64_t seconds = 0;
  int64_t ms = 0;
  if (__builtin_add_overflow(boot_time, starttime / kProcessTicksPerSecond, &seconds) ||
      __builtin_mul_overflow(seconds, 1000, &ms)) {
    return std::nullopt;
  }
  return ms;
}

// Fields of /proc/<pid>/stat; the name in parentheses may hold blanks and ")", so the fields are
// counted from the last ")". nullopt when the file cannot be read, a field is malformed or the
// start time does not fit (see CreateTimeMs).
std::optional<StatTimes> ReadStat(const std::string& dir) {
  const std::optional<std::string> text = host::ReadFile(host::ProcPath(dir + "stat"));
  if (!text) return std::nullopt;
  const size_t paren = text->rfind(')');
  if (paren == std::string::npos) return std::nullopt;
  // After ")" come field 3 (state) onwards: field n is at index n - 3.
  const std::vector<std::string_view> f = host::Fields(std::string_view(*text).substr(paren + 1));
  if (f.size() <= 22 - 3) return std::nullopt;
  StatTimes t;
  if (!host::ParseU64(f[14 - 3], &t.utime) || !host::ParseU64(f[15 - 3], &t.stime) ||
      !host::ParseU64(f[22 - 3], &t.starttime)) {
    return std::nullopt;
  }
  const std::optional<int64_t> create_time_ms = CreateTimeMs(BootTime(), t.starttime);
  if (!create_time_ms) return std::nullopt;
  t.create_time_ms = *create_time_ms;
  return t;
}

// Whether a process with this id exists. Under a moved /proc (HOST_PROC) the ids are those of
// that tree's process table, which may not be the agent's own: there the process exists when its
// directory does (a zombie's too). Otherwise signal 0 tells, a refusal for lack of permission
// included.
bool Exists(int32_t pid) {
  // Only a positive pid names one process: 0 and -1 would address whole process groups.
  if (pid <= 0) return false;
  if (host::ProcRootMoved()) return host::DirectoryExists(host::ProcPath(std::to_string(pid)));
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Value of the "<key>:" line of /proc/<pid>/status, blanks and tabs trimmed.
std::string_view StatusField(std::string_view status, std::string_view key) {
  for (std::string_view line : host::Lines(status)) {
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
      return host::Trim(line.substr(key.size() + 1));
    }
  }
  return {};
}

std::string ProcessName(const std::string& dir, std::string_view status) {
  std::string name(StatusField(status, "Name"));
  if (name.size() < kShortNameLength) return name;
  const std::optional<std::string> cmdline = host::ReadFile(host::ProcPath(dir + "cmdline"));
  if (!cmdline || cmdline->empty()) return name;
  const std::string_view arg0 = std::string_view(*cmdline).substr(0, cmdline->find('\0'));
  if (arg0.empty()) return name;
  const size_t slash = arg0.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? arg0 : arg0.substr(slash + 1);
  return std::string(base.starts_with(name) ? base : arg0);
}

float MemoryPercent(const std::string& dir) {
  const std::optional<std::string> statm = host::ReadFile(host::ProcPath(dir + "statm"));
  if (!statm) return 0;
  const std::vector<std::string_view> f = host::Fields(*statm);
  uint64_t pages = 0;
  if (f.size() < 2 || !host::ParseU64(f[1], &pages)) return 0;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::optional<uint64_t> rss = host::MulU64(pages, page_size > 0 ? page_size : 4096);
  const uint64_t total = ReadMemTotal();
  if (!rss || total == 0) return 0;
  return 100.0f * static_cast<float>(*rss) / static_cast<float>(total);
}

double CpuPercent(const StatTimes& t, int64_t create_time_ms) {
  const double busy = static_cast<double>(t.utime) / kProcessTicksPerSecond +
                      static_cast<double>(t.stime) / kProcessTicksPerSecond;
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double elapsed = now - static_cast<double>(create_time_ms) / 1000;
  if (!(elapsed > 0)) return 0;
  return 100 * busy / elapsed;
}

}  // namespace

types::Process GetProcessInfo(int32_t pid) {
  types::Process p;
  p.Pid = pid;
  if (pid <= 0) return p;
  const std::string dir = std::to_string(pid) + "/";

  // The handle: whether the process exists and, if so, its start time.
  std::optional<StatTimes> at_start;
  if (Exists(pid)) at_start = ReadStat(dir);

  const std::optional<std::string> status = host::ReadFile(host::ProcPath(dir + "status"));
  if (status) p.Name = ProcessName(dir, *status);

  p.MemoryPercent = MemoryPercent(dir);

  // Running: the start time was readable, the process still exists, and a fresh read gives the
  // same start time (the id was not reused meanwhile).
  const bool exists = Exists(pid);
  const std::optional<StatTimes> now = ReadStat(dir);
  p.IsRunning = (at_start && exists && now && now->starttime == at_start->starttime) ? 1 : 0;

  if (status) {
    int32_t threads = 0;
    if (host::ParseI32(StatusField(*status, "Threads"), &threads)) p.NumThreads = threads;
  }

  if (now) {
    p.CreateTime = now->create_time_ms;
    p.CPUPercent = CpuPercent(*now, p.CreateTime);
  }
  return p;
}

}  // namespace monitor::common
