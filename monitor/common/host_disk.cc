// Mount table and file-system usage. statfs runs on worker threads so that a mount whose file
// system does not answer (a hung FUSE daemon, a dead device) costs the caller at most
// kStatfsTimeout once, and is skipped while that earlier call is still stuck.
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "framework/common/thread_annotations.h"
#include "monitor/common/host_metrics.h"
#include "monitor/common/host_metrics_internal.h"
#include "monitor/common/host_read.h"

namespace monitor::common {
namespace {

using host::Fields;
using types::DiskUsageRecord;
using types::PartitionRecord;

struct FsName {
  uint32_t magic;
  const char* name;
};

// Linux file-system magic numbers and the names the report gives them.
constexpr std::array<FsName, 91> kFsNames = {{
    {0xadf5, "adfs"},
    {0xadff, "affs"},
    {0x5346414f, "afs"},
    {0x09041934, "anon-inode FS"},
    {0x61756673, "aufs"},
    {0x42465331, "befs"},
    {0x62646576, "bdevfs"},
    {0x1badface, "bfs"},
    {0x42494e4d, "binfmt_misc"},
    {0x9123683e, "btrfs"},
    {0x00c36400, "ceph"},
    {0x0027e0eb, "cgroupfs"},
    {0xff534d42, "cifs"},
    {0x73757245, "coda"},
    {0x012ff7b7, "coh"},
    {0x28cd3d45, "cramfs"},
    {0x64626720, "debugfs"},
    {0x1373, "devfs"},
    {0x1cd1, "devpts"},
    {0xf15f, "ecryptfs"},
    {0x00414a53, "efs"},
    {0x137d, "ext"},
    {0xef53, "ext2/ext3"},
    {0xef51, "ext2"},
    {0x4006, "fat"},
    {0x19830326, "fhgfs"},
    {0x65735546, "fuseblk"},
    {0x65735543, "fusectl"},
    {0x0bad1dea, "futexfs"},
    {0x01161970, "gfs/gfs2"},
    {0x47504653, "gpfs"},
    {0x4244, "hfs"},
    {0x482b, "hfsplus"},
    {0xf995e849, "hpfs"},
    {0x958458f6, "hugetlbfs"},
    {0x11307854, "inodefs"},
    {0x2bad1dea, "inotifyfs"},
    {0x9660, "isofs"},
    {0x4004, "isofs"},
    {0x4000, "isofs"},
    {0x07c0, "jffs"},
    {0x72b6, "jffs2"},
    {0x3153464a, "jfs"},
    {0x6b414653, "k-afs"},
    {0x0bd00bd0, "lustre"},
    {0x137f, "minix"},
    {0x138f, "minix (30 char.)"},
    {0x2468, "minix v2"},
    {0x2478, "minix v2 (30 char.)"},
    {0x4d5a, "minix3"},
    {0x19800202, "mqueue"},
    {0x4d44, "msdos"},
    {0x564c, "novell"},
    {0x6969, "nfs"},
    {0x6e667364, "nfsd"},
    {0x3434, "nilfs"},
    {0x5346544e, "ntfs"},
    {0x9fa1, "openprom"},
    {0x7461636f, "ocfs2"},
    {0xaad7aaea, "panfs"},
    {0x50495045, "pipefs"},
    {0x9fa0, "proc"},
    {0x6165676c, "pstorefs"},
    {0x002f, "qnx4"},
    {0x68191122, "qnx6"},
    {0x858458f6, "ramfs"},
    {0x52654973, "reiserfs"},
    {0x7275, "romfs"},
    {0x67596969, "rpc_pipefs"},
    {0x73636673, "securityfs"},
    {0xf97cff8c, "selinux"},
    {0x517b, "smb"},
    {0x534f434b, "sockfs"},
    {0x73717368, "squashfs"},
    {0x62656572, "sysfs"},
    {0x012ff7b6, "sysv2"},
    {0x012ff7b5, "sysv4"},
    {0x01021994, "tmpfs"},
    {0x15013346, "udf"},
    {0x00011954, "ufs"},
    {0x54190100, "ufs"},
    {0x9fa2, "usbdevfs"},
    {0x01021997, "v9fs"},
    {0xbacbacbc, "vmhgfs"},
    {0xa501fcf5, "vxfs"},
    {0x565a4653, "vzfs"},
    {0xabba1974, "xenfs"},
    {0x012ff7b4, "xenix"},
    {0x58465342, "xfs"},
    {0x012fd16d, "xia"},
    {0x2fc12fc1, "zfs"},
}};

std::string FsTypeName(uint64_t f_type) {
  // Some 32-bit kernels hand the number out sign-extended; the magic numbers are 32 bits.
  const uint32_t magic = static_cast<uint32_t>(f_type);
  for (const FsName& e : kFsNames) {
    if (e.magic == magic) return e.name;
  }
  return "";
}

// Decodes the mount table's octal escapes ("\040" is a blank); other backslashes stay.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::optional<std::string> ReadLink(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof(buf));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(buf)) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

// /dev/mapper/<name> becomes the device its link under /dev points at; /dev/root becomes the
// block device that /sys/dev/block/<major:minor> names. Unresolvable sources stay as they are.
std::string RewriteDevice(std::string device, std::string_view major_minor) {
  constexpr std::string_view kMapper = "/dev/mapper/";
  if (device.starts_with(kMapper)) {
    const std::string name = device.substr(kMapper.size());
    if (auto target = ReadLink(host::DevPath("mapper/" + name))) {
      std::filesystem::path p(*target);
      if (p.is_relative()) p = std::filesystem::path(std::string(kMapper)) / p;
      return p.lexically_normal().string();
    }
    return device;
  }
  if (device == "/dev/root" && !major_minor.empty()) {
    if (auto target = ReadLink(host::SysPath("dev/block/" + std::string(major_minor)))) {
      const std::string base = std::filesystem::path(*target).filename().string();
      if (!base.empty()) return "/dev/" + base;
    }
  }
  return device;
}

// One mountinfo line: id parent major:minor root mountpoint options [optional...] - type source
// superoptions.
bool ParseMountinfoLine(std::string_view line, PartitionRecord* out) {
  const std::vector<std::string_view> f = Fields(line);
  size_t sep = 6;
  while (sep < f.size() && f[sep] != "-") ++sep;
  if (sep + 2 >= f.size()) return false;
  out->Fstype = std::string(f[sep + 1]);
  out->Device = RewriteDevice(std::string(f[sep + 2]), f[2]);
  out->Mountpoint = Unescape(f[4]);
  out->Opts = std::string(f[5]);
  return true;
}

// One mounts line: source mountpoint type options dump pass.
bool ParseMountsLine(std::string_view line, PartitionRecord* out) {
  const std::vector<std::string_view> f = Fields(line);
  if (f.size() < 4) return false;
  out->Device = RewriteDevice(std::string(f[0]), "");
  out->Mountpoint = Unescape(f[1]);
  out->Fstype = std::string(f[2]);
  out->Opts = std::string(f[3]);
  return true;
}

// ---- statfs with a time limit ----

struct StatfsJob {
  std::string path;
  host::StatfsFunction fn;
  host::StatfsStepHook step;  // empty outside tests
  ::common::Mutex mu;
  std::condition_variable cv;
  bool done GUARDED_BY(mu) = false;
  bool abandoned GUARDED_BY(mu) = false;  // the caller stopped waiting
  int rc GUARDED_BY(mu) = -1;
  struct statfs st GUARDED_BY(mu) {};
};

// Waits with job.mu held until the job is done or `limit` has passed; whether it is done.
bool WaitDone(StatfsJob& job, std::chrono::milliseconds limit) REQUIRES(job.mu) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> native(job.mu.Native(), std::adopt_lock);
  while (!job.done && job.cv.wait_until(native, deadline) != std::cv_status::timeout) {
  }
  native.release();  // still held, by the caller's lock
  return job.done;
}

// Worker threads that run statfs calls. It lives for the whole process and is never destroyed:
// a worker stuck in the kernel cannot be joined, and process exit must not wait for it.
class StatfsRunner {
 public:
  static StatfsRunner& Get() {
    static StatfsRunner* runner = new StatfsRunner();
    return *runner;
  }

