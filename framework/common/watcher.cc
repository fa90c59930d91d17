// Start-up of framework/common and the pointer-map watcher thread.
#include "framework/common/watcher.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "framework/common/fatal.h"
#include "framework/common/watcher_internal.h"
#include "framework/common/write_all.h"

namespace common {
namespace internal {

constinit Mutex gloabalMu;
std::map<int64_t, std::any>* globalPointerMap = nullptr;

void RunWatcherStep(int fd) {
  size_t n = 0;
  {
    MutexLock lock(gloabalMu);
    if (globalPointerMap != nullptr) n = globalPointerMap->size();
  }
  if (n <= kPointerCountLimit) return;
  std::string line = "<==>global pointer count =  ";
  line += std::to_string(n);
  line += '\n';
  (void)WriteAll(fd, line);  // a failed write to standard error has nowhere to be reported
}

}  // namespace internal

namespace {

// Private to the package; seeded at start-up, drawn from by nothing in this system.
std::mt19937_64* g_random = nullptr;

std::once_flag g_init_once;

void* Watch(void*) {
  for (;;) {
    std::this_thread::sleep_for(internal::kWatchPeriod);
    internal::RunWatcherStep(STDERR_FILENO);
  }
}

// Starts the watcher with SIGINT blocked from its first instruction: the mask is set on the
// starting thread around the creation, so the new thread inherits it and the agent's interrupt
// is always delivered to another thread.
void StartWatcher() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigset_t old;
  if (pthread_sigmask(SIG_BLOCK, &block, &old) != 0) Fatal("common: cannot block SIGINT");
  // pthread_create rather than std::thread: a failure comes back as a number, where std::thread
  // would throw an exception that itself needs memory, which may be what ran out.
  pthread_t watcher;
  if (const int rc = pthread_create(&watcher, nullptr, Watch, nullptr); rc != 0) {
    const char* text = strerrordesc_np(rc);
    Fatal("common: cannot start the pointer-map watcher: ",
          text != nullptr ? text : "unknown error");
  }
  // Named before Init returns, so the thread can be found by name at once.
  pthread_setname_np(watcher, "pointer-watcher");
  pthread_detach(watcher);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void Init() {
  std::call_once(g_init_once, [] {
    RunStartupStep("common", [] {
      {
        MutexLock lock(internal::gloabalMu);
        internal::globalPointerMap = new std::map<int64_t, std::any>();
      }
      // ErrPointerNotFound and ErrNetWorkDealy are constant values, made before anything runs.
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      g_random = new std::mt19937_64(
          static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
      StartWatcher();
    });
  });
}

}  // namespace common
