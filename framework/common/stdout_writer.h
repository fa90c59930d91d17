// The process-wide writer for standard output.
//
// Every part of the process that prints (the agent's progress lines, the logger's lines, the
// signature drivers' rejection lines) goes through WriteStdout, so that lines never interleave
// mid-line. Safe to call from many threads.
#ifndef FRAMEWORK_COMMON_STDOUT_WRITER_H_
#define FRAMEWORK_COMMON_STDOUT_WRITER_H_

#include <string_view>

namespace common {

// Writes `bytes` to standard output exactly as given (no line end is added), with one write
// system call unless the kernel accepts only part of it. A standard output set non-blocking that
// is full is waited for, as a blocking one would be, so the bytes come out whole and once. Returns
// false when the write failed.
bool WriteStdout(std::string_view bytes);

// Writes `line` followed by one line feed, in one write.
bool WriteStdoutLine(std::string_view line);

}  // namespace common

#endif  // FRAMEWORK_COMMON_STDOUT_WRITER_H_
