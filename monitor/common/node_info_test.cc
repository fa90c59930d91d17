/*
 * Runs GetNodeInfo against fixture roots whose host files are garbage, empty or missing. It checks
 * which members stay unset in each case and that the rest come out empty or zero. It also checks
 * that the snapshot's JSON holds no nan or inf value.
 */
#include "monitor/common/node_info.h"

#include <gtest/gtest.h>

#include "framework/common/json_writer.h"
#include "monitor/common/host_metrics_internal.h"
#include "monitor/common/host_testing.h"

namespace monitor::common {
namespace {

using testing::ScopedRoots;
using testing::TempTree;

bool AllZero(const types::MemoryRecord& m) {
  return m.Total == 0 && m.Available == 0 && m.Used == 0 && m.UsedPercent == 0 && m.Free == 0 &&
         m.Cached == 0 && m.HugePageSize == 0;
}

TEST(GetNodeInfo, BadInputStillGivesACompleteSnapshot) {
  // The release text is stubbed to absent so the result does not depend on the machine's own file;
  // the stub is removed at the end.
  host::SetLsbReleaseForTest([] { return std::optional<std::string>(); });
  struct Case {
    const char* what;
    TempTree::Files files;
    // Each flag is whether that member is expected to be unset.
    bool partitions_null, usage_null, cpu_null, netio_null;
  };
  const Case kCases[] = {
      {"garbage",
       {{"proc/self/mountinfo", "x - y\n"},
        {"proc/meminfo", "MemTotal: nan kB\nMemFree 5\n"},
        {"proc/zoneinfo", "low low low\n"},
        {"proc/vmstat", "pgfault 99999999999999999999999\n"},
        {"proc/cpuinfo", "processor : 0\ncpu MHz : inf\n"},
        {"proc/stat", "cpu a b c\ncpu0 x y z 1 2 3 4\nbtime x\nctxt\n"},
        {"proc/loadavg", "garbage\n"},
        {"proc/net/dev", "one line only"},
        {"proc/uptime", "nan nan\n"},
        {"proc/self/cgroup", "0::/docker/x\n"},
        {"proc/1/stat", ")))))"},
        {"etc/machine-id", std::string(5000, 'z')},
        {"etc/os-release", "ID\nVERSION_ID=\"\n"},
        {"sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "1e400\n"}},
       true,
       true,
       true,
       false},
      {"empty files",
       {{"proc/self/mountinfo", ""},
        {"proc/meminfo", ""},
        {"proc/vmstat", ""},
        {"proc/cpuinfo", ""},
        {"proc/stat", ""},
        {"proc/loadavg", ""},
        {"proc/net/dev", ""},
        {"etc/lsb-release", ""}},
       true,
       false,
       false,
       false},
      {"missing files", {}, true, true, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own tree and roots, so no file or kept boot time carries over between
    // cases.
    TempTree tree(c.files);
    ScopedRoots roots(tree.root());
    const types::NodeInfo n = GetNodeInfo();
    EXPECT_EQ(!n.DiskPartitions.has_value(), c.partitions_null);
    EXPECT_EQ(!n.DiskUsages.has_value(), c.usage_null);
    EXPECT_EQ(!n.CPU.has_value(), c.cpu_null);
    EXPECT_EQ(!n.NetIOCounters.has_value(), c.netio_null);
    ASSERT_TRUE(n.CPUTimes.has_value());
    EXPECT_TRUE(n.CPUTimes->empty());
    EXPECT_TRUE(n.NetInterfaces.has_value());  // from the system, not the tree
    EXPECT_EQ(n.HostInfo.OS, "linux");
    EXPECT_EQ(n.LoadAvg.Load1, 0);
    EXPECT_EQ(n.LoadMisc.ProcsTotal, 0);
    // Only the empty-files case is exempt from the all-zero memory check.
    if (std::string_view(c.what) != "empty files") {
      EXPECT_TRUE(AllZero(n.VirtualMemory));
    }
    ::common::JsonWriter w;
    types::AppendJson(w, n);
    // A non-finite double written to JSON would show up as one of these words after a colon.
    for (const char* word : {":nan", ":inf", ":-nan", ":-inf"}) {
      EXPECT_EQ(w.str().find(word), std::string::npos);
    }
  }
  host::SetLsbReleaseForTest(nullptr);
}

}  // namespace
}  // namespace monitor::common
