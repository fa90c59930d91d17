// For tests that look names up: running a piece of a test where every host name lookup goes to
// a resolver of the test's own, on a loopback of its own, so that no lookup leaves the machine.
#ifndef MONITOR_AGENT_OWN_RESOLVER_TEST_UTIL_H_
#define MONITOR_AGENT_OWN_RESOLVER_TEST_UTIL_H_

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace monitor::agent::test_util {

// How a RunWithOwnResolver went.
struct OwnResolverRun {
  std::string unavailable;  // why the namespaces could not be made; empty when it ran
  // What failed once they were made, or empty. It fails no test by itself: the caller asserts
  // it empty.
  std::string failed;
  std::vector<std::string> names;  // the names the resolver was asked, in order of arrival
};

// The name of a DNS query's first question ("" when the query is cut short).
inline std::string QuestionName(const unsigned char* query, size_t size) {
  constexpr size_t kHeaderBytes = 12;
  std::string name;
  size_t at = kHeaderBytes;
  while (at < size && query[at] != 0) {
    const size_t label = query[at];
    if (label > 63 || at + 1 + label > size) return "";
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(query + at + 1), label);
    at += 1 + label;
  }
  return name;
}

// Answers every DNS query on the UDP socket `fd` with "no such name" (the query sent back with
// the reply flags), recording the names asked, until `stop_fd` becomes readable. `names` is
// read once the thread running this has been joined.
inline void AnswerNoSuchName(int fd, int stop_fd, std::vector<std::string>* names) {
  while (true) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    unsigned char packet[512];
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    const ssize_t n =
        ::recvfrom(fd, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 12) continue;
    names->push_back(QuestionName(packet, static_cast<size_t>(n)));
    packet[2] |= 0x80;  // a response
    packet[3] = 0x83;   // recursion available, NXDOMAIN
    ::sendto(fd, packet, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), from_len);
  }
}

// Writes `text` to a new file under `dir` and bind-mounts it over `target`; "" or the reason.
inline std::string BindText(const std::string& dir, const char* name, const std::string& text,
                            const char* target) {
  const std::string path = dir + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "open " + path + ": " + std::strerror(errno);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) return "write " + path;
  if (::mount(path.c_str(), target, nullptr, MS_BIND, nullptr) != 0) {
    return std::string("mount ") + target + ": " + std::strerror(errno);
  }
  return "";
}

// Brings the loopback interface of the calling thread's network namespace up; "" or the reason.
inline std::string LoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq lo{};
  std::memcpy(lo.ifr_name, "lo", 3);
  std::string why;
  if (::ioctl(fd, SIOCGIFFLAGS, &lo) != 0) {
    why = std::string("loopback flags: ") + std::strerror(errno);
  } else {
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &lo) != 0) {
      why = std::string("loopback up: ") + std::strerror(errno);
    }
  }
  ::close(fd);
  return why;
}

// Where the C library looks for a name service cache daemon's socket.
inline constexpr const char* kNscdDir = "/var/run/nscd";

// Where the C library reads the services database.
inline constexpr const char* kServicesPath = "/etc/services";

// The namespaces of the calling thread's own, with loopback up and the lookup files in place
// (with `services` as the services database, unless empty); "" or the reason why they could not
// be made.
inline std::string EnterOwnNamespaces(const std::string& dir, const std::string& services) {
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    return std::string("unshare: ") + std::strerror(errno);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mount /: ") + std::strerror(errno);
  }
  std::string why = LoopbackUp();
  if (why.empty()) why = BindText(dir, "resolv.conf", "nameserver 127.0.0.1\n", "/etc/resolv.conf");
  if (why.empty()) {
    why = BindText(dir, "hosts", "127.0.0.1 localhost\n::1 localhost\n", "/etc/hosts");
  }
  if (why.empty()) {
    why =
        BindText(dir, "nsswitch.conf", "hosts: files dns\nservices: files\n", "/etc/nsswitch.conf");
  }
  if (why.empty() && !services.empty()) {
    // A bind needs a file to cover: where the system has no database, none can be put in place.
    if (::access(kServicesPath, F_OK) != 0) {
      why = std::string("no ") + kServicesPath + " to cover: " + std::strerror(errno);
    } else {
      why = BindText(dir, "services", services, kServicesPath);
    }
  }
  // A name service cache daemon, where one runs, is asked before all these and would answer
  // from the host's resolver: an empty directory hides its socket.
  struct stat nscd;
  if (why.empty() && ::stat(kNscdDir, &nscd) == 0 && S_ISDIR(nscd.st_mode)) {
    const std::string empty = dir + "/empty";
    if (::mkdir(empty.c_str(), 0755) != 0 ||
        ::mount(empty.c_str(), kNscdDir, nullptr, MS_BIND, nullptr) != 0) {
      why = std::string("mount ") + kNscdDir + ": " + std::strerror(errno);
    }
  }
  return why;
}

// Runs `body` on a thread of its own, in a mount and a network namespace of that thread's own:
// nothing it sends can leave the machine, /etc/hosts names localhost only, /etc/nsswitch.conf
// sends host lookups to that file and to DNS (no cache daemon is asked), and /etc/resolv.conf names
// a resolver on the namespace's 127.0.0.1 that answers every name "no such name". With `services`
// given, /etc/services holds that text alone. When the namespaces cannot be made (not root, say),
// `body` does not run and the result says why; when the resolver cannot start in them, `body`
// does not run and the result says what failed. The namespaces go away with the thread; the C
// library notices the files changed back at its next lookup.
inline OwnResolverRun RunWithOwnResolver(const std::function<void()>& body,
                                         const std::string& services = "") {
  OwnResolverRun run;
  char dir_template[] = "/tmp/own_resolver_XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) {
    run.unavailable = std::string("mkdtemp: ") + std::strerror(errno);
    return run;
  }
  const std::string dir = dir_template;
  std::thread([&] {
    run.unavailable = EnterOwnNamespaces(dir, services);
    if (!run.unavailable.empty()) return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int stop[2] = {-1, -1};
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::pipe2(stop, O_CLOEXEC) != 0) {
      run.failed = std::string("resolver socket: ") + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return;
    }
    std::thread resolver(AnswerNoSuchName, fd, stop[0], &run.names);
    body();
    ::close(stop[1]);  // wakes the resolver: the end of the pipe reads as ready
    resolver.join();
    ::close(stop[0]);
    ::close(fd);
  }).join();
  for (const char* name : {"resolv.conf", "hosts", "nsswitch.conf", "services"}) {
    ::unlink((dir + "/" + name).c_str());
  }
  ::rmdir((dir + "/empty").c_str());
  ::rmdir(dir.c_str());
  return run;
}

}  // namespace monitor::agent::test_util

#endif  // MONITOR_AGENT_OWN_RESOLVER_TEST_UTIL_H_