  std::optional<struct statfs> Run(const std::string& path, host::StatfsFunction fn,
                                   host::StatfsStepHook step, std::chrono::milliseconds limit) {
    auto job = std::make_shared<StatfsJob>();
    job->path = path;
    job->fn = std::move(fn);
    job->step = std::move(step);
    {
      ::common::MutexLock lock(mu_);
      if (stuck_.count(path) != 0) return std::nullopt;
      queue_.push_back(job);
      if (queue_.size() > idle_) {
        if (threads_ >= kMaxStatfsThreads) {
          queue_.pop_back();
          return std::nullopt;  // every worker is stuck in some other mount
        }
        // A worker that cannot be started (no memory for its stack) fails this mount's
        // statfs, as every worker being stuck does.
        try {
          std::thread([this] { Work(); }).detach();
        } catch (const std::system_error&) {
          queue_.pop_back();
          return std::nullopt;
        }
        ++threads_;
      }
    }
    work_cv_.notify_one();
    if (job->step) job->step(host::StatfsStep::kQueued, job->path);

    ::common::MutexLock job_lock(job->mu);
    if (!WaitDone(*job, limit)) {
      job->abandoned = true;
      ::common::MutexLock lock(mu_);
      stuck_.insert(path);
      return std::nullopt;
    }
    if (job->rc != 0) return std::nullopt;
    return job->st;
  }

  // Workers started so far.
  size_t Workers() {
    ::common::MutexLock lock(mu_);
    return threads_;
  }

 private:
  static constexpr size_t kMaxStatfsThreads = 8;

  StatfsRunner() = default;

