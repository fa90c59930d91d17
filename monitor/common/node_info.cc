/*
 * Builds the host snapshot by calling each host reader once. Partitions are kept only when their
 * device lies under /dev, and disk usage is then read for each kept mountpoint. Interfaces and I/O
 * counters both pass through ValidInterface. A reader that fails leaves its member at the default
 * of NodeInfo or at a zeroed record.
 */
#include "monitor/common/node_info.h"

#include "monitor/common/host_metrics.h"

namespace monitor::common {

bool ValidInterface(std::string_view name) {
  // Matching is by prefix, so names such as "docker0", "veth1a2b" or "br-abc" are dropped too.
  constexpr std::string_view kSkipped[] = {"docker", "lo", "loopback", "veth", "vboxnet", "br-"};
  for (std::string_view prefix : kSkipped) {
    if (name.starts_with(prefix)) return false;
  }
  return true;
}

types::NodeInfo GetNodeInfo() {
  types::NodeInfo n;

  if (std::optional<std::vector<types::PartitionRecord>> all = ReadPartitions()) {
    std::vector<types::PartitionRecord> kept;
    for (types::PartitionRecord& p : *all) {
      if (p.Device.starts_with("/dev/")) kept.push_back(std::move(p));
    }
    std::vector<types::DiskUsageRecord> usages;
    for (const types::PartitionRecord& p : kept) {
      // A mountpoint whose usage cannot be read is skipped, so usages may be fewer than
      // partitions.
      if (std::optional<types::DiskUsageRecord> u = ReadDiskUsage(p.Mountpoint)) {
        usages.push_back(std::move(*u));
      }
    }
    // With no partition kept, DiskPartitions keeps its default, while DiskUsages is still set
    // (then empty) whenever the partition list was readable.
    if (!kept.empty()) n.DiskPartitions = std::move(kept);
    n.DiskUsages = std::move(usages);
  }

  n.HostInfo = ReadHostInfo();
  n.VirtualMemory = ReadVirtualMemory().value_or(types::MemoryRecord{});
  n.SwapMemory = ReadSwapMemory().value_or(types::SwapRecord{});

  if (std::optional<std::vector<types::CpuRecord>> cpus = ReadCpuInfo()) {
    // Flags are cleared on every record, so the snapshot never carries them.
    for (types::CpuRecord& c : *cpus) c.Flags.reset();
    n.CPU = std::move(cpus);
  }
  // Unreadable times give an empty list rather than an unset member.
  n.CPUTimes = ReadCpuTimes().value_or(std::vector<types::CpuTimesRecord>{});
  n.LoadAvg = ReadLoadAvg().value_or(types::LoadRecord{});
  n.LoadMisc = ReadLoadMisc().value_or(types::LoadMiscRecord{});

  if (std::optional<std::vector<types::InterfaceRecord>> all = ReadInterfaces()) {
    std::vector<types::InterfaceRecord> kept;
    for (types::InterfaceRecord& i : *all) {
      if (ValidInterface(i.Name)) kept.push_back(std::move(i));
    }
    n.NetInterfaces = std::move(kept);
  }
  if (std::optional<std::vector<types::NetIORecord>> all = ReadNetIOCounters()) {
    std::vector<types::NetIORecord> kept;
    for (types::NetIORecord& c : *all) {
      if (ValidInterface(c.Name)) kept.push_back(std::move(c));
    }
    n.NetIOCounters = std::move(kept);
  }
  return n;
}

}  // namespace monitor::common
