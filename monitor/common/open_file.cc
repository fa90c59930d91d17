#include "monitor/common/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace monitor::common {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

::common::Result<FileDescriptor> OpenFileToRead(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer, and the open restarts
  // after a signal, so nothing could end the wait. O_NOCTTY: a terminal never becomes ours.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return ::common::Error(ErrOpenFile, std::strerror(errno));
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return ::common::Error(ErrOpenFile, std::strerror(errno));
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return ErrNotRegularFile;
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return ::common::Error(ErrOpenFile, std::strerror(errno));
  }
  return file;
}

}  // namespace monitor::common
