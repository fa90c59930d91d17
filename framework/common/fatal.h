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

// While one exists, the package `package` is running a start-up step on the thread that made it:
// an allocation on that thread that finds no memory ends the process with "<package>: out of
// memory at start-up" (through the new handler, so no exception is made, which itself may need
// memory that is not there). Scopes nest on a thread; the innermost names the line, and each puts
// back the package it found. Scopes may live on several threads at once. An allocation that fails
// on a thread inside no scope is not guarded: it meets the new handler that was in place before
// the first live scope, or throws std::bad_alloc if there was none. The first live scope on any
// thread installs the start-up new handler and the last to end puts back the one found, so once
// no scope is left on any thread, memory that runs out does what it did before start-up (a
// handler set while a scope lives is replaced then). `package` must outlive the scope.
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
};

// Runs `step`, one start-up step of the package `package`, inside a StartupScope on the calling
// thread: memory that runs out on that thread ends the process with the package's line, and so
// does an exception out of `step`, which never leaves this function (it is noexcept). So it may be
// called inside a once routine without throwing through the C library's once machinery, and
// outside one as well; whether `step` runs only once is up to the caller. Callable from any thread.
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
