/*
 * Checks the JSON text that the node_info.h AppendJson overloads produce, comparing whole strings
 * so that key names, member order and number formatting are all pinned. The zero-valued snapshot
 * shows that an absent list is written null while embedded records are always full objects. A
 * second test shows that an engaged but empty optional becomes []. The member-record table covers
 * each list record with filled, empty and nullopt lists.
 */
#include "monitor/types/node_info.h"

#include <gtest/gtest.h>

namespace monitor::types {
namespace {

// Serializes any record that has an AppendJson overload into a fresh writer and returns the
// finished text from Take.
template <class T>
std::string ToJson(const T& r) {
  ::common::JsonWriter w;
  AppendJson(w, r);
  return w.Take();
}

// Expected forms of default-constructed embedded records, spliced into the full snapshot below;
// note the all-lower-case keys such as "hostid" and "hugepagesize".
constexpr char kZeroHost[] =
    R"({"hostname":"","uptime":0,"bootTime":0,"procs":0,"os":"","platform":"",)"
    R"("platformFamily":"","platformVersion":"","kernelVersion":"","kernelArch":"",)"
    R"("virtualizationSystem":"","virtualizationRole":"","hostid":""})";
constexpr char kZeroMemory[] =
    R"({"total":0,"available":0,"used":0,"usedPercent":0,"free":0,"active":0,"inactive":0,)"
    R"("wired":0,"laundry":0,"buffers":0,"cached":0,"writeback":0,"dirty":0,"writebacktmp":0,)"
    R"("shared":0,"slab":0,"sreclaimable":0,"sunreclaim":0,"pagetables":0,"swapcached":0,)"
    R"("commitlimit":0,"committedas":0,"hightotal":0,"highfree":0,"lowtotal":0,"lowfree":0,)"
    R"("swaptotal":0,"swapfree":0,"mapped":0,"vmalloctotal":0,"vmallocused":0,)"
    R"("vmallocchunk":0,"hugepagestotal":0,"hugepagesfree":0,"hugepagesize":0})";
constexpr char kZeroSwap[] =
    R"({"total":0,"used":0,"free":0,"usedPercent":0,"sin":0,"sout":0,"pgin":0,"pgout":0,)"
    R"("pgfault":0})";

TEST(NodeInfoJson, EmptySnapshotWritesNullListsAndZeroObjects) {
  // Keys are not the member names: DiskPartitions is written "partitions", CPU "cpuInfo",
  // NetInterfaces "interfaces" and NetIOCounters "netIO".
  const std::string want = std::string(R"({"partitions":null,"diskUsage":null,"hostInfo":)") +
                           kZeroHost + R"(,"virtualMemory":)" + kZeroMemory + R"(,"swapMemory":)" +
                           kZeroSwap +
                           R"(,"cpuInfo":null,"cpuTimes":null,"loadAvg":{"load1":0,"load5":0,)"
                           R"("load15":0},"loadMisc":{"procsTotal":0,"procsRunning":0,)"
                           R"("procsBlocked":0,"ctxt":0},"interfaces":null,"netIO":null})";
  EXPECT_EQ(ToJson(NodeInfo{}), want);
}

TEST(NodeInfoJson, EmptyListsAreWrittenAsEmptyArrays) {
  NodeInfo n;
  // emplace engages each optional with an empty vector, which must come out as [], while its
  // neighbours, left nullopt, stay null.
  n.DiskUsages.emplace();
  n.CPUTimes.emplace();
  n.NetInterfaces.emplace();
  const std::string json = ToJson(n);
  EXPECT_NE(json.find(R"("partitions":null,"diskUsage":[],)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("cpuInfo":null,"cpuTimes":[],)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("interfaces":[],"netIO":null})"), std::string::npos) << json;
}

TEST(NodeInfoJson, MemberRecords) {
  InterfaceRecord eth{2,
                      1500,
                      "eth0",
                      "52:54:00:12:34:56",
                      std::vector<std::string>{"up", "broadcast", "multicast"},
                      std::vector<InterfaceAddr>{{"192.0.2.7/24"}, {"fe80::1/64"}}};
  // bare has null flags and an empty address list, and unreadable has the opposite, so both
  // branches of each optional list are exercised.
  InterfaceRecord bare{3, 0, "tun0", "", std::nullopt, std::vector<InterfaceAddr>{}};
  InterfaceRecord unreadable{4, 1280, "x", "", std::vector<std::string>{"up"}, std::nullopt};
  CpuRecord cpu{0,      "GenuineIntel", "6",  "85",         4,    "0", "1", 1,
                "Xeon", 2500.5,         8192, std::nullopt, "0x1"};
  // The space in the path and the slash in the file-system type are written unescaped; doubles
  // with no fraction, such as 75 and 40, lose their decimal point.
  DiskUsageRecord usage{"/data x", "ext2/ext3", 1000, 250, 750, 75, 10, 4, 6, 40};
  // 0.01 must come back as 0.01 and 2 as 2, so doubles are written in their shortest form rather
  // than with a fixed precision.
  CpuTimesRecord times{"cpu0", 1.5, 2, 3, 0.01, 0, 0, 0, 0, 0, 0};
  NetIORecord io{"ens3", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  PartitionRecord part{"/dev/sda1", "/", "ext4", "rw,relatime"};

  struct Case {
    std::string got;
    const char* want;
  };
  const Case kCases[] = {
      {ToJson(eth), R"({"index":2,"mtu":1500,"name":"eth0","hardwareaddr":"52:54:00:12:34:56",)"
                    R"("flags":["up","broadcast","multicast"],"addrs":[{"addr":"192.0.2.7/24"},)"
                    R"({"addr":"fe80::1/64"}]})"},
      {ToJson(bare), R"({"index":3,"mtu":0,"name":"tun0","hardwareaddr":"","flags":null,)"
                     R"("addrs":[]})"},
      {ToJson(unreadable), R"({"index":4,"mtu":1280,"name":"x","hardwareaddr":"",)"
                           R"("flags":["up"],"addrs":null})"},
      {ToJson(cpu), R"({"cpu":0,"vendorId":"GenuineIntel","family":"6","model":"85",)"
                    R"("stepping":4,"physicalId":"0","coreId":"1","cores":1,"modelName":"Xeon",)"
                    R"("mhz":2500.5,"cacheSize":8192,"flags":null,"microcode":"0x1"})"},
      {ToJson(usage), R"({"path":"/data x","fstype":"ext2/ext3","total":1000,"free":250,)"
                      R"("used":750,"usedPercent":75,"inodesTotal":10,"inodesUsed":4,)"
                      R"("inodesFree":6,"inodesUsedPercent":40})"},
      {ToJson(times), R"({"cpu":"cpu0","user":1.5,"system":2,"idle":3,"nice":0.01,)"
                      R"("iowait":0,"irq":0,"softirq":0,"steal":0,"guest":0,"guestNice":0})"},
      {ToJson(io), R"({"name":"ens3","bytesSent":1,"bytesRecv":2,"packetsSent":3,)"
                   R"("packetsRecv":4,"errin":5,"errout":6,"dropin":7,"dropout":8,"fifoin":9,)"
                   R"("fifoout":10})"},
      {ToJson(part),
       R"({"device":"/dev/sda1","mountpoint":"/","fstype":"ext4","opts":"rw,relatime"})"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.got, c.want);
  }
  // The full unsigned 64-bit range survives.
  EXPECT_EQ(ToJson(MemoryRecord{.Total = 18446744073709551615u}).substr(0, 30),
            R"({"total":18446744073709551615,)");
}

}  // namespace
}  // namespace monitor::types
