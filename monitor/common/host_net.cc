// Network interfaces (from the system's interface list) and their counters (/proc/net/dev).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "monitor/common/host_metrics.h"
#include "monitor/common/host_read.h"
#include "monitor/common/open_file.h"

namespace monitor::common {
namespace {

using types::InterfaceRecord;
using types::NetIORecord;

int PrefixLength(const unsigned char* mask, size_t len) {
  int bits = 0;
  for (size_t i = 0; i < len; ++i) bits += __builtin_popcount(mask[i]);
  return bits;
}

// "address/prefix" of an IPv4 or IPv6 entry; empty for other families.
std::string Cidr(const struct sockaddr* addr, const struct sockaddr* mask) {
  // Sized for the longest IPv6 text, which also covers any IPv4 text.
  char text[INET6_ADDRSTRLEN] = {};
  int prefix = 0;
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr) return "";
    // With no netmask the address counts as a single host, /32 here and /128 below.
    prefix = 32;
    if (mask != nullptr) {
      const auto* m = reinterpret_cast<const struct sockaddr_in*>(mask);
      prefix = PrefixLength(reinterpret_cast<const unsigned char*>(&m->sin_addr), 4);
    }
  } else if (addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(addr);
    if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text)) == nullptr) return "";
    prefix = 128;
    if (mask != nullptr) {
      const auto* m = reinterpret_cast<const struct sockaddr_in6*>(mask);
      prefix = PrefixLength(reinterpret_cast<const unsigned char*>(&m->sin6_addr), 16);
    }
  } else {
    return "";
  }
  return std::string(text) + "/" + std::to_string(prefix);
}

std::string HardwareAddr(const struct sockaddr_ll* ll) {
  // Clamps the reported length to the sll_addr array so the loops never index past it.
  const size_t len = std::min<size_t>(ll->sll_halen, sizeof(ll->sll_addr));
  bool nonzero = false;
  for (size_t i = 0; i < len; ++i) nonzero = nonzero || ll->sll_addr[i] != 0;
  if (!nonzero) return "";  // an all-zero address (loopback, tunnels) is no address
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    if (i > 0) out.push_back(':');
    // High nibble then low nibble, so bytes 0x0a 0x1b read "0a:1b".
    out.push_back(kHex[ll->sll_addr[i] >> 4]);
    out.push_back(kHex[ll->sll_addr[i] & 0xF]);
  }
  return out;
}

