#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "monitor/common/host_metrics.h"
#include "monitor/common/host_metrics_internal.h"
#include "monitor/common/host_testing.h"
#include "monitor/common/node_info.h"

namespace monitor::common {
namespace {

using testing::ScopedRoots;
using testing::TestData;

TEST(ReadPartitions, MountinfoRewritesAndEscapes) {
  ScopedRoots roots(TestData("mounts"));
  const auto parts = ReadPartitions();
  ASSERT_TRUE(parts.has_value());
  struct Want {
    const char* device;
    const char* mountpoint;
    const char* fstype;
    const char* opts;
  };
  const Want kWant[] = {
      // /dev/root: the block device that /sys/dev/block/8:1 links to.
      {"/dev/sda1", "/", "ext4", "rw,relatime"},
      {"udev", "/dev", "devtmpfs", "rw,nosuid"},
      // /dev/mapper/vg0-data links to ../dm-1; "\040" is a blank.
      {"/dev/dm-1", "/data disk", "xfs", "rw,noatime"},
      {"overlay", "/var/lib/docker/overlay2/x/merged", "overlay", "rw,relatime"},
      {"server:/export", "/mnt/nfs", "nfs4", "rw,relatime"},
      {"/dev/sda2", "/boot", "ext2", "rw,relatime"},
  };
  ASSERT_EQ(parts->size(), std::size(kWant));
  for (size_t i = 0; i < std::size(kWant); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*parts)[i].Device, kWant[i].device);
    EXPECT_EQ((*parts)[i].Mountpoint, kWant[i].mountpoint);
    EXPECT_EQ((*parts)[i].Fstype, kWant[i].fstype);
    EXPECT_EQ((*parts)[i].Opts, kWant[i].opts);
  }
}

TEST(ReadPartitions, FallsBackToMounts) {
  // mountinfo is missing; the mapper link comes from the other tree's /dev.
  ScopedRoots roots(TestData("mounts-fallback"));
  ::setenv("HOST_DEV", TestData("mounts/dev").c_str(), 1);
  const auto parts = ReadPartitions();
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].Device, "/dev/sda1");
  EXPECT_EQ((*parts)[0].Opts, "rw,relatime");
  EXPECT_EQ((*parts)[1].Device, "tmpfs");
  EXPECT_EQ((*parts)[2].Device, "/dev/dm-1");
  EXPECT_EQ((*parts)[2].Mountpoint, "/srv x\\y");
  EXPECT_EQ((*parts)[2].Fstype, "xfs");
}

TEST(ReadPartitions, UnreadableOrUnparsableTableFails) {
  for (const char* tree : {"mounts-bad", "does-not-exist"}) {
    SCOPED_TRACE(tree);
    ScopedRoots roots(TestData(tree));
    EXPECT_FALSE(ReadPartitions().has_value());
  }
}

// Answers statfs from a table instead of the system.
struct FakeFs {
  const char* path;
  int rc;
  struct statfs st;
};

struct statfs Fs(uint64_t type, long bsize, uint64_t blocks, uint64_t bfree, uint64_t bavail,
                 uint64_t files, uint64_t ffree) {
  struct statfs st {};
  st.f_type = static_cast<decltype(st.f_type)>(type);
  st.f_bsize = bsize;
  st.f_blocks = blocks;
  st.f_bfree = bfree;
  st.f_bavail = bavail;
  st.f_files = files;
  st.f_ffree = ffree;
  return st;
}

class StatfsHook {
 public:
  explicit StatfsHook(std::vector<FakeFs> table) : table_(std::move(table)) {
    host::SetStatfsForTest([this](const char* path, struct statfs* out) {
      for (const FakeFs& f : table_) {
        if (std::string_view(path) == f.path) {
          *out = f.st;
          return f.rc;
        }
      }
      return -1;
    });
  }
  ~StatfsHook() { host::SetStatfsForTest(nullptr); }

 private:
  std::vector<FakeFs> table_;
};

