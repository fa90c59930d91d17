#include "monitor/common/rpc/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace monitor::rpc {
namespace {

TEST(ChooseProxyTest, Table) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    std::string_view url;
    Env env;
    std::string want_proxy;
    std::string want_no_proxy;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ProxyChoice got = ChooseProxy(c.url, [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    });
    EXPECT_EQ(got.proxy, c.want_proxy);
    EXPECT_EQ(got.no_proxy, c.want_no_proxy);
  }
}

}  // namespace
}  // namespace monitor::rpc
