#include "monitor/common/process_info.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

#include "monitor/common/host_testing.h"

namespace monitor::common {
namespace {

using testing::ScopedRoots;
using testing::TempTree;

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A /proc/<pid>/stat line with the given name and times (fields 14, 15 and 22).
std::string StatLine(const std::string& pid, const std::string& comm, uint64_t utime,
                     uint64_t stime, uint64_t starttime) {
  return pid + " (" + comm + ") S 0 1 1 0 -1 4194560 100 0 0 0 " + std::to_string(utime) + " " +
         std::to_string(stime) + " 0 0 20 0 4 0 " + std::to_string(starttime) +
         " 1000000 25 18446744073709551615\n";
}

// Pid 1 always exists, so a fixture tree for pid 1 describes a running process.
TempTree::Files NodeTree(uint64_t boot, const std::string& stat, const std::string& status,
                         const std::string& cmdline) {
  return {{"proc/stat", "cpu 1 1 1 1\nbtime " + std::to_string(boot) + "\n"},
          {"proc/meminfo", "MemTotal: 1000 kB\nMemFree: 10 kB\n"},
          {"proc/1/stat", stat},
          {"proc/1/status", status},
          {"proc/1/statm", "100 25 5 1 0 20 0\n"},
          {"proc/1/cmdline", cmdline}};
}

TEST(GetProcessInfo, SampleOfARunningProcess) {
  // Started 200 seconds ago (800 s after a boot 1000 s ago), 30 + 20 seconds of processor time.
  const int64_t now = NowSeconds();
  TempTree tree(NodeTree(now - 1000, StatLine("1", "corvane", 3000, 2000, 80000),
                         "Name:\tcorvane\nState:\tS\nThreads:\t7\n", "corvane\0-f\0"));
  ScopedRoots roots(tree.root());
  const types::Process p = GetProcessInfo(1);
  EXPECT_EQ(p.Name, "corvane");
  EXPECT_EQ(p.IsRunning, 1);
  EXPECT_EQ(p.Pid, 1);
  EXPECT_EQ(p.NumThreads, 7);
  EXPECT_EQ(p.CreateTime, (now - 200) * 1000);
  // Whole-life average: 50 s over 200 s (the test's own run time shifts it a little).
  EXPECT_NEAR(p.CPUPercent, 25, 0.2);
  if (::sysconf(_SC_PAGESIZE) == 4096) {
    EXPECT_FLOAT_EQ(p.MemoryPercent, 10);  // 25 pages of 4 KiB out of 1000 kB
  }
}

TEST(GetProcessInfo, CreateTimeIsAWholeSecond) {
  const int64_t now = NowSeconds();
  // 80099 ticks at 100 per second: 800 whole seconds after boot.
  TempTree tree(NodeTree(now - 1000, StatLine("1", "n", 0, 0, 80099), "Name:\tn\n", ""));
  ScopedRoots roots(tree.root());
  const types::Process p = GetProcessInfo(1);
  EXPECT_EQ(p.CreateTime, (now - 200) * 1000);
  EXPECT_EQ(p.CPUPercent, 0);
}

TEST(GetProcessInfo, StartTimeBeyondSignedMillisecondsCannotBeRead) {
  // The start time is (btime + ticks / 100) x 1000 milliseconds; one that does not fit in 64
  // signed bits reads as a start time that cannot be read: not running, no start time and no
  // processor percentage, while the other members are still sampled.
  constexpr uint64_t kMaxSeconds = INT64_MAX / 1000;
  const uint64_t boot = static_cast<uint64_t>(NowSeconds() - 1000);
  struct Case {
    const char* what;
    uint64_t btime;
    uint64_t starttime;
    bool fits;
  };
  const Case kCases[] = {
      {"milliseconds overflow", boot, 922337203685477580, false},
      {"start ticks 2^64-1", boot, UINT64_MAX, false},
      {"btime 2^64-1", UINT64_MAX, 100000, false},
      {"seconds overflow", UINT64_MAX - 500, 100000, false},
      {"one second past the last that fits", kMaxSeconds - 999, 100000, false},
      {"the last that fits", kMaxSeconds - 1000, 100099, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempTree tree(NodeTree(c.btime, StatLine("1", "n", 3000, 2000, c.starttime),
                           "Name:\tn\nThreads:\t7\n", ""));
    ScopedRoots roots(tree.root());
    const types::Process p = GetProcessInfo(1);
    EXPECT_EQ(p.Name, "n");
    EXPECT_EQ(p.NumThreads, 7);
    EXPECT_EQ(p.IsRunning, c.fits ? 1 : 0);
    EXPECT_EQ(p.CreateTime, c.fits ? static_cast<int64_t>(kMaxSeconds) * 1000 : 0);
    EXPECT_EQ(p.CPUPercent, 0);  // a start in the future has no lifetime yet
  }
}

TEST(GetProcessInfo, Names) {
  struct Case {
    const char* what;
    std::string comm;  // as in stat
    std::string status_name;
    std::string cmdline;
    const char* want;
  };
  const Case kCases[] = {
      {"short name kept", "corvane-node", "corvane-node",
       std::string("/usr/bin/corvane-node-x\0", 24), "corvane-node"},
      {"15 characters: base name of argv[0] that starts with it", "corvane-chain-n",
       "corvane-chain-n", std::string("/opt/bin/corvane-chain-node\0--conf\0a\0", 37),
       "corvane-chain-node"},
      {"15 characters: whole argv[0] when the base name differs", "corvane-chain-n",
       "corvane-chain-n", std::string("/opt/bin/launcher\0corvane-chain-node\0", 37),
       "/opt/bin/launcher"},
      {"15 characters, empty cmdline: short name", "corvane-chain-n", "corvane-chain-n", "",
       "corvane-chain-n"},
      {"blanks and parentheses in the name", "my (odd)) node", " \tmy (odd)) node \t",
       std::string("node\0", 5), "my (odd)) node"},
  };
  const int64_t now = NowSeconds();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempTree tree(NodeTree(now - 1000, StatLine("1", c.comm, 3000, 2000, 80000),
                           "Name:" + c.status_name + "\nThreads:\t3\n", c.cmdline));
    ScopedRoots roots(tree.root());
    const types::Process p = GetProcessInfo(1);
    EXPECT_EQ(p.Name, c.want);
    // A name with ")" must not shift the stat fields.
    EXPECT_EQ(p.IsRunning, 1);
    EXPECT_EQ(p.NumThreads, 3);
    EXPECT_EQ(p.CreateTime, (now - 200) * 1000);
  }
}

TEST(GetProcessInfo, EndedProcessGivesAnEmptySample) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const types::Process p = GetProcessInfo(child);
  EXPECT_EQ(p.Pid, child);
  EXPECT_EQ(p.IsRunning, 0);
  EXPECT_EQ(p.Name, "");
  EXPECT_EQ(p.CreateTime, 0);
  EXPECT_EQ(p.CPUPercent, 0);
  EXPECT_EQ(p.MemoryPercent, 0);
  EXPECT_EQ(p.NumThreads, 0);
}

TEST(GetProcessInfo, OwnProcessIsRunning) {
  const types::Process p = GetProcessInfo(static_cast<int32_t>(::getpid()));
  EXPECT_EQ(p.IsRunning, 1);
  EXPECT_GT(p.NumThreads, 0);
  EXPECT_GT(p.CreateTime, 0);
  EXPECT_EQ(p.CreateTime % 1000, 0);
  EXPECT_GT(p.MemoryPercent, 0);
}

// Under a moved /proc the process table is that tree's (a host's, seen from a container): a
// process exists there when its directory does, whatever this process's own table holds.
TEST(GetProcessInfo, UnderAMovedRootTheTreeTellsWhetherTheProcessExists) {
  constexpr int32_t kOnlyInTree = 2000000000;  // above any pid limit: not in this table
  const int32_t own = static_cast<int32_t>(::getpid());
  const std::string tree_pid = std::to_string(kOnlyInTree);
  const int64_t now = NowSeconds();
  TempTree tree({{"proc/stat", "btime " + std::to_string(now - 1000) + "\n"},
                 {"proc/" + tree_pid + "/stat", StatLine(tree_pid, "corvane", 0, 0, 80000)},
                 {"proc/" + tree_pid + "/status", "Name:\tcorvane\nThreads:\t4\n"},
                 {"proc/" + tree_pid + "/statm", "100 25 5 1 0 20 0\n"}});
  ScopedRoots roots(tree.root());
  struct Case {
    const char* what;
    int32_t pid;
    int running;
    const char* name;
    int64_t create_time;
  };
  const Case kCases[] = {
      {"in the tree only", kOnlyInTree, 1, "corvane", (now - 200) * 1000},
      {"in this process's table only", own, 0, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const types::Process p = GetProcessInfo(c.pid);
    EXPECT_EQ(p.Pid, c.pid);
    EXPECT_EQ(p.IsRunning, c.running);
    EXPECT_EQ(p.Name, c.name);
    EXPECT_EQ(p.CreateTime, c.create_time);
  }
}

TEST(GetProcessInfo, PidsThatNameProcessGroupsAreNotRunning) {
  // kill(0, 0) and kill(-1, 0) would succeed (they address process groups); the sample must
  // not treat them as one running process even when the tree holds entries for them.
  const int64_t now = NowSeconds();
  TempTree tree({{"proc/stat", "btime " + std::to_string(now - 1000) + "\n"},
                 {"proc/0/stat", StatLine("0", "grp", 1, 1, 100)},
                 {"proc/0/status", "Name:\tgrp\n"},
                 {"proc/-1/stat", StatLine("-1", "all", 1, 1, 100)},
                 {"proc/-1/status", "Name:\tall\n"}});
  ScopedRoots roots(tree.root());
  for (int32_t pid : {0, -1, -2}) {
    SCOPED_TRACE(pid);
    const types::Process p = GetProcessInfo(pid);
    EXPECT_EQ(p.Pid, pid);
    EXPECT_EQ(p.IsRunning, 0);
    EXPECT_EQ(p.Name, "");
    EXPECT_EQ(p.CreateTime, 0);
  }
}

TEST(GetProcessInfo, GarbageFilesGiveZeros) {
  const TempTree::Files kTrees[] = {
      {{"proc/1/stat", "garbage"}, {"proc/1/status", "Threads: many\n"}, {"proc/1/statm", "x"}},
      {{"proc/1/stat", "1 (short) S 0 1\n"}, {"proc/1/status", "Name\n"}, {"proc/1/statm", ""}},
      {{"proc/1/stat", StatLine("1", "n", 1, 1, 100).replace(0, 1, "1 (x) nan")},
       {"proc/meminfo", "MemTotal: 0 kB\n"},
       {"proc/1/statm", "1 99999999999999999999\n"}},
      {},
  };
  for (const TempTree::Files& files : kTrees) {
    TempTree tree(files);
    ScopedRoots roots(tree.root());
    const types::Process p = GetProcessInfo(1);
    EXPECT_EQ(p.Pid, 1);
    EXPECT_EQ(p.NumThreads, 0);
    EXPECT_EQ(p.MemoryPercent, 0);
    EXPECT_TRUE(std::isfinite(p.CPUPercent));
  }
}

}  // namespace
}  // namespace monitor::common
