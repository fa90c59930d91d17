#include "framework/common/fatal.h"

#include <unistd.h>

#include <cstdio>

#include "framework/common/thread_annotations.h"
#include "framework/common/write_all.h"

namespace common {
namespace {

// The package of this thread's innermost StartupScope; null on a thread outside start-up.
thread_local const char* t_startup_package = nullptr;

// The StartupScopes alive on all threads. The first installs the start-up new handler and keeps
// the one it found in g_handler_before; the last puts that one back and leaves it kept, for an
// allocation on another thread that took the start-up handler just before.
Mutex g_scopes_mu;
int g_live_scopes GUARDED_BY(g_scopes_mu) = 0;
std::new_handler g_handler_before GUARDED_BY(g_scopes_mu) = nullptr;

[[noreturn]] void EndStartupStep(std::string_view what) {
  const char* package = t_startup_package;
  if (package == nullptr) package = "start-up";
  Fatal(package, what);
}

// The new handler while a start-up step runs on any thread: on a thread inside a step it ends
// the process instead of letting operator new throw; on any other thread it does what would be
// done with no step running: calls the handler that was in place before, or throws
// std::bad_alloc as operator new does with no handler. Allocates nothing.
void OutOfMemoryAtStartup() {
  if (t_startup_package != nullptr) StartupScope::EndWithOutOfMemory();
  std::new_handler before;
  {
    MutexLock lock(g_scopes_mu);
    before = g_handler_before;
  }
  if (before == nullptr) throw std::bad_alloc();
  before();
}

}  // namespace

void Fatal(std::string_view message) { Fatal(message, {}); }

void Fatal(std::string_view prefix, std::string_view detail) {
  std::fflush(stdout);
  const std::string_view pieces[] = {prefix, detail, "\n"};
  WriteAllPieces(STDERR_FILENO, pieces);  // a failed write has nowhere to be reported
  ::_exit(kFatalExitStatus);
}

StartupScope::StartupScope(const char* package) : previous_package_(t_startup_package) {
  {
    MutexLock lock(g_scopes_mu);
    if (g_live_scopes++ == 0) g_handler_before = std::set_new_handler(OutOfMemoryAtStartup);
  }
  t_startup_package = package;
}

StartupScope::~StartupScope() {
  t_startup_package = previous_package_;
  MutexLock lock(g_scopes_mu);
  if (--g_live_scopes == 0) std::set_new_handler(g_handler_before);
}

void StartupScope::EndWithOutOfMemory() { EndStartupStep(": out of memory at start-up"); }

void StartupScope::EndWithFailure() { EndStartupStep(": start-up failed"); }

}  // namespace common
