#include "monitor/common/rpc/proxy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace monitor::rpc {
namespace {

constexpr std::string_view kLoopback = "localhost,127.0.0.0/8,::1";

// Whether `host`, as the URL parser gives it (IPv4 forms such as 127.1 or 0x7f000001 already
// written as dotted quads, IPv6 literals in brackets), names this machine: "localhost", an
// address of 127.0.0.0/8, ::1, or an IPv4-mapped IPv6 address of 127.0.0.0/8. Names are not
// looked up.
bool IsLoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!host.empty() && host.back() == '.') host.pop_back();  // a fully qualified name
  if (host == "localhost") return true;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    host = host.substr(0, host.find('%'));  // a zone id
    in6_addr a6{};
    if (::inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;
    return IN6_IS_ADDR_LOOPBACK(&a6) || (IN6_IS_ADDR_V4MAPPED(&a6) && a6.s6_addr[12] == 127);
  }
  in_addr a4{};
  if (::inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
  return (ntohl(a4.s_addr) >> 24) == 127;
}

// Whether the host of `url` is a loopback host; false when the URL cannot be parsed, which
// leaves the decision to the HTTP library's bypass list.
bool HasLoopbackHost(std::string_view url) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u) return false;
  // As the HTTP library reads the URL when it connects: a URL without a scheme is taken as
  // http, and the host's percent-escapes are decoded.
  if (curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return false;
  }
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, CURLU_URLDECODE) != CURLUE_OK) return false;
  const std::unique_ptr<char, decltype(&curl_free)> owned(host, &curl_free);
  return IsLoopbackHost(host);
}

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
  // The URL is parsed only when there is a proxy to bypass.
  if (!choice.proxy.empty() && HasLoopbackHost(url)) choice.proxy.clear();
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
