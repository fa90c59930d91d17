#include "monitor/common/rpc/proxy.h"

#include <algorithm>
#include <cctype>

namespace monitor::rpc {
namespace {

constexpr std::string_view kLoopback = "localhost,127.0.0.0/8,::1";

std::string FirstSet(const GetEnvFn& getenv, const char* upper, const char* lower) {
  std::string v = getenv(upper);
  if (v.empty()) v = getenv(lower);
  return v;
}

}  // namespace

ProxyChoice ChooseProxy(std::string_view url, const GetEnvFn& getenv) {
  std::string scheme;
  const size_t sep = url.find("://");
  if (sep != std::string_view::npos) scheme = std::string(url.substr(0, sep));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  ProxyChoice choice;
  choice.proxy = scheme == "https" ? FirstSet(getenv, "HTTPS_PROXY", "https_proxy")
                                   : FirstSet(getenv, "HTTP_PROXY", "http_proxy");
  const std::string listed = FirstSet(getenv, "NO_PROXY", "no_proxy");
  choice.no_proxy = std::string(kLoopback);
  if (listed.empty()) return choice;
  // A "*" entry bypasses the proxy for every host; the library knows it only as the whole list.
  size_t start = 0;
  while (start <= listed.size()) {
    size_t end = listed.find(',', start);
    if (end == std::string::npos) end = listed.size();
    std::string_view entry = std::string_view(listed).substr(start, end - start);
    while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.front()))) {
      entry.remove_prefix(1);
    }
    while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.back()))) {
      entry.remove_suffix(1);
    }
    if (entry == "*") {
      choice.no_proxy.assign(1, '*');
      return choice;
    }
    start = end + 1;
  }
  choice.no_proxy += "," + listed;
  return choice;
}

}  // namespace monitor::rpc
