// Opening the files of the host and of the configuration for reading, so that a path naming a
// FIFO, a device or a socket can neither hold the open forever nor feed a read that never ends.
//
// Thread-safety: the function and a distinct FileDescriptor per thread are safe from many threads.
#ifndef MONITOR_COMMON_OPEN_FILE_H_
#define MONITOR_COMMON_OPEN_FILE_H_

#include <string>

#include "framework/common/error.h"

namespace monitor::common {

// The path names something other than a regular file or a directory (a FIFO, a character or
// block device, a socket), after symbolic links are followed.
inline constexpr ::common::ErrorValue ErrNotRegularFile{"ErrNotRegularFile", "not a regular file"};
// The open failed; the detail is the system's text for the failure ("No such file or directory").
inline constexpr ::common::ErrorValue ErrOpenFile{"ErrOpenFile", "cannot open"};

// One open file descriptor, closed on destruction; -1 when it holds none.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens `path` read-only and close-on-exec when it is a regular file (files under /proc and /sys
// are) or a directory (whose first read fails with EISDIR). A path whose type is any other is not
// opened at all. The open itself never blocks: it is made non-blocking, and the file's type is
// checked again on the open descriptor (the path may have changed meanwhile). The descriptor stays
// non-blocking, which reads of a regular file or a directory ignore. Gives ErrNotRegularFile for
// any other type, ErrOpenFile with the system's text when the open fails.
::common::Result<FileDescriptor> OpenFileToRead(const std::string& path);

}  // namespace monitor::common

#endif  // MONITOR_COMMON_OPEN_FILE_H_
