// Running a short-lived program of the system and taking what it prints, within a time limit and
// a bound on its output, so that a program that hangs or prints without end costs that limit and
// nothing more: it is killed, with whatever it started, and reaped.
//
// Thread-safety: safe to call from many threads; each call waits for its own child only.
#ifndef MONITOR_COMMON_RUN_PROGRAM_H_
#define MONITOR_COMMON_RUN_PROGRAM_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "framework/common/error.h"

namespace monitor::common {

// The program could not be started; the detail is the system's text for the failure.
inline constexpr ::common::ErrorValue ErrProgramStart{"ErrProgramStart",
                                                      "cannot start the program"};
// The program had not closed its output and ended when its time limit passed.
inline constexpr ::common::ErrorValue ErrProgramTimedOut{"ErrProgramTimedOut",
                                                         "the program did not end in time"};
// The program wrote more than its output bound.
inline constexpr ::common::ErrorValue ErrProgramOutputTooLong{"ErrProgramOutputTooLong",
                                                              "the program wrote too much"};
// Waiting for the program's output failed; the detail is the system's text for the failure.
inline constexpr ::common::ErrorValue ErrProgramOutput{"ErrProgramOutput",
                                                       "cannot read the program's output"};

// Runs the program at `path` with the arguments `argv` (argv[0] first) and this process's
// environment, and gives what it wrote to its standard output once it has closed that and ended;
// its exit status is not looked at. The child runs in a process group of its own, with standard
// input and standard error on /dev/null, no other descriptor of this process, no blocked signal
// and SIGINT at its default action. When `limit` passes first, when it writes more than
// `max_output_bytes`, or when its output cannot be waited for, its process group is killed
// (SIGKILL) and the child reaped, and the result is ErrProgramTimedOut, ErrProgramOutputTooLong
// or ErrProgramOutput; ErrProgramStart when it cannot be started. No child is left running or
// unreaped by a call that returns. Throws std::bad_alloc only before the program is started,
// when room for its output cannot be had.
::common::Result<std::string> RunProgram(const std::string& path,
                                         const std::vector<std::string>& argv,
                                         std::chrono::milliseconds limit, size_t max_output_bytes);

}  // namespace monitor::common

#endif  // MONITOR_COMMON_RUN_PROGRAM_H_