TEST(ReadDiskUsage, FiguresFromStatfs) {
  StatfsHook hook({
      {"/ext4", 0, Fs(0xEF53, 4096, 1000, 300, 250, 100, 40)},
      {"/odd", 0, Fs(0x58465342, 512, 10, 2, 1, 10, 20)},  // more free than total file nodes
      {"/empty", 0, Fs(0x01021994, 4096, 0, 0, 0, 0, 0)},
      {"/overfree", 0, Fs(0x794c7630, 4096, 10, 20, 20, 5, 5)},  // overlay: not in the table
      {"/fails", -1, {}},
  });
  const auto ext4 = ReadDiskUsage("/ext4");
  ASSERT_TRUE(ext4.has_value());
  EXPECT_EQ(ext4->Path, "/ext4");
  EXPECT_EQ(ext4->Fstype, "ext2/ext3");
  EXPECT_EQ(ext4->Total, 4096u * 1000);
  EXPECT_EQ(ext4->Free, 4096u * 250);
  EXPECT_EQ(ext4->Used, 4096u * 700);
  EXPECT_DOUBLE_EQ(ext4->UsedPercent, 100.0 * 700 / 950);
  EXPECT_EQ(ext4->InodesTotal, 100u);
  EXPECT_EQ(ext4->InodesUsed, 60u);
  EXPECT_EQ(ext4->InodesFree, 40u);
  EXPECT_DOUBLE_EQ(ext4->InodesUsedPercent, 60);

  const auto odd = ReadDiskUsage("/odd");
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->Fstype, "xfs");
  EXPECT_EQ(odd->Total, 5120u);
  EXPECT_EQ(odd->Free, 512u);
  EXPECT_EQ(odd->InodesTotal, 10u);
  EXPECT_EQ(odd->InodesFree, 20u);
  EXPECT_EQ(odd->Used, 0u);
  EXPECT_EQ(odd->UsedPercent, 0);
  EXPECT_EQ(odd->InodesUsed, 0u);
  EXPECT_EQ(odd->InodesUsedPercent, 0);

  const auto empty = ReadDiskUsage("/empty");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->Fstype, "tmpfs");
  EXPECT_EQ(empty->UsedPercent, 0);
  EXPECT_EQ(empty->InodesUsedPercent, 0);

  const auto overfree = ReadDiskUsage("/overfree");
  ASSERT_TRUE(overfree.has_value());
  EXPECT_EQ(overfree->Fstype, "");
  EXPECT_EQ(overfree->Used, 0u);  // more free than total blocks: clamped, not wrapped

  EXPECT_FALSE(ReadDiskUsage("/fails").has_value());
}

