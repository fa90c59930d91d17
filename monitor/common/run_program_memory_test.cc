// Running a program while memory runs out. The program's operator new is replaced by one that,
// when armed, fails the k-th allocation from then on: whichever allocation fails, a run that
// could not start leaves no descriptor of its own open.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <string>

#include "monitor/common/rpc/operator_new_test_util.h"
#include "monitor/common/run_program.h"

namespace {

// Allocations left before the one that fails; below 0, none fails.
std::atomic<int> g_allocations_before_failure{-1};

}  // namespace

namespace monitor::rpc::testing {

bool FailAllocation(size_t) {
  int left = g_allocations_before_failure.load();
  while (left >= 0 && !g_allocations_before_failure.compare_exchange_weak(left, left - 1)) {
  }
  return left == 0;
}
void Allocated(void*) {}
void Freeing(void*) {}

}  // namespace monitor::rpc::testing

namespace monitor::common {
namespace {

// The descriptors this process has open now, counted without operator new (the directory's own
// descriptor among them, the same each time).
int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

TEST(RunProgramMemory, AFailedStartLeavesNoDescriptorOpenWhereverMemoryRunsOut) {
  const int before = OpenDescriptors();
  ASSERT_GT(before, 0) << "cannot list /proc/self/fd";
  // The first allocation fails, then the second, and so on, until a run needs no more than
  // those that succeeded and ends with its error.
  int thrown = 0;
  for (int k = 0;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
    bool threw = false;
    g_allocations_before_failure.store(k);
    try {
      const ::common::Result<std::string> got =
          RunProgram("/nonexistent/program", {"program"}, std::chrono::seconds(60), 100);
      g_allocations_before_failure.store(-1);
      EXPECT_EQ(got.error(), ErrProgramStart) << got.error().Name();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    g_allocations_before_failure.store(-1);
    ASSERT_EQ(OpenDescriptors(), before);
    if (!threw) break;
    ++thrown;
  }
  // The argument list, the output's room and the start error's text at least.
  EXPECT_GE(thrown, 3);
}

}  // namespace
}  // namespace monitor::common