// Gives nullopt rather than an empty list when none of the five bits is set, so a record's Flags
// is either absent or non-empty.
std::optional<std::vector<std::string>> FlagNames(unsigned int flags) {
  struct Flag {
    unsigned int bit;
    const char* name;
  };
  constexpr Flag kFlags[] = {{IFF_UP, "up"},
                             {IFF_BROADCAST, "broadcast"},
                             {IFF_LOOPBACK, "loopback"},
                             {IFF_POINTOPOINT, "pointtopoint"},
                             {IFF_MULTICAST, "multicast"}};
  std::vector<std::string> out;
  for (const Flag& f : kFlags) {
    if ((flags & f.bit) != 0) out.emplace_back(f.name);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

struct FreeIfAddrs {
  void operator()(struct ifaddrs* list) const { ::freeifaddrs(list); }
};

}  // namespace

std::optional<std::vector<InterfaceRecord>> ReadInterfaces() {
  struct ifaddrs* listed = nullptr;
  // getifaddrs failing is the only way this reader returns nullopt.
  if (::getifaddrs(&listed) != 0) return std::nullopt;
  // Held, so that the records' growth running out of memory frees the list too.
  std::unique_ptr<struct ifaddrs, FreeIfAddrs> list(listed);
  std::vector<InterfaceRecord> out;
  // Linear search by name; a new record starts with an engaged, empty Addrs. The returned
  // reference points into `out` and is used only until the next call may append.
  auto find = [&](std::string_view name) -> InterfaceRecord& {
    for (InterfaceRecord& r : out) {
      if (r.Name == name) return r;
    }
    InterfaceRecord r;
    r.Name = std::string(name);
    r.Addrs.emplace();
    out.push_back(std::move(r));
    return out.back();
  };
  for (const struct ifaddrs* ifa = list.get(); ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_name == nullptr) continue;
    std::string_view name = ifa->ifa_name;
    // An IPv4 alias label ("eth0:1") belongs to its interface.
    name = name.substr(0, name.find(':'));
    // The record is made before the null-address check, so an interface listed without any address
    // still appears.
    InterfaceRecord& r = find(name);
    if (ifa->ifa_addr == nullptr) continue;
    // The link-layer entry supplies the hardware address, the index and the flags, overriding
    // flags set from an address entry.
    if (ifa->ifa_addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const struct sockaddr_ll*>(ifa->ifa_addr);
      r.HardwareAddr = HardwareAddr(ll);
      r.Flags = FlagNames(ifa->ifa_flags);
      if (ll->sll_ifindex > 0) r.Index = ll->sll_ifindex;
    } else {
      // Address entries set flags only when no link-layer entry has yet.
      if (!r.Flags) r.Flags = FlagNames(ifa->ifa_flags);
      std::string cidr = Cidr(ifa->ifa_addr, ifa->ifa_netmask);
      if (!cidr.empty()) r.Addrs->push_back({std::move(cidr)});
    }
  }
  // The names are already copied into records, so the list can be freed before the lookups below.
  list.reset();

  for (InterfaceRecord& r : out) {
    // Interfaces without a link-layer entry are rare; only those need a lookup by name.
    if (r.Index == 0) r.Index = ::if_nametoindex(r.Name.c_str());
  }
  // One datagram socket serves every MTU request; if it cannot be opened, MTU stays unset for all
  // records.
  if (const FileDescriptor sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); sock.get() >= 0) {
    for (InterfaceRecord& r : out) {
      struct ifreq req {};
      // `req` is zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays terminated.
      std::strncpy(req.ifr_name, r.Name.c_str(), IFNAMSIZ - 1);
      if (::ioctl(sock.get(), SIOCGIFMTU, &req) == 0) r.MTU = req.ifr_mtu;
    }
  }
  // Stable, so records with equal indexes, such as those left at 0, keep the order the list gave
  // them.
  std::stable_sort(out.begin(), out.end(), [](const InterfaceRecord& a, const InterfaceRecord& b) {
    return a.Index < b.Index;
  });
  return out;
}

std::optional<std::vector<NetIORecord>> ReadNetIOCounters() {
  const std::optional<std::string> text = host::ReadFile(host::ProcPath("net/dev"));
  if (!text) return std::nullopt;
  const std::vector<std::string_view> lines = host::Lines(*text);
  std::vector<NetIORecord> out;
  // A file holding only the two header lines yields an empty list, not nullopt.
  for (size_t i = 2; i < lines.size(); ++i) {  // two header lines
    if (host::Trim(lines[i]).empty()) continue;
    // The last colon splits name from counters, so "ens3:5 ..." parses without a blank.
    const size_t colon = lines[i].rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> f = host::Fields(lines[i].substr(colon + 1));
    // Each line needs 8 receive and 8 transmit columns; any malformed line fails the whole list.
    if (f.size() < 16) return std::nullopt;
    NetIORecord r;
    r.Name = std::string(host::Trim(lines[i].substr(0, colon)));
    struct Column {
      // Columns 1 to 5 are the receive side and 9 to 13 the transmit side; 6 to 8 and 14 to 16 are
      // never read.
      size_t index;  // 1-based column after the colon
      uint64_t NetIORecord::*member;
    };
    constexpr Column kColumns[] = {{1, &NetIORecord::BytesRecv},    {2, &NetIORecord::PacketsRecv},
                                   {3, &NetIORecord::Errin},        {4, &NetIORecord::Dropin},
                                   {5, &NetIORecord::Fifoin},       {9, &NetIORecord::BytesSent},
                                   {10, &NetIORecord::PacketsSent}, {11, &NetIORecord::Errout},
                                   {12, &NetIORecord::Dropout},     {13, &NetIORecord::Fifoout}};
    for (const Column& c : kColumns) {
      // A non-number or a negative value in any read column fails the whole list.
      if (!host::ParseU64(f[c.index - 1], &(r.*c.member))) return std::nullopt;
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace monitor::common
