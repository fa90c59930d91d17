/*
 * Tests the processor, processor-time and load readers against fixture trees that ScopedRoots
 * points them at, and against small trees that TempTree writes. Besides the parsed values, the
 * tests check how GetNodeInfo reports each reader's failure: a null processor list, an empty
 * processor-time list, or zeroed load figures.
 */
#include <gtest/gtest.h>

#include "monitor/common/host_metrics.h"
#include "monitor/common/host_testing.h"
#include "monitor/common/node_info.h"

namespace monitor::common {
namespace {

using testing::ScopedRoots;
using testing::TempTree;
using testing::TestData;

TEST(ReadCpuInfo, X86WithSysfs) {
  ScopedRoots roots(TestData("cpu-x86"));
  const auto cpus = ReadCpuInfo();
  ASSERT_TRUE(cpus.has_value());
  ASSERT_EQ(cpus->size(), 2u);
  const types::CpuRecord& c0 = (*cpus)[0];
  EXPECT_EQ(c0.CPU, 0);
  EXPECT_EQ(c0.VendorID, "GenuineIntel");
  EXPECT_EQ(c0.Family, "6");
  EXPECT_EQ(c0.Model, "85");
  EXPECT_EQ(c0.ModelName, "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz");
  EXPECT_EQ(c0.Stepping, 4);
  EXPECT_EQ(c0.Microcode, "0x2006906");
  EXPECT_EQ(c0.CacheSize, 28160);
  EXPECT_EQ(c0.PhysicalID, "0");
  EXPECT_EQ(c0.CoreID, "3");
  EXPECT_EQ(c0.Cores, 1);
  // The sysfs maximum frequency replaces whatever "cpu MHz" gave.
  EXPECT_DOUBLE_EQ(c0.Mhz, 3700);  // cpuinfo_max_freq 3700000 kHz
  ASSERT_TRUE(c0.Flags.has_value());
  EXPECT_EQ(*c0.Flags, (std::vector<std::string>{"fpu", "vme", "de"}));

  const types::CpuRecord& c1 = (*cpus)[1];
  EXPECT_EQ(c1.CPU, 1);
  EXPECT_EQ(c1.PhysicalID, "1");
  EXPECT_EQ(c1.CoreID, "7");       // from topology/core_id
  EXPECT_DOUBLE_EQ(c1.Mhz, 3400);  // 3400000000 / 1000 exceeds 9999: divided once more
}

TEST(ReadCpuInfo, PowerAndArmEntries) {
  {
    ScopedRoots roots(TestData("cpu-power"));
    const auto cpus = ReadCpuInfo();
    ASSERT_TRUE(cpus.has_value());
    ASSERT_EQ(cpus->size(), 3u);
    struct Want {
      int32_t cpu;
      const char* model;
      const char* family;
      const char* vendor;
      int32_t stepping;
      double mhz;
    };
    // Entries come in file order with the index each one declares, which need not be consecutive.
    const Want kWant[] = {{0, "POWER8E", "POWER", "IBM", 2, 3425},
                          {8, "POWER7+", "POWER", "IBM", 3, 2900},
                          {16, "", "", "", 2, 2166}};  // POWER9 is not given a model
    for (size_t i = 0; i < std::size(kWant); ++i) {
      SCOPED_TRACE(i);
      const types::CpuRecord& c = (*cpus)[i];
      EXPECT_EQ(c.CPU, kWant[i].cpu);
      EXPECT_EQ(c.Model, kWant[i].model);
      EXPECT_EQ(c.Family, kWant[i].family);
      EXPECT_EQ(c.VendorID, kWant[i].vendor);
      EXPECT_EQ(c.Stepping, kWant[i].stepping);
      EXPECT_DOUBLE_EQ(c.Mhz, kWant[i].mhz);
    }
    EXPECT_EQ((*cpus)[0].ModelName, "POWER8E (raw), altivec supported");
  }
  {
    ScopedRoots roots(TestData("cpu-arm"));
    const auto cpus = ReadCpuInfo();
    ASSERT_TRUE(cpus.has_value());
    ASSERT_EQ(cpus->size(), 2u);
    // An entry without a "model name" or "cpu" line falls back to the last "Processor" value read
    // before it.
    EXPECT_EQ((*cpus)[0].ModelName, "ARMv7 Processor rev 4 (v7l)");
    EXPECT_EQ((*cpus)[1].ModelName, "Cortex-A7");
  }
}

TEST(ReadCpuInfo, MalformedNumberMakesTheListNull) {
  // Each text makes ReadCpuInfo fail: a non-numeric index, "fast", "nan", "big KB", a stepping
  // outside int32 and a non-numeric revision.
  const char* kBad[] = {
      "processor : zero\n",
      "processor : 0\ncpu MHz : fast\n",
      "processor : 0\ncpu MHz : nan\n",
      "processor : 0\ncache size : big KB\n",
      "processor : 0\nstepping : 99999999999\n",
      "processor : 0\nrevision : x.1\n",
  };
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    TempTree tree({{"proc/cpuinfo", text}});
    ScopedRoots roots(tree.root());
    EXPECT_FALSE(ReadCpuInfo().has_value());
    // The snapshot carries the failure as a null processor list, not an empty one.
    EXPECT_FALSE(GetNodeInfo().CPU.has_value());
  }
}

// This is the fixture whose flags ReadCpuInfo returns above, so the missing flags here come from
// GetNodeInfo dropping them.
TEST(GetNodeInfo, ProcessorFlagsAreCleared) {
  ScopedRoots roots(TestData("cpu-x86"));
  const types::NodeInfo n = GetNodeInfo();
  ASSERT_TRUE(n.CPU.has_value());
  ASSERT_EQ(n.CPU->size(), 2u);
  for (const types::CpuRecord& c : *n.CPU) EXPECT_FALSE(c.Flags.has_value());
}

TEST(ReadCpuTimes, PerProcessorLines) {
  ScopedRoots roots(TestData("stats"));
  const auto times = ReadCpuTimes();
  ASSERT_TRUE(times.has_value());
  // Expected times use the same tick rate as the reader, so the test holds for any rate the host
  // has.
  const double tick = static_cast<double>(ClockTicksPerSecond());
  // cpu2 is too short and cpu3 holds a bad number: both skipped; the total line is not listed.
  ASSERT_EQ(times->size(), 3u);
  const types::CpuTimesRecord& c0 = (*times)[0];
  EXPECT_EQ(c0.CPU, "cpu0");
  EXPECT_DOUBLE_EQ(c0.User, 100 / tick);
  EXPECT_DOUBLE_EQ(c0.Nice, 0);
  EXPECT_DOUBLE_EQ(c0.System, 50 / tick);
  EXPECT_DOUBLE_EQ(c0.Idle, 1000 / tick);
  EXPECT_DOUBLE_EQ(c0.Iowait, 5 / tick);
  EXPECT_DOUBLE_EQ(c0.Softirq, 1 / tick);
  EXPECT_DOUBLE_EQ(c0.Steal, 7 / tick);
  const types::CpuTimesRecord& c1 = (*times)[1];
  EXPECT_EQ(c1.CPU, "cpu1");
  EXPECT_DOUBLE_EQ(c1.Nice, 10 / tick);
  EXPECT_DOUBLE_EQ(c1.Irq, 1 / tick);
  EXPECT_DOUBLE_EQ(c1.Steal, 0);  // absent columns
  EXPECT_DOUBLE_EQ(c1.GuestNice, 0);
  const types::CpuTimesRecord& c4 = (*times)[2];
  EXPECT_EQ(c4.CPU, "cpu4");
  EXPECT_DOUBLE_EQ(c4.Guest, 2 / tick);
  EXPECT_DOUBLE_EQ(c4.GuestNice, 3 / tick);
}

TEST(ReadCpuTimes, UnreadableStatGivesAnEmptyListInTheSnapshot) {
  ScopedRoots roots(TestData("does-not-exist"));
  // ReadCpuTimes gives null here, yet the snapshot reports an empty, non-null list, unlike the
  // processor list.
  EXPECT_FALSE(ReadCpuTimes().has_value());
  const types::NodeInfo n = GetNodeInfo();
  ASSERT_TRUE(n.CPUTimes.has_value());
  EXPECT_TRUE(n.CPUTimes->empty());
}

TEST(ReadLoad, AveragesAndCounts) {
  ScopedRoots roots(TestData("stats"));
  const auto load = ReadLoadAvg();
  ASSERT_TRUE(load.has_value());
  EXPECT_DOUBLE_EQ(load->Load1, 0.52);
  EXPECT_DOUBLE_EQ(load->Load5, 0.58);
  EXPECT_DOUBLE_EQ(load->Load15, 0.59);
  const auto misc = ReadLoadMisc();
  ASSERT_TRUE(misc.has_value());
  EXPECT_EQ(misc->ProcsTotal, 245);
  EXPECT_EQ(misc->ProcsRunning, 3);
  EXPECT_EQ(misc->ProcsBlocked, 1);
  EXPECT_EQ(misc->Ctxt, 987654);
}

TEST(ReadLoad, BadInputGivesZeros) {
  // Empty text, two averages only, "nan" with "1/y", a fourth field without a slash, and a
  // non-numeric total. Every case fails ReadLoadMisc, but "1 1 1 12 3" still has valid averages.
  const char* kBad[] = {"", "0.5 0.5\n", "nan 1 1 1/y 3\n", "1 1 1 12 3\n", "1 1 1 1/x 3\n"};
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    // The stat text itself is valid, so every failure comes from loadavg.
    TempTree tree({{"proc/loadavg", text}, {"proc/stat", "procs_running 1\n"}});
    ScopedRoots roots(tree.root());
    const types::NodeInfo n = GetNodeInfo();
    // Averages are checked only when ReadLoadAvg fails, since valid ones are reported.
    if (!ReadLoadAvg()) {
      EXPECT_EQ(n.LoadAvg.Load1, 0);
      EXPECT_EQ(n.LoadAvg.Load15, 0);
    }
    EXPECT_FALSE(ReadLoadMisc().has_value());
    // A failed ReadLoadMisc zeroes every count, even ProcsRunning, which stat alone would have
    // supplied.
    EXPECT_EQ(n.LoadMisc.ProcsTotal, 0);
    EXPECT_EQ(n.LoadMisc.ProcsRunning, 0);
  }
}

}  // namespace
}  // namespace monitor::common
