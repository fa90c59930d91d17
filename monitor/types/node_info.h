// The host snapshot carried in every fourth report, its member records, and their JSON forms for
// the collector. Member order is wire order. A list member that may be sent as null is a
// std::optional: nullopt is written null, an empty vector [].
//
// Thread-safety: plain values; the AppendJson overloads only read the record.
#ifndef MONITOR_TYPES_NODE_INFO_H_
#define MONITOR_TYPES_NODE_INFO_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/common/json_writer.h"

namespace monitor::types {

// One mount of the host.
struct PartitionRecord {
  std::string Device;
  std::string Mountpoint;
  std::string Fstype;
  std::string Opts;
};

// File-system usage of one mount point, in bytes and file nodes.
struct DiskUsageRecord {
  std::string Path;
  std::string Fstype;
  uint64_t Total = 0;
  uint64_t Free = 0;
  uint64_t Used = 0;
  double UsedPercent = 0;
  uint64_t InodesTotal = 0;
  uint64_t InodesUsed = 0;
  uint64_t InodesFree = 0;
  double InodesUsedPercent = 0;
};

struct HostRecord {
  std::string Hostname;
  uint64_t Uptime = 0;    // seconds
  uint64_t BootTime = 0;  // Unix seconds
  uint64_t Procs = 0;
  std::string OS;
  std::string Platform;
  std::string PlatformFamily;
  std::string PlatformVersion;
  std::string KernelVersion;
  std::string KernelArch;
  std::string VirtualizationSystem;
  std::string VirtualizationRole;
  std::string HostID;
};

// Amounts in bytes, except the two huge-page counts.
struct MemoryRecord {
  uint64_t Total = 0;
  uint64_t Available = 0;
  uint64_t Used = 0;
  double UsedPercent = 0;
  uint64_t Free = 0;
  uint64_t Active = 0;
  uint64_t Inactive = 0;
  uint64_t Wired = 0;
  uint64_t Laundry = 0;
  uint64_t Buffers = 0;
  uint64_t Cached = 0;
  uint64_t Writeback = 0;
  uint64_t Dirty = 0;
  uint64_t WritebackTmp = 0;
  uint64_t Shared = 0;
  uint64_t Slab = 0;
  uint64_t SReclaimable = 0;
  uint64_t SUnreclaim = 0;
  uint64_t PageTables = 0;
  uint64_t SwapCached = 0;
  uint64_t CommitLimit = 0;
  uint64_t CommittedAS = 0;
  uint64_t HighTotal = 0;
  uint64_t HighFree = 0;
  uint64_t LowTotal = 0;
  uint64_t LowFree = 0;
  uint64_t SwapTotal = 0;
  uint64_t SwapFree = 0;
  uint64_t Mapped = 0;
  uint64_t VMallocTotal = 0;
  uint64_t VMallocUsed = 0;
  uint64_t VMallocChunk = 0;
  uint64_t HugePagesTotal = 0;
  uint64_t HugePagesFree = 0;
  uint64_t HugePageSize = 0;
};

struct SwapRecord {
  uint64_t Total = 0;
  uint64_t Used = 0;
  uint64_t Free = 0;
  double UsedPercent = 0;
  uint64_t Sin = 0;
  uint64_t Sout = 0;
  uint64_t PgIn = 0;
  uint64_t PgOut = 0;
  uint64_t PgFault = 0;
};

// One processor entry of the CPU description.
struct CpuRecord {
  int32_t CPU = 0;
  std::string VendorID;
  std::string Family;
  std::string Model;
  int32_t Stepping = 0;
  std::string PhysicalID;
  std::string CoreID;
  int32_t Cores = 0;
  std::string ModelName;
  double Mhz = 0;
  int32_t CacheSize = 0;
  std::optional<std::vector<std::string>> Flags;
  std::string Microcode;
};

// Times of one processor since boot, in seconds.
struct CpuTimesRecord {
  std::string CPU;
  double User = 0;
  double System = 0;
  double Idle = 0;
  double Nice = 0;
  double Iowait = 0;
  double Irq = 0;
  double Softirq = 0;
  double Steal = 0;
  double Guest = 0;
  double GuestNice = 0;
};

struct LoadRecord {
  double Load1 = 0;
  double Load5 = 0;
  double Load15 = 0;
};

struct LoadMiscRecord {
  int64_t ProcsTotal = 0;
  int64_t ProcsRunning = 0;
  int64_t ProcsBlocked = 0;
  int64_t Ctxt = 0;
};

// One address of an interface in CIDR form ("192.0.2.1/24").
struct InterfaceAddr {
  std::string Addr;
};

struct InterfaceRecord {
  int64_t Index = 0;
  int64_t MTU = 0;
  std::string Name;
  std::string HardwareAddr;
  std::optional<std::vector<std::string>> Flags;
  std::optional<std::vector<InterfaceAddr>> Addrs;
};

// Counters of one interface since boot.
struct NetIORecord {
  std::string Name;
  uint64_t BytesSent = 0;
  uint64_t BytesRecv = 0;
  uint64_t PacketsSent = 0;
  uint64_t PacketsRecv = 0;
  uint64_t Errin = 0;
  uint64_t Errout = 0;
  uint64_t Dropin = 0;
  uint64_t Dropout = 0;
  uint64_t Fifoin = 0;
  uint64_t Fifoout = 0;
};

struct NodeInfo {
  std::optional<std::vector<PartitionRecord>> DiskPartitions;
  std::optional<std::vector<DiskUsageRecord>> DiskUsages;
  HostRecord HostInfo;
  MemoryRecord VirtualMemory;
  SwapRecord SwapMemory;
  std::optional<std::vector<CpuRecord>> CPU;
  std::optional<std::vector<CpuTimesRecord>> CPUTimes;
  LoadRecord LoadAvg;
  LoadMiscRecord LoadMisc;
  std::optional<std::vector<InterfaceRecord>> NetInterfaces;
  std::optional<std::vector<NetIORecord>> NetIOCounters;
};

// Each appends its record as one JSON object, members in declaration order.
void AppendJson(::common::JsonWriter& w, const PartitionRecord& r);
void AppendJson(::common::JsonWriter& w, const DiskUsageRecord& r);
void AppendJson(::common::JsonWriter& w, const HostRecord& r);
void AppendJson(::common::JsonWriter& w, const MemoryRecord& r);
void AppendJson(::common::JsonWriter& w, const SwapRecord& r);
void AppendJson(::common::JsonWriter& w, const CpuRecord& r);
void AppendJson(::common::JsonWriter& w, const CpuTimesRecord& r);
void AppendJson(::common::JsonWriter& w, const LoadRecord& r);
void AppendJson(::common::JsonWriter& w, const LoadMiscRecord& r);
void AppendJson(::common::JsonWriter& w, const InterfaceAddr& r);
void AppendJson(::common::JsonWriter& w, const InterfaceRecord& r);
void AppendJson(::common::JsonWriter& w, const NetIORecord& r);
void AppendJson(::common::JsonWriter& w, const NodeInfo& n);

}  // namespace monitor::types

#endif  // MONITOR_TYPES_NODE_INFO_H_
