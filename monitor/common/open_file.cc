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

namespace {

bool IsFileOrDirectory(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

}  // namespace

::common::Result<FileDescriptor> OpenFileToRead(const std::string& path) {
  // What the path names is judged before anything is opened: opening a socket fails with a text
  // of its own, and opening a device may act on it. When the path cannot be looked up, the open
  // below fails with the system's text.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !IsFileOrDirectory(st)) return ErrNotRegularFile;
  // The path may name something else by the time of the open, so the type is checked once more
  // on the open descriptor. O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer,
  // and the open restarts after a signal, so nothing could end the wait; it stays set, as reads
  // of a regular file or a directory ignore it. O_NOCTTY: a terminal never becomes ours.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return ::common::Error(ErrOpenFile, std::strerror(errno));
  if (::fstat(file.get(), &st) != 0) return ::common::Error(ErrOpenFile, std::strerror(errno));
  if (!IsFileOrDirectory(st)) return ErrNotRegularFile;
  return file;
}

}  // namespace monitor::common
