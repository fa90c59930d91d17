/*
 * Writes the host statistics of a NodeInfo as one JSON object through a JsonWriter. Each record
 * type has an AppendJson overload that opens an object, writes its fields in a fixed order under
 * fixed key names and closes it. The NodeInfo overload nests the records, writing each key before
 * its sub-object or list. Lists go through List, which writes null for an absent list and
 * otherwise an array of strings or records, so nested records reuse the same overloads. Every
 * object and array a call opens, it also closes.
 */
#include "monitor/types/node_info.h"

#include <type_traits>

namespace monitor::types {
namespace {

using ::common::JsonWriter;

// Each helper writes one member, key then value, so it must be called inside an open object. Each
// field goes through the writer call that matches its C++ type: unsigned, signed, floating or
// string.
void Str(JsonWriter& w, std::string_view key, std::string_view v) {
  w.Key(key);
  w.String(v);
}
void U64(JsonWriter& w, std::string_view key, uint64_t v) {
  w.Key(key);
  w.Uint(v);
}
void I64(JsonWriter& w, std::string_view key, int64_t v) {
  w.Key(key);
  w.Int(v);
}
void F64(JsonWriter& w, std::string_view key, double v) {
  w.Key(key);
  w.Float64(v);
}

// A list that may be absent: null when absent, else an array of its elements.
template <class T>
void List(JsonWriter& w, std::string_view key, const std::optional<std::vector<T>>& list) {
  // An absent list and an empty list are told apart: std::nullopt gives "key":null, while an empty
  // vector gives "key":[].
  w.Key(key);
  if (!list) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const T& item : *list) {
    // Chosen at compile time. String elements go straight to String. Any other element type must
    // have an AppendJson overload, which writes the element as an object inside the array.
    if constexpr (std::is_same_v<T, std::string>) {
      w.String(item);
    } else {
      AppendJson(w, item);
    }
  }
  w.EndArray();
}

}  // namespace

void AppendJson(JsonWriter& w, const PartitionRecord& r) {
  w.BeginObject();
  Str(w, "device", r.Device);
  Str(w, "mountpoint", r.Mountpoint);
  Str(w, "fstype", r.Fstype);
  Str(w, "opts", r.Opts);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const DiskUsageRecord& r) {
  w.BeginObject();
  Str(w, "path", r.Path);
  Str(w, "fstype", r.Fstype);
  U64(w, "total", r.Total);
  U64(w, "free", r.Free);
  U64(w, "used", r.Used);
  F64(w, "usedPercent", r.UsedPercent);
  U64(w, "inodesTotal", r.InodesTotal);
  U64(w, "inodesUsed", r.InodesUsed);
  U64(w, "inodesFree", r.InodesFree);
  F64(w, "inodesUsedPercent", r.InodesUsedPercent);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const HostRecord& r) {
  w.BeginObject();
  Str(w, "hostname", r.Hostname);
  U64(w, "uptime", r.Uptime);
  U64(w, "bootTime", r.BootTime);
  U64(w, "procs", r.Procs);
  Str(w, "os", r.OS);
  Str(w, "platform", r.Platform);
  Str(w, "platformFamily", r.PlatformFamily);
  Str(w, "platformVersion", r.PlatformVersion);
  Str(w, "kernelVersion", r.KernelVersion);
  Str(w, "kernelArch", r.KernelArch);
  Str(w, "virtualizationSystem", r.VirtualizationSystem);
  Str(w, "virtualizationRole", r.VirtualizationRole);
  Str(w, "hostid", r.HostID);
  w.EndObject();
}

// Except usedPercent, these keys are all lower case (writebacktmp, committedas), unlike the lower
// camel case of most other records in this file. Each key is written exactly as spelled here.
void AppendJson(JsonWriter& w, const MemoryRecord& r) {
  w.BeginObject();
  U64(w, "total", r.Total);
  U64(w, "available", r.Available);
  U64(w, "used", r.Used);
  F64(w, "usedPercent", r.UsedPercent);
  U64(w, "free", r.Free);
  U64(w, "active", r.Active);
  U64(w, "inactive", r.Inactive);
  U64(w, "wired", r.Wired);
  U64(w, "laundry", r.Laundry);
  U64(w, "buffers", r.Buffers);
  U64(w, "cached", r.Cached);
  U64(w, "writeback", r.Writeback);
  U64(w, "dirty", r.Dirty);
  U64(w, "writebacktmp", r.WritebackTmp);
  U64(w, "shared", r.Shared);
  U64(w, "slab", r.Slab);
  U64(w, "sreclaimable", r.SReclaimable);
  U64(w, "sunreclaim", r.SUnreclaim);
  U64(w, "pagetables", r.PageTables);
  U64(w, "swapcached", r.SwapCached);
  U64(w, "commitlimit", r.CommitLimit);
  U64(w, "committedas", r.CommittedAS);
  U64(w, "hightotal", r.HighTotal);
  U64(w, "highfree", r.HighFree);
  U64(w, "lowtotal", r.LowTotal);
  U64(w, "lowfree", r.LowFree);
  U64(w, "swaptotal", r.SwapTotal);
  U64(w, "swapfree", r.SwapFree);
  U64(w, "mapped", r.Mapped);
  U64(w, "vmalloctotal", r.VMallocTotal);
  U64(w, "vmallocused", r.VMallocUsed);
  U64(w, "vmallocchunk", r.VMallocChunk);
  U64(w, "hugepagestotal", r.HugePagesTotal);
  U64(w, "hugepagesfree", r.HugePagesFree);
  U64(w, "hugepagesize", r.HugePageSize);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const SwapRecord& r) {
  w.BeginObject();
  U64(w, "total", r.Total);
  U64(w, "used", r.Used);
  U64(w, "free", r.Free);
  F64(w, "usedPercent", r.UsedPercent);
  U64(w, "sin", r.Sin);
  U64(w, "sout", r.Sout);
  U64(w, "pgin", r.PgIn);
  U64(w, "pgout", r.PgOut);
  U64(w, "pgfault", r.PgFault);
  w.EndObject();
}

