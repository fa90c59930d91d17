// The one process-ending helper, for failures that can only come from the system's own set-up
// (a scheme registered twice, a read-only configuration key written, a failing random source),
// and the guard of the start-up steps that end the process through it.
//
// Safe to call from any thread.
#ifndef FRAMEWORK_COMMON_FATAL_H_
#define FRAMEWORK_COMMON_FATAL_H_

#include <new>
#include <string_view>

namespace common {

// The exit status of every fatal end of the process.
inline constexpr int kFatalExitStatus = 2;

// Writes `message` and a line feed to standard error and ends the process with kFatalExitStatus.
// Standard output is flushed first; no static destructors run, so other threads are not disturbed.
// Allocates nothing, so it works when memory has run out.
[[noreturn]] void Fatal(std::string_view message);

// As Fatal(message), with the message written as the two pieces `prefix` and `detail`: a caller
// whose detail comes from elsewhere (an error's text) need not build the line.
[[noreturn]] void Fatal(std::string_view prefix, std::string_view detail);

// While one exists, the package `package` is running a start-up step: an allocation that finds
// no memory ends the process with "<package>: out of memory at start-up" (through the new
// handler, so no exception is made, which itself may need memory that is not there). Scopes nest;
// each restores the package and the new handler it found, so once start-up is over memory that
// runs out throws std::bad_alloc as usual. `package` must outlive the scope. Made on one thread
// while no other thread allocates through the new handler.
class StartupScope {
 public:
  explicit StartupScope(const char* package);
  ~StartupScope();
  StartupScope(const StartupScope&) = delete;
  StartupScope& operator=(const StartupScope&) = delete;

  // Ends the process with the line of the innermost scope's package: "out of memory at start-up"
  // for std::bad_alloc, "start-up failed" for any other exception.
  [[noreturn]] static void EndWithOutOfMemory();
  [[noreturn]] static void EndWithFailure();

 private:
  const char* const previous_package_;
  const std::new_handler previous_handler_;
};

// Runs `step`, one start-up step of the package `package`, inside a StartupScope: memory that
// runs out ends the process with the package's line, and so does an exception out of `step`,
// which never leaves this function. Call it inside a package's once routine, so that nothing is
// ever thrown through the C library's once machinery.
template <typename Step>
void RunStartupStep(const char* package, Step&& step) noexcept {
  StartupScope scope(package);
  try {
    step();
  } catch (const std::bad_alloc&) {
    StartupScope::EndWithOutOfMemory();
  } catch (...) {
    StartupScope::EndWithFailure();
  }
}

}  // namespace common

#endif  // FRAMEWORK_COMMON_FATAL_H_
