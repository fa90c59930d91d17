// The configuration reader while memory runs out. The program's operator new is replaced by one
// that, when armed, fails every allocation large enough to be the reader's buffer: the read must
// fail with an error naming the file, never pass for the end of the file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "monitor/common/conf.h"
#include "monitor/common/rpc/operator_new_test_util.h"

namespace {

// Far above the small allocations of a test, far below a read buffer worth having.
constexpr size_t kLargeBytes = size_t{16} << 10;
std::atomic<bool> g_armed{false};

}  // namespace

namespace monitor::rpc::testing {

bool FailAllocation(size_t size) { return size >= kLargeBytes && g_armed.load(); }
void Allocated(void*) {}
void Freeing(void*) {}

}  // namespace monitor::rpc::testing

namespace monitor::common {
namespace {

TEST(ReadConfFileTest, MemoryRunningOutIsAReadError) {
  char tmpl[] = "/tmp/conf_memory_test_XXXXXX";
  const int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string path = tmpl;
  std::ofstream(path, std::ios::binary) << "agentServer=127.0.0.1:9000\n";
  g_armed.store(true);
  auto got = ReadConfFile(path);
  g_armed.store(false);
  std::filesystem::remove(path);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), ErrConfRead);
  EXPECT_EQ(got.error().Text(), "read " + path + ": Cannot allocate memory");
}

}  // namespace
}  // namespace monitor::common
