#include "framework/common/stdout_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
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

std::atomic<int> g_signals_handled{0};

extern "C" void CountSignal(int) { g_signals_handled.fetch_add(1); }

// The system call that thread `tid` of this process is in now, as /proc tells it: its number, or
// -1 when it is in none (running, or blocked outside a call). Nullopt when the file cannot be read
// or holds neither form: then nothing tells when the thread waits.
std::optional<long> CurrentSyscall(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  if (!(f >> first)) return std::nullopt;
  if (first == "running") return -1;
  long number = 0;
  const char* end = first.data() + first.size();
  const auto [at, ec] = std::from_chars(first.data(), end, number);
  if (ec != std::errc() || at != end) return std::nullopt;
  return number;
}

// Whether thread `tid` of this process is inside poll(2) now: blocked in it, waiting for room.
bool InPoll(pid_t tid) {
  const std::optional<long> number = CurrentSyscall(tid);
  if (!number) return false;
#ifdef SYS_poll
  if (*number == SYS_poll) return true;
#endif
  return *number == SYS_ppoll;
}

// A signal whose handler does not restart calls interrupts the wait for room; the wait goes on,
// and the line comes out whole, with the one after it.
TEST(WriteStdout, ASignalWhileWaitingForRoomCutsNoLine) {
  const pid_t writer_tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (!CurrentSyscall(writer_tid)) {
    GTEST_SKIP() << "/proc/self/task/" << writer_tid
                 << "/syscall cannot be read or gives no system call: nothing would tell when "
                    "the writer waits in poll";
  }
  g_signals_handled.store(0);
  struct sigaction counting = {};
  counting.sa_handler = &CountSignal;
  sigemptyset(&counting.sa_mask);
  counting.sa_flags = 0;  // no SA_RESTART
  struct sigaction saved;
  ASSERT_EQ(sigaction(SIGUSR1, &counting, &saved), 0);

  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const int capacity = fcntl(fds[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  // More than the pipe holds, whatever the kernel made of the size asked for.
  const std::string first(4 * static_cast<size_t>(capacity), 'a');
  const std::string second = "b";

  const pthread_t writer = pthread_self();
  std::string got;
  bool signalled = false;
  std::thread reader([&] {
    // The signal goes to the writer once it waits in poll, and reading starts only once the
    // handler has run: without the wait's retry, the line would have ended by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!InPoll(writer_tid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (InPoll(writer_tid) && pthread_kill(writer, SIGUSR1) == 0) {
      while (g_signals_handled.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      signalled = g_signals_handled.load() == 1;
    }
    char buf[1000];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  std::vector<bool> written;
  WithStdout(fds[1], [&] {
    written.push_back(WriteStdoutLine(first));
    written.push_back(WriteStdoutLine(second));
  });
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGUSR1, &saved, nullptr);

  EXPECT_TRUE(signalled);
  EXPECT_EQ(written, std::vector<bool>(2, true));
  ASSERT_EQ(got.size(), first.size() + second.size() + 2);
  EXPECT_TRUE(got == first + "\n" + second + "\n");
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