// A statfs that blocks on "/hung" until released, counting its calls.
class HungStatfs {
 public:
  HungStatfs() {
    host::SetStatfsTimeoutForTest(std::chrono::milliseconds(50));
    host::SetStatfsForTest([this](const char* path, struct statfs* out) {
      *out = Fs(0xEF53, 4096, 10, 5, 5, 10, 5);
      if (std::string_view(path) != "/hung") return 0;
      std::unique_lock<std::mutex> lock(mu_);
      ++calls_;
      cv_.wait(lock, [&] { return released_; });
      ++returned_;
      cv_.notify_all();
      return 0;
    });
  }
  ~HungStatfs() {
    Release();
    WaitReturned(calls());
    host::SetStatfsForTest(nullptr);
    host::SetStatfsTimeoutForTest(std::chrono::milliseconds(0));
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  void WaitReturned(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return returned_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int calls_ = 0;
  int returned_ = 0;
  bool released_ = false;
};

TEST(ReadDiskUsage, StuckStatfsTimesOutAndIsNotRetriedWhileStuck) {
  HungStatfs fs;
  using Clock = std::chrono::steady_clock;

  auto start = Clock::now();
  EXPECT_FALSE(ReadDiskUsage("/hung").has_value());
  const auto first = Clock::now() - start;
  EXPECT_GE(first, std::chrono::milliseconds(50));
  EXPECT_LT(first, std::chrono::seconds(2));

  // While the first call is stuck the mount is skipped at once, without another statfs.
  start = Clock::now();
  EXPECT_FALSE(ReadDiskUsage("/hung").has_value());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_EQ(fs.calls(), 1);

  // Other mounts still answer while a worker is stuck.
  EXPECT_TRUE(ReadDiskUsage("/ok").has_value());

  // Once the stuck call returns the mount is tried again.
  fs.Release();
  fs.WaitReturned(1);
  bool answered = false;
  for (int i = 0; i < 100 && !answered; ++i) {
    answered = ReadDiskUsage("/hung").has_value();
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(fs.calls(), 2);
}

// A statfs that answers at once, except on paths under "/held", which it holds until the end of
// the test. A worker that has finished a job is held too, once its caller has the result and
// before it looks for another job, until a later job has been queued: as a worker descheduled
// there would be. Paths name one job each. The time limit is long enough that no call here is
// given up on, however loaded the machine.
class HeldStatfs {
 public:
  HeldStatfs() {
    host::SetStatfsTimeoutForTest(std::chrono::minutes(10));
    host::SetStatfsForTest([this](const char* path, struct statfs* out) {
      *out = Fs(0xEF53, 4096, 10, 5, 5, 10, 5);
      if (!std::string_view(path).starts_with("/held")) return 0;
      std::unique_lock<std::mutex> lock(mu_);
      ++held_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
      return 0;
    });
    host::SetStatfsStepHookForTest([this](host::StatfsStep step, const std::string& path) {
      std::unique_lock<std::mutex> lock(mu_);
      if (step == host::StatfsStep::kQueued) {
        queued_at_[path] = ++queued_;
      } else {
        // The worker may finish a job before its caller's kQueued step has run.
        cv_.wait(lock, [&] {
          const auto it = queued_at_.find(path);
          return released_ || (it != queued_at_.end() && queued_ > it->second);
        });
        ++finished_;
      }
      cv_.notify_all();
    });
  }
  ~HeldStatfs() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : holders_) t.join();
    host::SetStatfsStepHookForTest(nullptr);
    host::SetStatfsForTest(nullptr);
    host::SetStatfsTimeoutForTest(std::chrono::milliseconds(0));
    // Every caller has returned, so every kQueued step has run; wait for the workers' kFinished
    // steps, which still use this object.
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return finished_ == queued_; });
  }
  // Holds one more worker in a statfs of its own, started from a thread of its own; whether that
  // statfs started.
  bool HoldOne() {
    const std::string path = "/held" + std::to_string(holders_.size());
    holders_.emplace_back([this, path] {
      ReadDiskUsage(path);
      std::lock_guard<std::mutex> lock(mu_);
      ++returned_;
      cv_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return held_ == holders_.size() || returned_ > 0; });
    return held_ == holders_.size();
  }
  size_t held() const { return holders_.size(); }

 private:
  std::vector<std::thread> holders_;
  std::mutex mu_;
  std::condition_variable cv_;
  size_t held_ = 0;                          // statfs calls on "/held..." paths that have started
  size_t returned_ = 0;                      // holders whose ReadDiskUsage returned
  size_t queued_ = 0;                        // kQueued steps so far
  size_t finished_ = 0;                      // kFinished steps so far
  std::map<std::string, size_t> queued_at_;  // path: the value of queued_ its kQueued step gave
  bool released_ = false;
};

