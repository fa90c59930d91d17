// The host-metrics reader for Linux: mounts, file-system usage, host facts, memory, swap,
// processors, load and network interfaces, read from /proc, /sys, /etc and /dev (whose roots
// HOST_PROC, HOST_SYS, HOST_ETC and HOST_DEV move) and from the system calls that give what no
// file does (statfs, sysinfo, uname, the host name, the interface list).
//
// Each reader builds its record from scratch on every call and never throws. A reader that
// returns std::optional gives nullopt when its source cannot be read or holds a malformed value;
// the caller decides what goes into the report then.
//
// Thread-safety: safe to call from many threads. The clock-tick rate and the boot time are read
// once (InitHostMetrics, or lazily on first use) and kept.
#ifndef MONITOR_COMMON_HOST_METRICS_H_
#define MONITOR_COMMON_HOST_METRICS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/types/node_info.h"

namespace monitor::common {

// A statfs that has not returned within this time counts as failed.
inline constexpr std::chrono::seconds kStatfsTimeout{2};

// Reads the clock-tick rate and the boot time now instead of on first use. Optional.
void InitHostMetrics();

// Clock ticks per second of the system (100 when it cannot be found).
int64_t ClockTicksPerSecond();

// Boot time in Unix seconds: "btime" of /proc/stat, or inside an lxc or docker guest now minus
// the first number of /proc/uptime. Read once on success and then kept; 0 while unreadable.
uint64_t BootTime();

// Every mount of /proc/self/mountinfo (or of /proc/self/mounts when mountinfo cannot be read), in
// table order, with /dev/mapper/ and /dev/root sources rewritten to their block devices. nullopt
// when neither table can be read or a line cannot be parsed.
std::optional<std::vector<types::PartitionRecord>> ReadPartitions();

// Usage of the file system mounted at `path`; nullopt when statfs fails, does not return within
// kStatfsTimeout, or an earlier statfs of the same path is still stuck.
std::optional<types::DiskUsageRecord> ReadDiskUsage(const std::string& path);

// The host record; members that cannot be found stay empty or 0.
types::HostRecord ReadHostInfo();

// The memory record from /proc/meminfo; nullopt when it cannot be read or holds a bad number.
std::optional<types::MemoryRecord> ReadVirtualMemory();

// The swap record from sysinfo and /proc/vmstat; nullopt when either fails.
std::optional<types::SwapRecord> ReadSwapMemory();

// One record per processor entry of /proc/cpuinfo ("flags" filled); nullopt when the file cannot
// be read or holds a malformed number.
std::optional<std::vector<types::CpuRecord>> ReadCpuInfo();

// One record per per-processor line of /proc/stat; nullopt when it cannot be read. Lines too
// short or with bad numbers are skipped.
std::optional<std::vector<types::CpuTimesRecord>> ReadCpuTimes();

// The first three numbers of /proc/loadavg; nullopt on failure.
std::optional<types::LoadRecord> ReadLoadAvg();

// Process counts from /proc/loadavg and /proc/stat; nullopt on failure.
std::optional<types::LoadMiscRecord> ReadLoadMisc();

// The system's network interfaces in index order; nullopt when the list cannot be read.
std::optional<std::vector<types::InterfaceRecord>> ReadInterfaces();

// One record per interface line of /proc/net/dev, in file order; nullopt when the file cannot be
// read or a line is malformed.
std::optional<std::vector<types::NetIORecord>> ReadNetIOCounters();

// Resident memory total of the host in bytes (MemTotal), 0 when unreadable.
uint64_t ReadMemTotal();

}  // namespace monitor::common

#endif  // MONITOR_COMMON_HOST_METRICS_H_