// cpu, stepping, cores and cacheSize are signed integers, and mhz is a double. flags is null when
// the list is absent.
void AppendJson(JsonWriter& w, const CpuRecord& r) {
  w.BeginObject();
  I64(w, "cpu", r.CPU);
  Str(w, "vendorId", r.VendorID);
  Str(w, "family", r.Family);
  Str(w, "model", r.Model);
  I64(w, "stepping", r.Stepping);
  Str(w, "physicalId", r.PhysicalID);
  Str(w, "coreId", r.CoreID);
  I64(w, "cores", r.Cores);
  Str(w, "modelName", r.ModelName);
  F64(w, "mhz", r.Mhz);
  I64(w, "cacheSize", r.CacheSize);
  List(w, "flags", r.Flags);
  Str(w, "microcode", r.Microcode);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const CpuTimesRecord& r) {
  w.BeginObject();
  // Here cpu is written as a string, while CpuRecord writes it as a number. The times that follow
  // are doubles.
  Str(w, "cpu", r.CPU);
  F64(w, "user", r.User);
  F64(w, "system", r.System);
  F64(w, "idle", r.Idle);
  F64(w, "nice", r.Nice);
  F64(w, "iowait", r.Iowait);
  F64(w, "irq", r.Irq);
  F64(w, "softirq", r.Softirq);
  F64(w, "steal", r.Steal);
  F64(w, "guest", r.Guest);
  F64(w, "guestNice", r.GuestNice);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const LoadRecord& r) {
  w.BeginObject();
  F64(w, "load1", r.Load1);
  F64(w, "load5", r.Load5);
  F64(w, "load15", r.Load15);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const LoadMiscRecord& r) {
  w.BeginObject();
  I64(w, "procsTotal", r.ProcsTotal);
  I64(w, "procsRunning", r.ProcsRunning);
  I64(w, "procsBlocked", r.ProcsBlocked);
  I64(w, "ctxt", r.Ctxt);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const InterfaceAddr& r) {
  w.BeginObject();
  Str(w, "addr", r.Addr);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const InterfaceRecord& r) {
  w.BeginObject();
  // flags and addrs are each null when absent, so an interface whose lists were never filled reads
  // differently from one with empty lists.
  I64(w, "index", r.Index);
  I64(w, "mtu", r.MTU);
  Str(w, "name", r.Name);
  Str(w, "hardwareaddr", r.HardwareAddr);
  List(w, "flags", r.Flags);
  List(w, "addrs", r.Addrs);
  w.EndObject();
}

void AppendJson(JsonWriter& w, const NetIORecord& r) {
  w.BeginObject();
  Str(w, "name", r.Name);
  U64(w, "bytesSent", r.BytesSent);
  U64(w, "bytesRecv", r.BytesRecv);
  U64(w, "packetsSent", r.PacketsSent);
  U64(w, "packetsRecv", r.PacketsRecv);
  U64(w, "errin", r.Errin);
  U64(w, "errout", r.Errout);
  U64(w, "dropin", r.Dropin);
  U64(w, "dropout", r.Dropout);
  U64(w, "fifoin", r.Fifoin);
  U64(w, "fifoout", r.Fifoout);
  w.EndObject();
}

// Members come in this order: the partition and disk-usage lists; the host, virtual-memory and
// swap objects; the CPU info and times lists; the two load objects; then the interface and
// I/O-counter lists. The single records are always written as objects, and only the list members
// can be null.
void AppendJson(JsonWriter& w, const NodeInfo& n) {
  w.BeginObject();
  List(w, "partitions", n.DiskPartitions);
  List(w, "diskUsage", n.DiskUsages);
  // The record overloads write no key of their own, so the key is written first.
  w.Key("hostInfo");
  AppendJson(w, n.HostInfo);
  w.Key("virtualMemory");
  AppendJson(w, n.VirtualMemory);
  w.Key("swapMemory");
  AppendJson(w, n.SwapMemory);
  List(w, "cpuInfo", n.CPU);
  List(w, "cpuTimes", n.CPUTimes);
  w.Key("loadAvg");
  AppendJson(w, n.LoadAvg);
  w.Key("loadMisc");
  AppendJson(w, n.LoadMisc);
  List(w, "interfaces", n.NetInterfaces);
  List(w, "netIO", n.NetIOCounters);
  w.EndObject();
}

}  // namespace monitor::types