TEST(ReadDiskUsage, BackToBackReadsStartNoFurtherWorker) {
  HeldStatfs fs;
  int reads = 0;
  auto read = [&] { return ReadDiskUsage("/mnt" + std::to_string(reads++)).has_value(); };
  // Workers left by earlier tests are held, so that one worker is free, as in a process that has
  // read one mount so far. The read before each count leaves the free worker idle.
  for (;;) {
    ASSERT_TRUE(read());
    if (host::StatfsWorkersForTest() - fs.held() == 1) break;
    ASSERT_TRUE(fs.HoldOne());
  }
  // Snapshots of four mounts: each read's job finds the worker of the read before it idle.
  for (int snapshot = 0; snapshot < 3; ++snapshot) {
    for (int mount = 0; mount < 4; ++mount) {
      ASSERT_TRUE(read()) << "read " << reads - 1;
    }
    ASSERT_EQ(host::StatfsWorkersForTest() - fs.held(), 1u) << "snapshot " << snapshot;
  }
}

TEST(GetNodeInfo, KeepsDevicePartitionsAndSkipsFailedStatfs) {
  ScopedRoots roots(TestData("mounts"));
  // "/boot" fails: its partition stays listed, its usage is left out.
  StatfsHook hook({{"/", 0, Fs(0xEF53, 4096, 100, 50, 40, 10, 5)},
                   {"/data disk", 0, Fs(0x58465342, 4096, 100, 50, 40, 10, 5)}});
  const types::NodeInfo n = GetNodeInfo();
  ASSERT_TRUE(n.DiskPartitions.has_value());
  ASSERT_EQ(n.DiskPartitions->size(), 3u);
  EXPECT_EQ((*n.DiskPartitions)[0].Device, "/dev/sda1");
  EXPECT_EQ((*n.DiskPartitions)[0].Fstype, "ext4");
  EXPECT_EQ((*n.DiskPartitions)[1].Device, "/dev/dm-1");
  EXPECT_EQ((*n.DiskPartitions)[2].Device, "/dev/sda2");
  ASSERT_TRUE(n.DiskUsages.has_value());
  ASSERT_EQ(n.DiskUsages->size(), 2u);
  EXPECT_EQ((*n.DiskUsages)[0].Path, "/");
  EXPECT_EQ((*n.DiskUsages)[0].Fstype, "ext2/ext3");  // ext4 reports the ext2/ext3 magic
  EXPECT_EQ((*n.DiskUsages)[1].Path, "/data disk");
  EXPECT_EQ((*n.DiskUsages)[1].Fstype, "xfs");
}

TEST(GetNodeInfo, PartitionNullVersusEmptyRules) {
  StatfsHook hook({});
  struct Case {
    const char* tree;
    bool partitions_null;
    bool usage_null;
  };
  const Case kCases[] = {
      {"mounts-overlay", true, false},  // no /dev source: null and []
      {"mounts-bad", true, true},       // a line that cannot be parsed: both null
      {"does-not-exist", true, true},   // no mount table at all: both null
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tree);
    ScopedRoots roots(TestData(c.tree));
    const types::NodeInfo n = GetNodeInfo();
    EXPECT_EQ(!n.DiskPartitions.has_value(), c.partitions_null);
    EXPECT_EQ(!n.DiskUsages.has_value(), c.usage_null);
    if (n.DiskUsages) {
      EXPECT_TRUE(n.DiskUsages->empty());
    }
  }
}

TEST(GetNodeInfo, HungMountDoesNotHoldUpTheSnapshot) {
  testing::TempTree tree({{"proc/self/mountinfo",
                           "1 0 8:1 / /hung rw - ext4 /dev/sdb1 rw\n"
                           "2 0 8:2 / /ok rw - ext4 /dev/sda2 rw\n"}});
  ScopedRoots roots(tree.root());
  HungStatfs fs;
  const auto start = std::chrono::steady_clock::now();
  const types::NodeInfo n = GetNodeInfo();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_TRUE(n.DiskPartitions.has_value());
  EXPECT_EQ(n.DiskPartitions->size(), 2u);
  ASSERT_TRUE(n.DiskUsages.has_value());
  ASSERT_EQ(n.DiskUsages->size(), 1u);
  EXPECT_EQ((*n.DiskUsages)[0].Path, "/ok");
}

}  // namespace
}  // namespace monitor::common
