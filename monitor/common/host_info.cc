// The host record, the clock-tick rate and the boot time. The distribution is found in the
// release files under /etc, with the lsb_release program's answer where those do not name it;
// the virtualisation system from marks that hypervisors and container runtimes leave in /proc.
#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include "framework/common/fatal.h"
#include "framework/common/thread_annotations.h"
#include "monitor/common/host_metrics.h"
#include "monitor/common/host_metrics_internal.h"
#include "monitor/common/host_read.h"
#include "monitor/common/run_program.h"

namespace monitor::common {
namespace {

using host::EtcPath;
using host::ProcPath;
using host::ReadFile;

::common::Mutex g_boot_mu;
std::optional<uint64_t> g_boot_time GUARDED_BY(g_boot_mu);

::common::Mutex g_lsb_mu;
std::function<std::optional<std::string>()> g_lsb_hook GUARDED_BY(g_lsb_mu);
std::optional<std::optional<std::string>> g_lsb_output GUARDED_BY(g_lsb_mu);  // kept answer

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool Contains(const std::optional<std::string>& text, std::string_view what) {
  return text && text->find(what) != std::string::npos;
}

struct Virtualization {
  std::string system;
  std::string role;
};

// Innermost environment first: a container inside a virtual machine reports the container.
Virtualization DetectVirtualization() {
  const std::optional<std::string> cgroup = ReadFile(ProcPath("self/cgroup"));
  const std::optional<std::string> environ1 = ReadFile(ProcPath("1/environ"));
  if (Contains(environ1, "container=lxc")) return {"lxc", "guest"};
  if (Contains(cgroup, "docker")) return {"docker", "guest"};
  if (Contains(cgroup, "lxc")) return {"lxc", "guest"};
  if (Contains(cgroup, "machine-rkt")) return {"rkt", "guest"};

  const std::optional<std::string> status = ReadFile(ProcPath("self/status"));
  if (Contains(status, "s_context:") || Contains(status, "VxID:")) {
    return {"linux-vserver", "guest"};
  }
  if (host::FileExists(ProcPath("vz")) && !host::FileExists(ProcPath("bc"))) {
    return {"openvz", "guest"};
  }
  if (host::FileExists(ProcPath("bc"))) return {"openvz", "host"};

  if (host::FileExists(ProcPath("xen"))) {
    if (Contains(ReadFile(ProcPath("xen/capabilities")), "control_d")) return {"xen", "host"};
    return {"xen", "guest"};
  }
  const std::optional<std::string> modules = ReadFile(ProcPath("modules"));
  if (Contains(modules, "vboxguest")) return {"vbox", "guest"};
  if (Contains(modules, "vmw_balloon") || Contains(modules, "vmware")) return {"vmware", "guest"};
  const std::optional<std::string> cpuinfo = ReadFile(ProcPath("cpuinfo"));
  if (Contains(cpuinfo, "QEMU Virtual CPU") || Contains(cpuinfo, "Common KVM processor") ||
      Contains(cpuinfo, "Common 32-bit KVM processor") ||
      Contains(ReadFile(ProcPath("bus/pci/devices")), "virtio-pci")) {
    return {"kvm", "guest"};
  }
  if (Contains(modules, "kvm")) return {"kvm", "host"};
  if (Contains(modules, "vboxdrv")) return {"vbox", "host"};
  return {};
}

std::optional<uint64_t> ReadBootTime() {
  const Virtualization v = DetectVirtualization();
  if (v.role == "guest" && (v.system == "lxc" || v.system == "docker")) {
    const std::optional<std::string> uptime = ReadFile(ProcPath("uptime"));
    if (!uptime) return std::nullopt;
    const std::vector<std::string_view> f = host::Fields(*uptime);
    double up = 0;
    if (f.empty() || !host::ParseDouble(f[0], &up) || up < 0) return std::nullopt;
    const double boot = NowSeconds() - up;
    return boot > 0 ? static_cast<uint64_t>(boot) : 0;
  }
  const std::optional<std::string> stat = ReadFile(ProcPath("stat"));
  if (!stat) return std::nullopt;
  for (std::string_view line : host::Lines(*stat)) {
    const std::vector<std::string_view> f = host::Fields(line);
    if (f.size() >= 2 && f[0] == "btime") {
      uint64_t v = 0;
      if (host::ParseU64(f[1], &v)) return v;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// KEY=value lines (quotes around the value dropped).
std::string KeyValue(const std::optional<std::string>& text, std::string_view key) {
  if (!text) return "";
  for (std::string_view line : host::Lines(*text)) {
    line = host::Trim(line);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || host::Trim(line.substr(0, eq)) != key) continue;
    std::string_view v = host::Trim(line.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
  }
  return "";
}

// The version after "release " in a release file's text ("CentOS Linux release 7.9.2009").
std::string ReleaseVersion(std::string_view text) {
  const size_t at = text.find("release ");
  if (at == std::string_view::npos) return "";
  std::string_view rest = text.substr(at + 8);
  size_t n = 0;
  while (n < rest.size() && ((rest[n] >= '0' && rest[n] <= '9') || rest[n] == '.')) ++n;
  return std::string(rest.substr(0, n));
}

// lsb_release is given this long: it takes 0.1 to 1 s on a loaded machine, and a snapshot that
// waits for it must still end well within the 15 s between reports.
constexpr std::chrono::seconds kLsbReleaseTimeout{5};
// Its output beyond this is no answer: the program's whole answer is a few lines.
constexpr size_t kLsbReleaseOutputLimitBytes = size_t{64} << 10;

// Output of "lsb_release -a"; nullopt when the program is missing, cannot be started, does not
// end within kLsbReleaseTimeout or writes more than kLsbReleaseOutputLimitBytes (it is killed and
// reaped then).
std::optional<std::string> RunLsbRelease() {
  for (const char* path : {"/usr/bin/lsb_release", "/bin/lsb_release"}) {
    if (::access(path, X_OK) != 0) continue;
    ::common::Result<std::string> out =
        RunProgram(path, {"lsb_release", "-a"}, kLsbReleaseTimeout, kLsbReleaseOutputLimitBytes);
    if (!out) return std::nullopt;
    // Kept for the life of the process: only its own size, not the room the bound asked for.
    out->shrink_to_fit();
    return std::move(*out);
  }
  return std::nullopt;
}

// The program's answer, run once and kept: the installed distribution does not change while the
// agent runs, and the program takes far longer than a whole snapshot. A run that failed is kept
// as no answer and not tried again, so that a program that hangs costs one snapshot its time
// limit once, not every snapshot.
std::optional<std::string> LsbReleaseOutput() {
  ::common::MutexLock lock(g_lsb_mu);
  if (g_lsb_hook) return g_lsb_hook();
  if (!g_lsb_output) g_lsb_output = RunLsbRelease();
  return *g_lsb_output;
}

// "Distributor ID:\tDebian" -> "Debian".
std::string LsbField(const std::optional<std::string>& out, std::string_view key) {
  if (!out) return "";
  for (std::string_view line : host::Lines(*out)) {
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && host::Trim(line.substr(0, colon)) == key) {
      return std::string(host::Trim(line.substr(colon + 1)));
    }
  }
  return "";
}

std::string Family(std::string_view platform) {
  struct Entry {
    std::string_view platform;
    std::string_view family;
  };
  constexpr Entry kFamilies[] = {
      {"debian", "debian"},       {"ubuntu", "debian"},   {"linuxmint", "debian"},
      {"raspbian", "debian"},     {"oracle", "rhel"},     {"centos", "rhel"},
      {"redhat", "rhel"},         {"scientific", "rhel"}, {"amazon", "rhel"},
      {"rocky", "rhel"},          {"almalinux", "rhel"},  {"cloudlinux", "rhel"},
      {"fedora", "fedora"},       {"suse", "suse"},       {"opensuse", "suse"},
      {"opensuse-leap", "suse"},  {"sles", "suse"},       {"gentoo", "gentoo"},
      {"arch", "arch"},           {"manjaro", "arch"},    {"alpine", "alpine"},
      {"slackware", "slackware"}, {"coreos", "coreos"},
  };
  for (const Entry& e : kFamilies) {
    if (e.platform == platform) return std::string(e.family);
  }
  return "";
}

// Platform name and version from a Red Hat style release file.
void FromRedhatRelease(std::string_view text, std::string* platform, std::string* version) {
  const std::string lower = host::ToLower(text);
  struct Name {
    std::string_view mark;
    std::string_view platform;
  };
  constexpr Name kNames[] = {{"centos", "centos"},        {"red hat", "redhat"},
                             {"fedora", "fedora"},        {"rocky", "rocky"},
                             {"almalinux", "almalinux"},  {"scientific", "scientific"},
                             {"cloudlinux", "cloudlinux"}};
  *platform = "";
  for (const Name& n : kNames) {
    if (lower.find(n.mark) != std::string::npos) {
      *platform = std::string(n.platform);
      break;
    }
  }
  if (platform->empty()) {
    const std::vector<std::string_view> words = host::Fields(lower);
    if (!words.empty()) *platform = std::string(words.front());
  }
  *version = ReleaseVersion(text);
}

void DetectPlatform(types::HostRecord* h) {
  const std::optional<std::string> lsb_file = ReadFile(EtcPath("lsb-release"));
  std::string lsb_id = KeyValue(lsb_file, "DISTRIB_ID");
  std::string lsb_release = KeyValue(lsb_file, "DISTRIB_RELEASE");
  auto ask_program = [&] {
    if (!lsb_id.empty()) return;
    const std::optional<std::string> out = LsbReleaseOutput();
    lsb_id = LsbField(out, "Distributor ID");
    lsb_release = LsbField(out, "Release");
  };

  std::string platform, version;
  std::optional<std::string> text;
  if ((text = ReadFile(EtcPath("oracle-release"))) ||
      (text = ReadFile(EtcPath("enterprise-release")))) {
    platform = "oracle";
    version = ReleaseVersion(*text);
  } else if ((text = ReadFile(EtcPath("debian_version")))) {
    ask_program();
    const std::string id = host::ToLower(lsb_id);
    if (id == "ubuntu" || id == "linuxmint" || id == "raspbian") {
      platform = id;
      version = lsb_release;
    } else {
      platform = "debian";
      version = std::string(host::Trim(*text));
    }
  } else if ((text = ReadFile(EtcPath("redhat-release")))) {
    FromRedhatRelease(*text, &platform, &version);
  } else if ((text = ReadFile(EtcPath("system-release")))) {
    FromRedhatRelease(*text, &platform, &version);
    if (host::ToLower(*text).find("amazon") != std::string::npos) platform = "amazon";
  } else if ((text = ReadFile(EtcPath("gentoo-release")))) {
    platform = "gentoo";
    version = ReleaseVersion(*text);
  } else if ((text = ReadFile(EtcPath("SuSE-release")))) {
    platform = host::ToLower(*text).find("opensuse") != std::string::npos ? "opensuse" : "suse";
    version = KeyValue(text, "VERSION");
  } else if ((text = ReadFile(EtcPath("slackware-version")))) {
    platform = "slackware";
    const std::vector<std::string_view> words = host::Fields(*text);
    if (words.size() >= 2) version = std::string(words[1]);
  } else if (host::FileExists(EtcPath("arch-release"))) {
    platform = "arch";
  } else if ((text = ReadFile(EtcPath("alpine-release")))) {
    platform = "alpine";
    version = std::string(host::Trim(*text));
  } else if (!lsb_id.empty()) {
    platform = host::ToLower(lsb_id);
    version = lsb_release;
  } else if ((text = ReadFile(EtcPath("os-release")))) {
    platform = host::ToLower(KeyValue(text, "ID"));
    version = KeyValue(text, "VERSION_ID");
  } else {
    ask_program();
    platform = host::ToLower(lsb_id);
    version = lsb_release;
  }
  h->Platform = platform;
  h->PlatformFamily = Family(platform);
  h->PlatformVersion = version;
}

std::string HostID() {
  if (auto uuid = ReadFile(host::SysPath("class/dmi/id/product_uuid"))) {
    const std::string_view v = host::Trim(*uuid);
    if (!v.empty()) return host::ToLower(v);
  }
  if (auto id = ReadFile(EtcPath("machine-id"))) {
    const std::string_view v = host::Trim(*id);
    if (v.size() == 32) {
      return std::string(v.substr(0, 8)) + "-" + std::string(v.substr(8, 4)) + "-" +
             std::string(v.substr(12, 4)) + "-" + std::string(v.substr(16, 4)) + "-" +
             std::string(v.substr(20, 12));
    }
  }
  if (auto boot = ReadFile(ProcPath("sys/kernel/random/boot_id"))) {
    return host::ToLower(host::Trim(*boot));
  }
  return "";
}

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

uint64_t CountProcs() {
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(ProcPath("").c_str()));
  if (dir == nullptr) return 0;
  uint64_t n = 0;
  while (const struct dirent* e = ::readdir(dir.get())) {
    const char* p = e->d_name;
    if (*p == '\0') continue;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '\0') ++n;
  }
  return n;
}

}  // namespace

namespace host {
void SetLsbReleaseForTest(std::function<std::optional<std::string>()> fn) {
  ::common::MutexLock lock(g_lsb_mu);
  g_lsb_hook = std::move(fn);
}
void ResetBootTimeForTest() {
  ::common::MutexLock lock(g_boot_mu);
  g_boot_time.reset();
}
}  // namespace host

int64_t ClockTicksPerSecond() {
  static const int64_t ticks = [] {
    const long t = ::sysconf(_SC_CLK_TCK);
    return t > 0 ? static_cast<int64_t>(t) : int64_t{100};
  }();
  return ticks;
}

uint64_t BootTime() {
  ::common::MutexLock lock(g_boot_mu);
  if (!g_boot_time) {
    // A failed read is not kept: the next use tries again.
    g_boot_time = ReadBootTime();
    if (!g_boot_time) return 0;
  }
  return *g_boot_time;
}

void InitHostMetrics() {
  ::common::RunStartupStep("host", [] {
    ClockTicksPerSecond();
    BootTime();
  });
}

types::HostRecord ReadHostInfo() {
  types::HostRecord h;
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) == 0) h.Hostname = name;
  h.BootTime = BootTime();
  const double now = NowSeconds();
  if (h.BootTime > 0 && now > static_cast<double>(h.BootTime)) {
    h.Uptime = static_cast<uint64_t>(now) - std::min(static_cast<uint64_t>(now), h.BootTime);
  }
  h.Procs = CountProcs();
  h.OS = "linux";
  DetectPlatform(&h);
  struct utsname u {};
  if (::uname(&u) == 0) {
    h.KernelVersion = u.release;
    h.KernelArch = u.machine;
  }
  const Virtualization v = DetectVirtualization();
  h.VirtualizationSystem = v.system;
  h.VirtualizationRole = v.role;
  h.HostID = HostID();
  return h;
}

}  // namespace monitor::common
