#include "framework/common/stdout_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace common {
namespace {

// Runs `write` with standard output replaced by `fd`, and restores standard output after it.
// Nothing else of the test may print meanwhile: its lines would land in `fd`.
template <typename Fn>
void WithStdout(int fd, Fn write) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fd, STDOUT_FILENO), STDOUT_FILENO);
  write();
  dup2(saved, STDOUT_FILENO);
  close(saved);
}

// Reads pipe `read_end` to its end, starting only once its write end `probe` can take no more
// (then closed): a writer that fills the pipe meets it full before anything is read.
std::string ReadOnceFull(int read_end, int probe) {
  while (true) {
    pollfd p{probe, POLLOUT, 0};
    if (poll(&p, 1, 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(probe);
  std::string out;
  char buf[1000];
  ssize_t n;
  while ((n = read(read_end, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

TEST(WriteStdout, NonBlockingPipeThatIsFullIsWaitedFor) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const int capacity = fcntl(fds[1], F_SETPIPE_SZ, 4096);  // one page
  ASSERT_GT(capacity, 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);

  // Lines shorter and longer than the pipe, each of its own letter, and bytes without a line
  // end: a line cut, dropped or repeated shows in the bytes read.
  const size_t page = static_cast<size_t>(capacity);
  const std::vector<size_t> lengths = {1, page - 1, page, 3 * page + 7, 10000, 2};
  std::vector<std::string> lines;
  std::string want;
  for (size_t i = 0; i < lengths.size(); ++i) {
    lines.emplace_back(lengths[i], static_cast<char>('a' + i));
    want += lines.back() + "\n";
  }
  const std::string tail(2 * page, 'z');
  want += tail;

  std::string got;
  const int probe = dup(fds[1]);
  ASSERT_GE(probe, 0);
  std::thread reader([&] { got = ReadOnceFull(fds[0], probe); });
  std::vector<bool> written;
  WithStdout(fds[1], [&] {
    for (const std::string& line : lines) written.push_back(WriteStdoutLine(line));
    written.push_back(WriteStdout(tail));
  });
  close(fds[1]);  // the last write end, once the reader closed its own: the reader meets the end
  reader.join();
  close(fds[0]);

  EXPECT_EQ(written, std::vector<bool>(lines.size() + 1, true));
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);  // not printed: tens of KiB
}

TEST(WriteStdout, OtherWriteErrorsFail) {
  const int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  bool line = true;
  bool bytes = true;
  WithStdout(read_only, [&] {
    line = WriteStdoutLine("x");
    bytes = WriteStdout("y");
  });
  close(read_only);
  EXPECT_FALSE(line);
  EXPECT_FALSE(bytes);
}

}  // namespace
}  // namespace common
