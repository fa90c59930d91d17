/*
 * Checks ChooseProxy against table-driven cases, each with its own fake environment built from a
 * map, so the process's real variables are never read. The first test covers which variable wins
 * for each scheme, how empty values fall through, and how the bypass list is built. The second
 * covers loopback hosts in many spellings losing their proxy.
 */
#include "monitor/common/rpc/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace monitor::rpc {
namespace {

// Upper-case names win over lower-case ones, and an empty value falls through to the lower-case
// name. Scheme matching ignores case, a URL without "://" counts as http, and ftp also uses
// HTTP_PROXY. An https URL reads only the https variables, so a set HTTP_PROXY gives it no proxy.
TEST(ChooseProxyTest, Table) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    std::string_view url;
    Env env;
    std::string want_proxy;
    std::string want_no_proxy;
  };
  // ChooseProxy always starts no_proxy with this loopback list; listed entries are appended after
  // a comma exactly as given, spaces kept.
  const std::string lo = "localhost,127.0.0.0/8,::1";
  const Case cases[] = {
      {"http://node:8801", {}, "", lo},
      {"http://node:8801",
       {{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:2"}},
       "http://up:1",
       lo},
      {"http://node:8801",
       {{"HTTP_PROXY", ""}, {"http_proxy", "http://low:2"}},
       "http://low:2",
       lo},
      {"http://node:8801", {{"HTTPS_PROXY", "http://s:3"}}, "", lo},
      {"HTTPS://node:8801",
       {{"HTTP_PROXY", "http://p:1"}, {"https_proxy", "http://s:3"}},
       "http://s:3",
       lo},
      {"node:8801", {{"http_proxy", "http://p:1"}}, "http://p:1", lo},
      {"http://node",
       {{"NO_PROXY", "a.example, .b.example"}, {"no_proxy", "ignored"}},
       "",
       lo + ",a.example, .b.example"},
      {"http://node", {{"NO_PROXY", ""}, {"no_proxy", "c.example"}}, "", lo + ",c.example"},
      {"http://node", {{"NO_PROXY", "x, * "}}, "", "*"},
      {"https://node", {{"HTTPS_PROXY", ""}, {"https_proxy", "http://s:4"}}, "http://s:4", lo},
      {"https://node", {{"HTTP_PROXY", "http://p:1"}, {"http_proxy", "http://p:2"}}, "", lo},
      {"ftp://node",
       {{"HTTP_PROXY", "http://p:1"}, {"HTTPS_PROXY", "http://s:3"}},
       "http://p:1",
       lo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A name missing from the case's map reads as empty text, as GetEnvFn requires for an unset
    // variable.
    ProxyChoice got = ChooseProxy(c.url, [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    });
    EXPECT_EQ(got.proxy, c.want_proxy);
    EXPECT_EQ(got.no_proxy, c.want_no_proxy);
  }
}

TEST(ChooseProxyTest, LoopbackHostsAreNeverProxied) {
  struct Case {
    std::string_view url;
    bool loopback;
  };
  constexpr Case kCases[] = {
      {"http://localhost:8801/", true},
      {"http://LocalHost:8801/", true},
      {"http://localhost.:8801/", true},
      {"localhost:8801", true},
      {"http://127.0.0.1:8801/", true},
      {"http://127.255.0.9/", true},
      {"http://u:p@127.0.0.1/", true},
      {"http://127.1/", true},
      {"http://0x7f000001/", true},
      {"http://2130706433/", true},
      {"http://0177.0.0.1/", true},
      {"https://[::1]:8801/", true},
      {"http://[0:0:0:0:0:0:0:1]/", true},
      {"http://[0000::0001]/", true},
      {"http://[::ffff:127.0.0.1]:8801/", true},
      {"http://[::FFFF:127.9.9.9]/", true},
      {"http://[::ffff:7f00:1]/", true},
      {"https://[0:0:0:0:0:ffff:127.0.0.1]/", true},
      {"http://128.0.0.1/", false},
      {"http://126.255.255.255/", false},
      {"http://[::2]/", false},
      {"http://[::127.0.0.1]/", false},  // IPv4-compatible, not mapped
      {"http://[::ffff:128.0.0.1]/", false},
      {"http://[64:ff9b::127.0.0.1]/", false},
      {"http://localhost.example/", false},
      {"http://mylocalhost/", false},
      {"http://127.0.0.1.example/", false},
      {"https://node.example.invalid/", false},
  };
  const auto env = [](const char* name) {
    const std::string n = name;
    if (n == "HTTP_PROXY") return std::string("http://p:1");
    if (n == "HTTPS_PROXY") return std::string("http://s:2");
    return std::string();
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    const ProxyChoice got = ChooseProxy(c.url, env);
    // A URL without a scheme, such as "localhost:8801", counts as http here, as in ChooseProxy.
    const bool https = c.url.starts_with("https:");
    EXPECT_EQ(got.proxy, c.loopback ? "" : https ? "http://s:2" : "http://p:1");
    // No NO_PROXY is set, so the bypass list is the loopback list alone.
    EXPECT_EQ(got.no_proxy, "localhost,127.0.0.0/8,::1");
  }
}

}  // namespace
}  // namespace monitor::rpc
