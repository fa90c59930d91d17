#include "monitor/common/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/common/host_testing.h"

namespace monitor::common {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Limit for runs that end by themselves: far beyond what they take, so it never cuts them.
constexpr milliseconds kGenerousLimit = seconds(60);

::common::Result<std::string> RunShell(const std::string& script,
                                       const std::vector<std::string>& args = {},
                                       milliseconds limit = kGenerousLimit,
                                       size_t max_output_bytes = 100) {
  std::vector<std::string> argv = {"sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram("/bin/sh", argv, limit, max_output_bytes);
}

TEST(RunProgram, GivesWhatTheProgramWrote) {
  // A descriptor of the caller's without close-on-exec: the child must not see it.
  const int open_fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GT(open_fd, 2);
  // The caller's standard input holds a line for the time of the test: the child must not get it.
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::write(input[1], "caller's input\n", 15), 15);
  ::close(input[1]);
  const int saved_stdin = ::dup(STDIN_FILENO);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(::dup2(input[0], STDIN_FILENO), STDIN_FILENO);
  ::close(input[0]);
  struct Case {
    const char* what;
    std::string script;
    std::string want;
  };
  const Case kCases[] = {
      {"lines", "printf 'a\\nb\\n'", "a\nb\n"},
      {"nothing", ":", ""},
      {"exit status is not looked at", "echo x; exit 3", "x\n"},
      {"exactly the bound", "printf '%0100d' 0", std::string(100, '0')},
      {"standard input and error are /dev/null", "cat; readlink /proc/self/fd/0 /proc/self/fd/2",
       "/dev/null\n/dev/null\n"},
      {"only the three streams are inherited",
       "for fd in 1 " + std::to_string(open_fd) +
           "; do if [ -e /proc/self/fd/$fd ]; then echo $fd open; else echo $fd closed; fi; done",
       "1 open\n" + std::to_string(open_fd) + " closed\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const ::common::Result<std::string> got = RunShell(c.script);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
  ::close(open_fd);
}

// The mask and an ignored SIGINT of the caller do not reach the child.
TEST(RunProgram, ChildStartsWithDefaultSignals) {
  sigset_t block, saved_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &saved_mask), 0);
  struct sigaction ignore = {}, saved_action = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &saved_action), 0);
  const ::common::Result<std::string> got =
      RunProgram("/bin/cat", {"cat", "/proc/self/status"}, kGenerousLimit, 1 << 16);
  ::sigaction(SIGINT, &saved_action, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().Text();

  auto mask = [&](const std::string& key) {
    const size_t at = got->find("\n" + key + ":\t");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return ~0ull;
    return std::strtoull(got->c_str() + at + key.size() + 3, nullptr, 16);
  };
  const unsigned long long sigint_bit = 1ull << (SIGINT - 1);
  EXPECT_EQ(mask("SigBlk"), 0u);
  EXPECT_EQ(mask("SigIgn") & sigint_bit, 0u);
}

TEST(RunProgram, ProgramThatCannotStart) {
  const ::common::Result<std::string> got =
      RunProgram("/nonexistent/program", {"program"}, kGenerousLimit, 100);
  EXPECT_EQ(got.error(), ErrProgramStart) << got.error().Name();
}

// A child that does not end, or writes too much, is killed with what it started, and reaped.
TEST(RunProgram, KillsAndReapsWhatDoesNotEnd) {
  // Orphans of the child come to this process, so that their end can be waited for.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Case {
    const char* what;
    const char* script;  // writes "<its pid> <its child's pid>" to $1 first
    milliseconds limit;
    const ::common::ErrorValue& want;
  };
  const Case kCases[] = {
      {"hangs without writing", "sleep 30 & echo \"$$ $!\" > \"$1\"; exec sleep 30", seconds(2),
       ErrProgramTimedOut},
      {"closes its output and hangs", "exec >&-; sleep 30 & echo \"$$ $!\" > \"$1\"; wait",
       seconds(2), ErrProgramTimedOut},
      {"writes without end", "sleep 30 & echo \"$$ $!\" > \"$1\"; exec yes", kGenerousLimit,
       ErrProgramOutputTooLong},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testing::TempTree dir({});
    const std::string pids_file = dir.root() + "/pids";
    const Clock::time_point start = Clock::now();
    const ::common::Result<std::string> got = RunShell(c.script, {pids_file}, c.limit, 4096);
    const Clock::duration took = Clock::now() - start;
    EXPECT_EQ(got.error(), c.want) << got.error().Name();
    if (&c.want == &ErrProgramTimedOut) {
      EXPECT_GE(took, c.limit);
    }
    EXPECT_LT(took, c.limit + seconds(20));

    pid_t child = 0, grandchild = 0;
    std::ifstream(pids_file) >> child >> grandchild;
    ASSERT_GT(child, 0) << "the child wrote no pids within its limit";
    ASSERT_GT(grandchild, 0);
    // Reaped: a zombie would still take a signal.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    int status = 0;
    ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace monitor::common