  void Work() {
    {
      ::common::MutexLock lock(mu_);
      ++idle_;
    }
    for (;;) {
      std::shared_ptr<StatfsJob> job;
      {
        ::common::MutexLock lock(mu_);
        std::unique_lock<std::mutex> native(mu_.Native(), std::adopt_lock);
        while (queue_.empty()) work_cv_.wait(native);
        native.release();  // still held, by `lock`
        --idle_;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      struct statfs st {};
      const int rc = job->fn(job->path.c_str(), &st);
      // Counted idle before the caller learns that its job is done, so that the caller's next
      // job finds this worker instead of starting another one.
      {
        ::common::MutexLock lock(mu_);
        ++idle_;
      }
      bool abandoned;
      {
        ::common::MutexLock job_lock(job->mu);
        job->rc = rc;
        job->st = st;
        job->done = true;
        abandoned = job->abandoned;
      }
      job->cv.notify_one();
      if (abandoned) {
        ::common::MutexLock lock(mu_);
        stuck_.erase(job->path);
      }
      if (job->step) job->step(host::StatfsStep::kFinished, job->path);
    }
  }

  ::common::Mutex mu_;
  std::condition_variable work_cv_;
  std::deque<std::shared_ptr<StatfsJob>> queue_ GUARDED_BY(mu_);
  std::set<std::string> stuck_ GUARDED_BY(mu_);  // paths given up on, still running
  size_t idle_ GUARDED_BY(mu_) = 0;              // workers waiting for a job
  size_t threads_ GUARDED_BY(mu_) = 0;
};

::common::Mutex g_statfs_mu;
host::StatfsFunction g_statfs_fn GUARDED_BY(g_statfs_mu);  // empty: the system call
std::atomic<int64_t> g_statfs_timeout_ms{0};               // 0: kStatfsTimeout
// Empty outside tests.
host::StatfsStepHook g_statfs_step GUARDED_BY(g_statfs_mu);

int SystemStatfs(const char* path, struct statfs* out) { return ::statfs(path, out); }

uint64_t SatMul(uint64_t a, uint64_t b) {
  auto r = host::MulU64(a, b);
  return r ? *r : UINT64_MAX;
}

}  // namespace

namespace host {
void SetStatfsForTest(StatfsFunction fn) {
  ::common::MutexLock lock(g_statfs_mu);
  g_statfs_fn = std::move(fn);
}
void SetStatfsTimeoutForTest(std::chrono::milliseconds limit) {
  g_statfs_timeout_ms.store(limit.count());
}
size_t StatfsWorkersForTest() { return StatfsRunner::Get().Workers(); }
void SetStatfsStepHookForTest(StatfsStepHook hook) {
  ::common::MutexLock lock(g_statfs_mu);
  g_statfs_step = std::move(hook);
}
}  // namespace host

std::optional<std::vector<PartitionRecord>> ReadPartitions() {
  bool mountinfo = true;
  std::optional<std::string> text = host::ReadFile(host::ProcPath("self/mountinfo"));
  if (!text) {
    mountinfo = false;
    text = host::ReadFile(host::ProcPath("self/mounts"));
    if (!text) return std::nullopt;
  }
  std::vector<PartitionRecord> out;
  for (std::string_view line : host::Lines(*text)) {
    if (host::Trim(line).empty()) continue;
    PartitionRecord p;
    if (!(mountinfo ? ParseMountinfoLine(line, &p) : ParseMountsLine(line, &p))) {
      return std::nullopt;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<DiskUsageRecord> ReadDiskUsage(const std::string& path) {
  host::StatfsFunction fn;
  host::StatfsStepHook step;
  {
    ::common::MutexLock lock(g_statfs_mu);
    fn = g_statfs_fn;
    step = g_statfs_step;
  }
  if (!fn) fn = SystemStatfs;
  const int64_t test_ms = g_statfs_timeout_ms.load();
  const std::chrono::milliseconds limit =
      test_ms > 0 ? std::chrono::milliseconds(test_ms)
                  : std::chrono::duration_cast<std::chrono::milliseconds>(kStatfsTimeout);
  const std::optional<struct statfs> st =
      StatfsRunner::Get().Run(path, std::move(fn), std::move(step), limit);
  if (!st) return std::nullopt;

  const uint64_t bsize = st->f_bsize > 0 ? static_cast<uint64_t>(st->f_bsize) : 0;
  DiskUsageRecord r;
  r.Path = path;
  r.Fstype = FsTypeName(static_cast<uint64_t>(st->f_type));
  r.Total = SatMul(bsize, st->f_blocks);
  r.Free = SatMul(bsize, st->f_bavail);
  r.InodesTotal = st->f_files;
  r.InodesFree = st->f_ffree;
  // A file system that claims more free than total file nodes reports nonsense; keep only the
  // figures it gave directly.
  if (st->f_ffree > st->f_files) return r;
  r.Used = SatMul(bsize, host::SubClamp(st->f_blocks, st->f_bfree));
  r.UsedPercent = host::Percent(static_cast<double>(r.Used),
                                static_cast<double>(r.Used) + static_cast<double>(r.Free));
  r.InodesUsed = st->f_files - st->f_ffree;
  r.InodesUsedPercent =
      host::Percent(static_cast<double>(r.InodesUsed), static_cast<double>(r.InodesTotal));
  return r;
}

}  // namespace monitor::common
