#include "monitor/common/host_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "monitor/common/host_testing.h"

namespace monitor::common {
namespace {

using testing::TempTree;

// Whatever a host file is, ReadFile returns without blocking: what is not a regular file reads as
// a file that cannot be read, and a regular one (through a link, or under /proc) as its text.
TEST(ReadFile, OnlyRegularFilesAreRead) {
  TempTree tree({{"plain", "MemTotal: 1 kB\n"}});
  const std::string root = tree.root() + "/";
  ASSERT_EQ(::mkfifo((root + "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(root + "plain", root + "link-to-plain");
  std::filesystem::create_symlink("/dev/zero", root + "link-to-zero");
  std::filesystem::create_symlink(root + "fifo", root + "link-to-fifo");
  struct Case {
    std::string path;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {root + "plain", "MemTotal: 1 kB\n"},  {root + "link-to-plain", "MemTotal: 1 kB\n"},
      {root + "fifo", std::nullopt},  // no writer: an open that waited would never end
      {root + "link-to-fifo", std::nullopt}, {root + "link-to-zero", std::nullopt},  // never ends
      {"/dev/null", std::nullopt},           {root, std::nullopt},  // a directory fails its read
      {root + "absent", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(host::ReadFile(c.path), c.want);
  }
  // Files under /proc show a size of zero yet are regular and read whole.
  const std::optional<std::string> status = host::ReadFile("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
}

TEST(ReadFile, LargeFileIsCutAtTheLimit) {
  TempTree tree({{"big", std::string(host::kReadFileLimitBytes + 5, 'x')}});
  const std::optional<std::string> text = host::ReadFile(tree.root() + "/big");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), host::kReadFileLimitBytes);
}

}  // namespace
}  // namespace monitor::common
