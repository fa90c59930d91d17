/*
 * Tests ReadHostInfo by building a file tree with TempTree and pointing the host readers at it
 * through ScopedRoots for the life of each case. Every test first installs a FakeLsbRelease, so
 * platform detection reads the fake answer and never starts the real program. Cases are table
 * driven, with SCOPED_TRACE naming the failing case. The boot time is kept process-wide by
 * BootTime, so a test that changes btime must call ResetBootTimeForTest before it can see the new
 * value.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <chrono>

#include "monitor/common/host_metrics.h"
#include "monitor/common/host_metrics_internal.h"
#include "monitor/common/host_testing.h"

namespace monitor::common {
namespace {

using testing::ScopedRoots;
using testing::TempTree;

// Stands in for the lsb_release program for its lifetime.
class FakeLsbRelease {
 public:
  // The hook returns a copy of out on every call. Because LsbReleaseOutput checks the hook before
  // its kept answer, the program is not run and nothing is kept.
  explicit FakeLsbRelease(std::optional<std::string> out) {
    host::SetLsbReleaseForTest([out] { return out; });
  }
  // Clearing the hook hands LsbReleaseOutput back to its kept or freshly run answer, so each
  // case's fake ends with the case.
  ~FakeLsbRelease() { host::SetLsbReleaseForTest(nullptr); }
};

// Whole seconds, matching the truncation ReadHostInfo uses for uptime, so the bounds below compare
// like with like.
uint64_t NowSeconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

TEST(ReadHostInfo, HostID) {
  struct Case {
    const char* what;
    TempTree::Files files;
    const char* want;
  };
  const Case kCases[] = {
      {"product uuid, lower case",
       {{"sys/class/dmi/id/product_uuid", "4C4C4544-0042-3510\n"},
        {"etc/machine-id", "0123456789abcdef0123456789abcdef\n"}},
       "4c4c4544-0042-3510"},
      {"empty product uuid: machine id in groups",
       {{"sys/class/dmi/id/product_uuid", "\n"},
        {"etc/machine-id", "0123456789abcdef0123456789abcdef\n"}},
       "01234567-89ab-cdef-0123-456789abcdef"},
      {"machine id of the wrong length: boot id",
       {{"etc/machine-id", "0123\n"}, {"proc/sys/kernel/random/boot_id", "ABC-DEF\n"}},
       "abc-def"},
      {"nothing", {}, ""},
  };
  // Without a fake, any case that reaches the program would depend on the machine running the
  // test.
  FakeLsbRelease lsb(std::nullopt);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempTree tree(c.files);
    ScopedRoots roots(tree.root());
    // An empty product_uuid falls through to machine-id, which is split 8-4-4-4-12. A machine-id
    // that is not 32 characters falls through to boot_id, which is lowercased.
    EXPECT_EQ(ReadHostInfo().HostID, c.want);
  }
}

TEST(ReadHostInfo, Platform) {
  struct Case {
    const char* what;
    TempTree::Files files;
    std::optional<std::string> program;
    const char* platform;
    const char* family;
    const char* version;
  };
  // The ubuntu case has an lsb-release file naming it, so the program is not asked. The mint case
  // has none, so the program's "Linuxmint" is lowercased. In the os-release case the quotes are
  // dropped and opensuse-leap maps to the suse family.
  const Case kCases[] = {
      {"ubuntu names itself in lsb-release",
       {{"etc/lsb-release", "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=22.04\n"},
        {"etc/debian_version", "bookworm/sid\n"}},
       std::nullopt,
       "ubuntu",
       "debian",
       "22.04"},
      {"debian without lsb-release or program",
       {{"etc/debian_version", "12.5\n"}},
       std::nullopt,
       "debian",
       "debian",
       "12.5"},
      {"mint known only to the program",
       {{"etc/debian_version", "bookworm/sid\n"}},
       "Distributor ID:\tLinuxmint\nRelease:\t21.3\n",
       "linuxmint",
       "debian",
       "21.3"},
      {"centos",
       {{"etc/redhat-release", "CentOS Linux release 7.9.2009 (Core)\n"}},
       std::nullopt,
       "centos",
       "rhel",
       "7.9.2009"},
      {"os-release only",
       {{"etc/os-release", "NAME=\"openSUSE Leap\"\nID=\"opensuse-leap\"\nVERSION_ID=\"15.5\"\n"}},
       std::nullopt,
       "opensuse-leap",
       "suse",
       "15.5"},
      {"alpine", {{"etc/alpine-release", "3.19.1\n"}}, std::nullopt, "alpine", "alpine", "3.19.1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeLsbRelease lsb(c.program);
    TempTree tree(c.files);
    ScopedRoots roots(tree.root());
    const types::HostRecord h = ReadHostInfo();
    EXPECT_EQ(h.Platform, c.platform);
    EXPECT_EQ(h.PlatformFamily, c.family);
    EXPECT_EQ(h.PlatformVersion, c.version);
  }
}

TEST(ReadHostInfo, BootTimeUptimeAndProcs) {
  FakeLsbRelease lsb(std::nullopt);
  const uint64_t now = NowSeconds();
  // The tree's proc directory holds stat, 1, 42, self and 4a. Only 1 and 42 are all digits, so
  // Procs is 2.
  TempTree tree({{"proc/stat", "cpu 1 2 3 4\nbtime " + std::to_string(now - 1000) + "\n"},
                 {"proc/1/stat", "x"},
                 {"proc/42/status", "x"},
                 {"proc/self/status", "x"},
                 {"proc/4a/x", "x"}});
  ScopedRoots roots(tree.root());
  const types::HostRecord h = ReadHostInfo();
  EXPECT_EQ(h.BootTime, now - 1000);
  // ReadHostInfo reads the clock at or after now, so uptime is 1000 plus the few seconds the call
  // takes.
  EXPECT_GE(h.Uptime, 1000u);
  EXPECT_LE(h.Uptime, 1002u);
  EXPECT_EQ(h.Procs, 2u);
  EXPECT_EQ(h.OS, "linux");
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  EXPECT_EQ(h.KernelVersion, u.release);
  EXPECT_EQ(h.KernelArch, u.machine);

  // The boot time is kept: a changed btime is not seen until the kept value is dropped.
  tree.Write("proc/stat", "btime 5\n");
  EXPECT_EQ(BootTime(), now - 1000);
  host::ResetBootTimeForTest();
  EXPECT_EQ(BootTime(), 5u);
}

// The "docker" mark in the cgroup file makes BootTime come from now minus 500.75 seconds of
// uptime, ignoring btime 5.
TEST(ReadHostInfo, BootTimeInsideAContainerComesFromUptime) {
  FakeLsbRelease lsb(std::nullopt);
  TempTree tree({{"proc/stat", "btime 5\n"},
                 {"proc/uptime", "500.75 1000.00\n"},
                 {"proc/self/cgroup", "0::/docker/0123abcd\n"}});
  ScopedRoots roots(tree.root());
  const types::HostRecord h = ReadHostInfo();
  EXPECT_EQ(h.VirtualizationSystem, "docker");
  EXPECT_EQ(h.VirtualizationRole, "guest");
  const uint64_t now = NowSeconds();
  // Truncation and clock steps between the two reads give a window of 499 to 502 seconds.
  EXPECT_GE(h.BootTime + 502, now);
  EXPECT_LE(h.BootTime + 499, now);
}

// When the boot time is in the future, the guard skips the subtraction and Uptime keeps its
// default.
TEST(ReadHostInfo, UptimeNeverWrapsWhenTheBootTimeIsAhead) {
  FakeLsbRelease lsb(std::nullopt);
  TempTree tree({{"proc/stat", "btime " + std::to_string(NowSeconds() + 3600) + "\n"}});
  ScopedRoots roots(tree.root());
  EXPECT_EQ(ReadHostInfo().Uptime, 0u);
}

}  // namespace
}  // namespace monitor::common
