#include "framework/common/watcher.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/common/watcher_internal.h"

namespace common {
namespace {

// Runs one watcher step into a pipe and gives what it wrote.
std::string StepOutput() {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  internal::RunWatcherStep(fds[1]);
  close(fds[1]);
  std::string out;
  char buf[128];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, n);
  close(fds[0]);
  return out;
}

void SetMapSize(int n) {
  MutexLock lock(internal::gloabalMu);
  internal::globalPointerMap->clear();
  for (int i = 0; i < n; ++i) internal::globalPointerMap->emplace(i, std::string("v"));
}

TEST(Common, ErrorValues) {
  EXPECT_EQ(Error(ErrPointerNotFound).Text(), "ErrPointerNotFound");
  EXPECT_EQ(Error(ErrNetWorkDealy).Text(), "ErrNetWorkDealy");
  EXPECT_NE(Error(ErrPointerNotFound), Error(ErrNetWorkDealy));
}

TEST(Common, WatcherStepReportsOnlyMoreThanTenEntries) {
  Init();
  Init();
  struct Case {
    int entries;
    std::string want;
  };
  const Case cases[] = {
      {0, ""},
      {1, ""},
      {10, ""},
      {11, "<==>global pointer count =  11\n"},
      {123, "<==>global pointer count =  123\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    SetMapSize(c.entries);
    EXPECT_EQ(StepOutput(), c.want);
  }
  SetMapSize(0);
}

// The field "SigBlk:" of a /proc status file, as a bit mask.
unsigned long long BlockedSignals(const std::string& status_path) {
  std::ifstream in(status_path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  ADD_FAILURE() << "no SigBlk in " << status_path;
  return 0;
}

TEST(Common, WatcherThreadBlocksInterruptAndCallerKeepsItsMask) {
  Init();
  const unsigned long long sigint_bit = 1ull << (SIGINT - 1);
  EXPECT_EQ(BlockedSignals("/proc/thread-self/status") & sigint_bit, 0u);
  DIR* dir = opendir("/proc/self/task");
  ASSERT_NE(dir, nullptr);
  int watchers = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name != "pointer-watcher") continue;
    ++watchers;
    EXPECT_NE(BlockedSignals(task + "/status") & sigint_bit, 0u);
  }
  closedir(dir);
  EXPECT_EQ(watchers, 1);
}

// The process's address space now (VmSize), in bytes.
size_t AddressSpaceBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) << 10;
  }
  ADD_FAILURE() << "no VmSize in /proc/self/status";
  return 0;
}

// Leaves less address space than a thread's stack takes, then starts the package.
void InitWithoutRoomForAThread() {
  pthread_attr_t attr;
  size_t stack_bytes = 0;
  if (pthread_getattr_default_np(&attr) != 0 ||
      pthread_attr_getstacksize(&attr, &stack_bytes) != 0) {
    _exit(3);
  }
  const rlim_t limit = AddressSpaceBytes() + stack_bytes / 2;
  const rlimit as{limit, limit};
  if (setrlimit(RLIMIT_AS, &as) != 0) _exit(4);
  Init();
}

// With too little address space left for a thread's stack, the watcher cannot start: the
// package's line and the fatal status, no exception.
TEST(Common, WatcherThatCannotStartEndsTheProcessWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where Init has not run
  EXPECT_EXIT(InitWithoutRoomForAThread(), testing::ExitedWithCode(2),
              "^common: cannot start the pointer-map watcher: Resource temporarily unavailable\n$");
}

}  // namespace
}  // namespace common
