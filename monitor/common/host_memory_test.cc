/*
 * Checks ReadVirtualMemory and ReadSwapMemory against meminfo and vmstat text written into a
 * temporary tree that the readers are pointed at for each scope. The cases pin kB-to-byte scaling
 * and the derived Cached, Used and UsedPercent figures. They also pin the estimate of Available
 * when MemAvailable is absent, clamping instead of unsigned wrap, and that one bad or overflowing
 * number makes the whole record nullopt. Swap totals come from sysinfo of the live host, so only
 * their relation is checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "monitor/common/host_metrics.h"
#include "monitor/common/host_testing.h"

namespace monitor::common {
namespace {

using testing::ScopedRoots;
using testing::TempTree;

// meminfo values carry a kB suffix while the records hold bytes, so each expected figure is scaled
// by this.
constexpr uint64_t kKb = 1024;

// Holds keys the record reads and keys it skips; the HugePages counts have no unit suffix.
constexpr char kWithAvailable[] =
    "MemTotal:        1000 kB\n"
    "MemFree:          200 kB\n"
    "MemAvailable:     600 kB\n"
    "Buffers:           50 kB\n"
    "Cached:           300 kB\n"
    "SwapCached:         1 kB\n"
    "Active:           400 kB\n"
    "Inactive:         250 kB\n"
    "Active(file):     120 kB\n"
    "Inactive(file):    80 kB\n"
    "SwapTotal:       5000 kB\n"
    "Dirty:              3 kB\n"
    "Shmem:             10 kB\n"
    "Slab:             150 kB\n"
    "SReclaimable:     100 kB\n"
    "SUnreclaim:        50 kB\n"
    "Committed_AS:     700 kB\n"
    "VmallocTotal:   34359738367 kB\n"
    "HugePages_Total:    4\n"
    "HugePages_Free:     3\n"
    "Hugepagesize:    2048 kB\n";

TEST(ReadVirtualMemory, UnitsAndDerivedFigures) {
  TempTree tree({{"proc/meminfo", kWithAvailable}});
  ScopedRoots roots(tree.root());
  const auto m = ReadVirtualMemory();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->Total, 1000 * kKb);
  EXPECT_EQ(m->Free, 200 * kKb);
  EXPECT_EQ(m->Available, 600 * kKb);
  EXPECT_EQ(m->Buffers, 50 * kKb);
  EXPECT_EQ(m->Cached, 400 * kKb);  // Cached + SReclaimable
  // Subtracts the combined Cached of 400, not the raw 300, and 350 of 1000 gives the 35 percent
  // below.
  EXPECT_EQ(m->Used, 350 * kKb);    // 1000 - 200 - 50 - 400
  EXPECT_DOUBLE_EQ(m->UsedPercent, 35);
  EXPECT_EQ(m->Active, 400 * kKb);
  EXPECT_EQ(m->Inactive, 250 * kKb);
  EXPECT_EQ(m->Shared, 10 * kKb);
  EXPECT_EQ(m->SReclaimable, 100 * kKb);
  EXPECT_EQ(m->SUnreclaim, 50 * kKb);
  EXPECT_EQ(m->CommittedAS, 700 * kKb);
  EXPECT_EQ(m->SwapTotal, 5000 * kKb);
  EXPECT_EQ(m->VMallocTotal, 34359738367 * kKb);
  EXPECT_EQ(m->HugePagesTotal, 4u);  // page counts, not kB
  EXPECT_EQ(m->HugePagesFree, 3u);
  EXPECT_EQ(m->HugePageSize, 2048 * kKb);
  // Neither key appears in meminfo, so both stay zero.
  EXPECT_EQ(m->Wired, 0u);
  EXPECT_EQ(m->Laundry, 0u);
  EXPECT_EQ(ReadMemTotal(), 1000 * kKb);
}

TEST(ReadVirtualMemory, AvailableWithoutMemAvailable) {
  // The 25 pages are DMA low 10 plus Normal low 15, so the 100 kB figure holds only at 4096-byte
  // pages.
  if (::sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "expectations assume 4 KiB pages";
  constexpr char kBase[] =
      "MemTotal:        1000 kB\n"
      "MemFree:          200 kB\n"
      "Buffers:           50 kB\n"
      "Cached:           300 kB\n"
      "SReclaimable:     100 kB\n";
  constexpr char kFileLines[] =
      "Active(file):     120 kB\n"
      "Inactive(file):    80 kB\n";
  // 25 pages of low watermark = 100 kB.
  constexpr char kZones[] =
      "Node 0, zone      DMA\n  pages free     3977\n        min      5\n        low      10\n"
      "Node 0, zone   Normal\n  pages free     1000\n        low      15\n        high     20\n";
  struct Case {
    const char* what;
    std::string meminfo;
    const char* zoneinfo;  // nullptr: no zoneinfo file
    uint64_t want_kb;
  };
  // The fallback cases expect MemFree 200 plus Cached 300 plus SReclaimable 100, or 600 kB;
  // lacking either the zone file or the file-page lines is enough to take that path.
  const Case kCases[] = {
      // 200 - 100 + (200 - 100) + (100 - 50)
      {"zone estimate", std::string(kBase) + kFileLines, kZones, 250},
      // A low watermark above everything: clamped at 0.
      {"zone estimate below zero", std::string(kBase) + kFileLines,
       "Node 0, zone Normal\n        low      100000\n", 0},
      {"no zoneinfo: cached + free", std::string(kBase) + kFileLines, nullptr, 600},
      {"no file lines: cached + free", kBase, kZones, 600},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempTree tree({{"proc/meminfo", c.meminfo}});
    if (c.zoneinfo != nullptr) tree.Write("proc/zoneinfo", c.zoneinfo);
    ScopedRoots roots(tree.root());
    const auto m = ReadVirtualMemory();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Available, c.want_kb * kKb);
  }
}

TEST(ReadVirtualMemory, NoWrapAndNoDivisionByZero) {
  // MemTotal 100 is below MemFree 200 plus Cached 50, so Used must clamp at 0 instead of wrapping.
  TempTree tree({{"proc/meminfo", "MemTotal: 100 kB\nMemFree: 200 kB\nCached: 50 kB\n"}});
  ScopedRoots roots(tree.root());
  const auto m = ReadVirtualMemory();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->Used, 0u);
  EXPECT_EQ(m->UsedPercent, 0);

  // With no MemTotal line the read still succeeds, giving Total 0 and UsedPercent 0 rather than
  // dividing by zero.
  TempTree zero({{"proc/meminfo", "MemFree: 200 kB\n"}});
  ScopedRoots zero_roots(zero.root());
  const auto z = ReadVirtualMemory();
  ASSERT_TRUE(z.has_value());
  EXPECT_EQ(z->Total, 0u);
  EXPECT_EQ(z->UsedPercent, 0);
}

TEST(ReadVirtualMemory, BadInputFails) {
  // 18014398509481984 is 2^54, and 2^54 times 1024 is 2^64.
  const char* kBad[] = {
      "MemTotal: abc kB\n",
      "MemTotal: nan kB\n",
      "MemTotal: -5 kB\n",
      "MemTotal: 99999999999999999999 kB\n",
      "MemTotal: 18014398509481984 kB\n",  // does not fit once multiplied by 1024
      "MemFree:\n",
  };
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    TempTree tree({{"proc/meminfo", text}});
    ScopedRoots roots(tree.root());
    EXPECT_FALSE(ReadVirtualMemory().has_value());
  }
  // Lines without a separator and unknown keys with odd values are ignored.
  TempTree tree({{"proc/meminfo", "garbage line\nDirectMap4k: lots\nMemTotal: 8 kB\n"}});
  ScopedRoots roots(tree.root());
  // The garbage line and the DirectMap4k value do not spoil the read.
  const auto m = ReadVirtualMemory();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->Total, 8 * kKb);
}

TEST(ReadSwapMemory, VmstatPagesAreMultipliedBy4096) {
  TempTree tree({{"proc/vmstat",
                  "nr_free_pages 100\npgpgin 1\npgpgout 2\npswpin 3\npswpout 4\npgfault 5\n"
                  "pgmajfault 6\n"}});
  ScopedRoots roots(tree.root());
  const auto s = ReadSwapMemory();
  ASSERT_TRUE(s.has_value());
  // pgpgin 1 becomes 4096 bytes.
  EXPECT_EQ(s->PgIn, 4096u);
  EXPECT_EQ(s->PgOut, 2 * 4096u);
  EXPECT_EQ(s->Sin, 3 * 4096u);
  EXPECT_EQ(s->Sout, 4 * 4096u);
  EXPECT_EQ(s->PgFault, 5 * 4096u);
  // Total and free come from sysinfo, not from a file.
  EXPECT_EQ(s->Used, s->Total - s->Free);
  // Total and Free come from the live host, so UsedPercent is only pinned where it has no swap.
  if (s->Total == 0) {
    EXPECT_EQ(s->UsedPercent, 0);
  }

  // 4503599627370496 is 2^52, and times 4096 it reaches 2^64, so the overflow must fail the whole
  // record like the non-number does.
  for (const char* bad : {"pswpin x\n", "pgfault 4503599627370496\n"}) {
    SCOPED_TRACE(bad);
    TempTree t({{"proc/vmstat", bad}});
    ScopedRoots r(t.root());
    EXPECT_FALSE(ReadSwapMemory().has_value());
  }
}

}  // namespace
}  // namespace monitor::common
