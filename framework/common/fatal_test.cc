// The fatal helper and the start-up steps, each run in a child process whose standard error is a
// pipe. The program's operator new is replaced so that a test can make allocations fail (as
// memory that runs out does, consulting the new handler) or end the child at once.
#include "framework/common/fatal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "framework/common/write_all.h"

namespace {

std::atomic<bool> g_no_memory{false};      // malloc is not asked: there is no memory
std::atomic<bool> g_no_allocation{false};  // an allocation at all ends the child by a signal

}  // namespace

// The replacement's delete frees what its new took from malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  if (g_no_allocation.load()) std::abort();
  while (true) {
    void* p = g_no_memory.load() ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
// The array forms too: a sanitizer's runtime would not send them through the form above.
void* operator new[](size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace common {
namespace {

// Where an allocation's address goes, so that the compiler keeps the allocation.
int* volatile g_sink = nullptr;

// One allocation while there is no memory.
void AllocateWithoutMemory() {
  g_no_memory = true;
  g_sink = new int[8];
}

// Writes `line` to standard error without allocating: what a child saw, for the test to compare.
void Say(std::string_view line) { (void)WriteAll(STDERR_FILENO, line); }

// One allocation while there is no memory, saying whether it succeeded or threw.
void TryToAllocateWithoutMemory() {
  try {
    AllocateWithoutMemory();
    Say("allocated\n");
  } catch (const std::bad_alloc&) {
    Say("std::bad_alloc caught\n");
  }
}

// A new handler that finds memory again, so that the allocation that called it then succeeds.
void FindMemory() { g_no_memory = false; }

// The order of the threads of a child: Await(n) returns once Pass has been called n times.
// Neither allocates.
class Turns {
 public:
  void Await(int turn) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return passed_ == turn; });
  }
  void Pass() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++passed_;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int passed_ = 0;
};

// Runs the steps of the packages "a" and "b" on two threads whose scopes overlap: a enters, b
// enters, a leaves, b leaves. `in_a` runs in a's step while b's has begun, `in_b` in b's once
// a's has ended.
void OverlappingSteps(const std::function<void()>& in_a, const std::function<void()>& in_b) {
  Turns turns;
  std::thread a([&] {
    RunStartupStep("a", [&] {
      turns.Pass();
      turns.Await(2);
      in_a();
    });
    turns.Pass();
  });
  std::thread b([&] {
    turns.Await(1);
    RunStartupStep("b", [&] {
      turns.Pass();
      turns.Await(3);
      in_b();
    });
  });
  a.join();
  b.join();
}

struct Ended {
  int status = -1;  // the exit status, or -1 for a signal
  std::string err;
};

// The capacity of the smallest pipe the kernel makes.
size_t SmallestPipeCapacity() {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 1);  // rounded up to the smallest the kernel allows
  const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
  close(fds[0]);
  close(fds[1]);
  return static_cast<size_t>(capacity);
}

