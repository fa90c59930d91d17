#include "monitor/common/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "monitor/common/open_file.h"

extern char** environ;

namespace monitor::common {
namespace {

using Clock = std::chrono::steady_clock;

// How often a child that has closed its output is looked at until it ends. A healthy one ends
// at once, so this only paces the wait for one that does not.
constexpr std::chrono::milliseconds kExitPollInterval{10};

// Time left until `deadline` for poll(), in whole milliseconds rounded up; 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
}

// Kills the child's process group, so that what it started goes too, and reaps the child. The
// group is killed while the child is not yet reaped, so its number cannot name another group.
void KillAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Starts the program with `out_fd` as its standard output; gives its process id.
::common::Result<pid_t> Spawn(const std::string& path, char* const argv[], int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return ::common::Error(ErrProgramStart, std::strerror(rc));
  rc = posix_spawnattr_init(&attr);
  if (rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return ::common::Error(ErrProgramStart, std::strerror(rc));
  }
  // The output first: when the pipe's end is 0 or 2 itself, the later opens replace it there.
  rc = posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (rc == 0) {
    rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (rc == 0) {
    rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // A group of its own, so that it and what it starts can be killed together. The signal mask
  // and an ignored SIGINT would otherwise be inherited from the calling thread and this process.
  const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, sigint;
  sigemptyset(&none);
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, flags);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &sigint);
  pid_t pid = -1;
  if (rc == 0) rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return ::common::Error(ErrProgramStart, std::strerror(rc));
  return pid;
}

}  // namespace

::common::Result<std::string> RunProgram(const std::string& path,
                                         const std::vector<std::string>& argv,
                                         std::chrono::milliseconds limit, size_t max_output_bytes) {
  // Everything that takes memory is had before the child starts: once it runs, nothing here
  // throws, so the child is always killed or waited for.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string out;
  out.reserve(max_output_bytes);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ::common::Error(ErrProgramStart, std::strerror(errno));
  const FileDescriptor read_end(fds[0]);
  // Held, so that it is closed on every way out, a failed start whose error cannot be built
  // (std::bad_alloc) included.
  FileDescriptor write_end(fds[1]);
  const ::common::Result<pid_t> spawned = Spawn(path, args.data(), write_end.get());
  write_end = FileDescriptor();  // the child's copy is all that stays open
  if (!spawned) return spawned.error();
  const pid_t pid = *spawned;
  const Clock::time_point deadline = Clock::now() + limit;

  // The output, to its end. A signal (SIGINT) only interrupts the wait, which goes on with the
  // time left. One byte more than the bound is asked for, to tell a full output from a long one.
  char buf[4096];
  for (;;) {
    pollfd p{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      const int err = errno;
      KillAndReap(pid);
      return ::common::Error(ErrProgramOutput, std::strerror(err));
    }
    if (ready == 0) {
      if (Clock::now() < deadline) continue;
      KillAndReap(pid);
      return ErrProgramTimedOut;
    }
    const size_t want = std::min(sizeof(buf), max_output_bytes - out.size() + 1);
    const ssize_t n = ::read(read_end.get(), buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      KillAndReap(pid);
      return ::common::Error(ErrProgramOutput, std::strerror(err));
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > max_output_bytes - out.size()) {
      KillAndReap(pid);
      return ErrProgramOutputTooLong;
    }
    out.append(buf, static_cast<size_t>(n));  // within the room reserved above
  }

  // The output has ended; the child is waited for within what is left of the limit.
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return out;
    if (done < 0 && errno == EINTR) continue;
    // ECHILD: reaped already, by the system when SIGCHLD is ignored.
    if (done < 0) return out;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
      KillAndReap(pid);
      return ErrProgramTimedOut;
    }
    ::poll(nullptr, 0, std::min(left, static_cast<int>(kExitPollInterval.count())));
  }
}

}  // namespace monitor::common
