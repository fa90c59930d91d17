// Test helpers for the host-metrics reader: pointing HOST_PROC, HOST_SYS, HOST_ETC and HOST_DEV
// at fixture trees, building small trees on the fly, and leaving a socket file in one.
#ifndef MONITOR_COMMON_HOST_TESTING_H_
#define MONITOR_COMMON_HOST_TESTING_H_

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "monitor/common/host_metrics_internal.h"

namespace monitor::common::testing {

// Absolute path of a directory under testdata/ (tests run in this package's source folder).
inline std::string TestData(const std::string& rel) {
  return std::filesystem::absolute("testdata/" + rel).string();
}

// Sets the four roots to <base>/proc, <base>/sys, <base>/etc and <base>/dev for its lifetime,
// and forgets the kept boot time on entry and exit.
class ScopedRoots {
 public:
  explicit ScopedRoots(const std::string& base) {
    ::setenv("HOST_PROC", (base + "/proc").c_str(), 1);
    ::setenv("HOST_SYS", (base + "/sys").c_str(), 1);
    ::setenv("HOST_ETC", (base + "/etc").c_str(), 1);
    ::setenv("HOST_DEV", (base + "/dev").c_str(), 1);
    host::ResetBootTimeForTest();
  }
  ~ScopedRoots() {
    for (const char* name : {"HOST_PROC", "HOST_SYS", "HOST_ETC", "HOST_DEV"}) ::unsetenv(name);
    host::ResetBootTimeForTest();
  }
  ScopedRoots(const ScopedRoots&) = delete;
  ScopedRoots& operator=(const ScopedRoots&) = delete;
};

// A temporary tree of files given as (relative path, content) pairs, removed on destruction.
class TempTree {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;
  explicit TempTree(std::initializer_list<std::pair<std::string, std::string>> files)
      : TempTree(Files(files)) {}
  explicit TempTree(const Files& files) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hostXXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    for (const auto& [rel, content] : files) Write(rel, content);
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  void Write(const std::string& rel, const std::string& content) const {
    const std::filesystem::path p = std::filesystem::path(root_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// Leaves a Unix socket file at `path` (bound, then closed; the file stays); false on failure.
inline bool BindUnixSocket(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return bound;
}

}  // namespace monitor::common::testing

#endif  // MONITOR_COMMON_HOST_TESTING_H_
