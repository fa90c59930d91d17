#include "monitor/common/host_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "monitor/common/host_testing.h"
#include "monitor/common/open_file.h"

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
  ASSERT_TRUE(testing::BindUnixSocket(root + "socket"));
  struct Case {
    std::string path;
    std::optional<std::string> want;
    bool not_regular;  // refused by type, before or without an open
  };
  const Case cases[] = {
      {root + "plain", "MemTotal: 1 kB\n", false},
      {root + "link-to-plain", "MemTotal: 1 kB\n", false},
      {root + "fifo", std::nullopt, true},  // no writer: an open that waited would never end
      {root + "link-to-fifo", std::nullopt, true},
      {root + "link-to-zero", std::nullopt, true},  // never ends
      {root + "socket", std::nullopt, true},        // cannot be opened at all
      {"/dev/null", std::nullopt, true},
      {root, std::nullopt, false},  // a directory opens and fails its read
      {root + "absent", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(host::ReadFile(c.path), c.want);
    const auto opened = OpenFileToRead(c.path);
    EXPECT_EQ(!opened.ok() && opened.error() == ErrNotRegularFile, c.not_regular);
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
