// Reading the network interfaces while memory runs out: whichever allocation fails, the system's
// interface list is freed and the socket asked for each interface's MTU is closed.
#include <gtest/gtest.h>

#include "monitor/common/allocation_sweep_test_util.h"
#include "monitor/common/host_metrics.h"

namespace monitor::common {
namespace {

TEST(ReadInterfacesOutOfMemoryTest, HoldsNothingWhereverMemoryRunsOut) {
  if (!ReadInterfaces()) GTEST_SKIP() << "the system gives no interface list here";
  const int failed = testing::SweepAllocationFailures(
      [] { return ReadInterfaces(); },
      [](const std::optional<std::vector<types::InterfaceRecord>>& got) {
        EXPECT_TRUE(got.has_value());
      });
  // The records, their names and their addresses at least.
  EXPECT_GE(failed, 3);
}

}  // namespace
}  // namespace monitor::common