// Runs `body` in a child whose standard error is a pipe and gives how the child ended and what
// it wrote there. With `small_nonblocking_pipe`, the pipe holds as little as the kernel allows and
// the child's end is non-blocking, so a long write is cut into parts and meets a full pipe.
Ended RunChild(const std::function<void()>& body, bool small_nonblocking_pipe = false) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  if (small_nonblocking_pipe) {
    fcntl(fds[1], F_SETPIPE_SZ, 1);
    EXPECT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    body();
    _exit(99);
  }
  close(fds[1]);
  Ended out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(Fatal, WritesTheLineWithoutAllocating) {
  const std::string long_text(300, 'x');  // beyond any string's inline buffer
  struct Case {
    const char* name;
    std::function<void()> body;
    std::string want;
  };
  const Case cases[] = {
      {"one piece", [&] { Fatal(long_text); }, long_text + "\n"},
      {"prefix and detail", [&] { Fatal("pkg: cannot start: ", long_text); },
       "pkg: cannot start: " + long_text + "\n"},
      {"empty", [] { Fatal(""); }, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended e = RunChild([&] {
      g_no_allocation = true;
      c.body();
    });
    EXPECT_EQ(e.status, kFatalExitStatus);
    EXPECT_EQ(e.err, c.want);
  }
}

TEST(Fatal, WritesALongLineWholeThroughAFullPipe) {
  const size_t capacity = SmallestPipeCapacity();
  const std::string prefix(2 * capacity + 7, 'p');
  const std::string detail(capacity + 3, 'd');
  const Ended e = RunChild(
      [&] {
        g_no_allocation = true;
        Fatal(prefix, detail);
      },
      true);
  EXPECT_EQ(e.status, kFatalExitStatus);
  EXPECT_EQ(e.err, prefix + detail + "\n");
}

TEST(StartupStep, AFailureEndsTheProcessWithTheStepsLine) {
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* want;
  };
  const Case cases[] = {
      {"memory runs out", [] { RunStartupStep("pkg", [] { AllocateWithoutMemory(); }); },
       "pkg: out of memory at start-up\n"},
      {"inside a once routine",
       [] {
         static std::once_flag once;
         std::call_once(once, [] {
           RunStartupStep("pkg", [] {
             g_no_memory = true;
             (void)std::string(100, 'x');
           });
         });
       },
       "pkg: out of memory at start-up\n"},
      {"std::bad_alloc thrown", [] { RunStartupStep("pkg", [] { throw std::bad_alloc(); }); },
       "pkg: out of memory at start-up\n"},
      {"another exception", [] { RunStartupStep("pkg", [] { throw std::runtime_error("no"); }); },
       "pkg: start-up failed\n"},
      {"after an inner step",
       [] {
         RunStartupStep("outer", [] {
           RunStartupStep("inner", [] {});
           AllocateWithoutMemory();
         });
       },
       "outer: out of memory at start-up\n"},
      {"in an inner step",
       [] {
         RunStartupStep("outer", [] { RunStartupStep("inner", [] { AllocateWithoutMemory(); }); });
       },
       "inner: out of memory at start-up\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended e = RunChild(c.body);
    EXPECT_EQ(e.status, kFatalExitStatus);
    EXPECT_EQ(e.err, c.want);
  }
}

TEST(StartupStep, OnTwoThreadsEachStepEndsWithItsOwnLine) {
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* want;
  };
  const Case cases[] = {
      {"memory runs out in the step that began first",
       [] { OverlappingSteps(AllocateWithoutMemory, [] {}); }, "a: out of memory at start-up\n"},
      {"memory runs out in a step after the other has ended",
       [] { OverlappingSteps([] {}, AllocateWithoutMemory); }, "b: out of memory at start-up\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended e = RunChild(c.body);
    EXPECT_EQ(e.status, kFatalExitStatus);
    EXPECT_EQ(e.err, c.want);
  }
}

// An allocation that fails on a thread outside any step meets the new handler that was in place
// before the steps, or std::bad_alloc when there was none.
TEST(StartupStep, AnotherThreadsMemoryThatRunsOutIsNotGuarded) {
  struct Case {
    const char* name;
    std::new_handler before;
    const char* want;
  };
  const Case cases[] = {
      {"no handler before", nullptr, "std::bad_alloc caught\n"},
      {"a handler before", FindMemory, "allocated\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("while a step runs on another thread");
      const Ended e = RunChild([&] {
        std::set_new_handler(c.before);
        Turns turns;
        std::thread a([&] {
          RunStartupStep("a", [&] {
            turns.Pass();
            turns.Await(2);
          });
        });
        turns.Await(1);
        TryToAllocateWithoutMemory();
        g_no_memory = false;
        turns.Pass();
        a.join();
      });
      EXPECT_EQ(e.status, 99);  // the body returned
      EXPECT_EQ(e.err, c.want);
    }
    {
      SCOPED_TRACE("after overlapping steps on two threads");
      const Ended e = RunChild([&] {
        std::set_new_handler(c.before);
        OverlappingSteps([] {}, [] {});
        Say(std::get_new_handler() == c.before ? "handler restored\n" : "handler left\n");
        TryToAllocateWithoutMemory();
      });
      EXPECT_EQ(e.status, 99);
      EXPECT_EQ(e.err, std::string("handler restored\n") + c.want);
    }
  }
}

void Handler() { throw std::bad_alloc(); }

TEST(StartupStep, AfterTheStepMemoryThatRunsOutThrowsAgain) {
  std::set_new_handler(Handler);
  RunStartupStep("pkg", [] { EXPECT_NE(std::get_new_handler(), &Handler); });
  EXPECT_EQ(std::get_new_handler(), &Handler);
  std::set_new_handler(nullptr);
  RunStartupStep("pkg", [] {});
  EXPECT_EQ(std::get_new_handler(), nullptr);
  bool thrown = false;
  try {
    AllocateWithoutMemory();
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  g_no_memory = false;
  EXPECT_TRUE(thrown);
}

}  // namespace
}  // namespace common
