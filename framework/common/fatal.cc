#include "framework/common/fatal.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "framework/common/write_all.h"

namespace common {
namespace {

// The package of the innermost StartupScope; null outside start-up.
std::atomic<const char*> g_startup_package{nullptr};

[[noreturn]] void EndStartupStep(std::string_view what) {
  const char* package = g_startup_package.load();
  if (package == nullptr) package = "start-up";
  Fatal(package, what);
}

// The new handler of a start-up step: ends the process instead of letting operator new throw.
void OutOfMemoryAtStartup() { StartupScope::EndWithOutOfMemory(); }

}  // namespace

void Fatal(std::string_view message) { Fatal(message, {}); }

void Fatal(std::string_view prefix, std::string_view detail) {
  std::fflush(stdout);
  const std::string_view pieces[] = {prefix, detail, "\n"};
  WriteAllPieces(STDERR_FILENO, pieces);  // a failed write has nowhere to be reported
  ::_exit(kFatalExitStatus);
}

StartupScope::StartupScope(const char* package)
    : previous_package_(g_startup_package.exchange(package)),
      previous_handler_(std::set_new_handler(OutOfMemoryAtStartup)) {}

StartupScope::~StartupScope() {
  std::set_new_handler(previous_handler_);
  g_startup_package.store(previous_package_);
}

void StartupScope::EndWithOutOfMemory() { EndStartupStep(": out of memory at start-up"); }

void StartupScope::EndWithFailure() { EndStartupStep(": start-up failed"); }

}  // namespace common
