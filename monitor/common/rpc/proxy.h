// The proxy choice for node calls, made from the usual environment variables so that the HTTP
// library itself reads none of them.
//
// Pure function of its inputs; safe from any thread.
#ifndef MONITOR_COMMON_RPC_PROXY_H_
#define MONITOR_COMMON_RPC_PROXY_H_

#include <functional>
#include <string>
#include <string_view>

namespace monitor::rpc {

struct ProxyChoice {
  std::string proxy;     // proxy URL, empty for a direct connection
  std::string no_proxy;  // hosts that bypass the proxy, in the HTTP library's list form
};

// Environment lookup: the variable's value, or empty text when unset.
using GetEnvFn = std::function<std::string(const char*)>;

// The proxy for `url`: HTTPS_PROXY then https_proxy for https URLs, HTTP_PROXY then http_proxy
// otherwise; NO_PROXY then no_proxy for the bypass list. An empty value counts as unset. A
// loopback host ("localhost", 127.0.0.0/8, ::1, an IPv4-mapped address of 127.0.0.0/8, in any
// spelling the URL parser accepts) is never proxied: its proxy is empty. Names are not looked up.
ProxyChoice ChooseProxy(std::string_view url, const GetEnvFn& getenv);

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_PROXY_H_
