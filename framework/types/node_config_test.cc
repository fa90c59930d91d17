#include "framework/types/node_config.h"

#include <gtest/gtest.h>

namespace types {
namespace {

TEST(NodeConfigJson, EmptyMembersLeftOut) {
  Config only_title;
  only_title.Title = "corvane";
  EXPECT_EQ(ToJson(only_title), R"({"title":"corvane"})");
  EXPECT_EQ(ToJson(Config{}), "{}");

  // A present section is written even when all its members are empty.
  Config sections;
  sections.Mempool.emplace();
  sections.Health.emplace();
  sections.Fork.emplace();
  EXPECT_EQ(ToJson(sections), R"({"memPool":{},"fork":{"System":null,"Sub":null},"health":{}})");
}

TEST(NodeConfigJson, KeysInDeclarationOrder) {
  Config c;
  c.Title = "t";
  c.Version = "v";
  c.Store.emplace();
  c.Store->LocalDBVersion = "2.0.0";
  c.Store->StoreDBVersion = "1.0.0";
  c.Store->DbCache = -1;
  c.BlockChain.emplace();
  c.BlockChain->EnablePushSubscribe = true;
  c.BlockChain->MaxActiveBlockSize = 5;
  c.Log.emplace();
  c.Log->MaxAge = 4294967295u;
  c.TestNet = true;
  c.CoinSymbol = "cvn";
  c.EnableParaFork = true;
  c.Metrics.emplace();
  c.Metrics->URL = "http://m";
  EXPECT_EQ(ToJson(c),
            R"({"title":"t","version":"v","log":{"maxAge":4294967295},)"
            R"("store":{"dbCache":-1,"localdbVersion":"2.0.0","storedbVersion":"1.0.0"},)"
            R"("blockChain":{"EnablePushSubscribe":true,"maxActiveBlockSize":5},)"
            R"("testNet":true,"coinSymbol":"cvn","enableParaFork":true,)"
            R"("metrics":{"url":"http://m"}})");
}

TEST(NodeConfigJson, RpcKeepsBothWhitelists) {
  RPC r;
  r.Whitlist = {"127.0.0.1"};
  r.Whitelist = {"10.0.0.1", "10.0.0.2"};
  r.EnableTLS = true;
  EXPECT_EQ(ToJson(r),
            R"({"whitlist":["127.0.0.1"],"whitelist":["10.0.0.1","10.0.0.2"],"enableTLS":true})");
}

TEST(NodeConfigJson, ForkListAlwaysWritesBothMembers) {
  struct Case {
    const char* name;
    ForkList f;
    const char* want;
  };
  ForkList empty_system;
  empty_system.System.emplace();
  ForkList full;
  full.System = std::map<std::string, int64_t>{{"ForkB", 2}, {"ForkA", -1}};
  full.Sub = std::map<std::string, std::map<std::string, int64_t>>{{"token", {{"ForkX", 7}}},
                                                                   {"coins", {}}};
  const Case kCases[] = {
      {"absent tables", ForkList{}, R"({"System":null,"Sub":null})"},
      {"empty system table", empty_system, R"({"System":{},"Sub":null})"},
      {"filled", full,
       R"({"System":{"ForkA":-1,"ForkB":2},"Sub":{"coins":{},"token":{"ForkX":7}}})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToJson(c.f), c.want);
  }
}

TEST(NodeConfigJson, SubModuleTexts) {
  EXPECT_EQ(ToJson(ConfigSubModule{}),
            R"({"Store":null,"Exec":null,"Consensus":null,"Wallet":null,"Mempool":null,)"
            R"("Metrics":null,"P2P":null})");
  ConfigSubModule s;
  s.Exec = std::map<std::string, std::string>{{"token", "ab"}, {"coins", ""}};
  s.P2P.emplace();
  EXPECT_EQ(ToJson(s), R"({"Store":null,"Exec":{"coins":"","token":"YWI="},"Consensus":null,)"
                       R"("Wallet":null,"Mempool":null,"Metrics":null,"P2P":{}})");
}

TEST(NodeConfigJson, SectionKeys) {
  Consensus c;
  c.Name = "ticket";
  c.GenesisBlockTime = 1514533394;
  c.MinerExecs = {"ticket", "autonomy"};
  c.EnableBestBlockCmp = true;
  EXPECT_EQ(ToJson(c), R"({"name":"ticket","genesisBlockTime":1514533394,)"
                       R"("minerExecs":["ticket","autonomy"],"enableBestBlockCmp":true})");
  Wallet w;
  w.MinFee = 100000;
  w.SignType = "secp256k1";
  EXPECT_EQ(ToJson(w), R"({"minFee":100000,"signType":"secp256k1"})");
  P2P p;
  p.Types = {"dht"};
  p.WaitPid = true;
  EXPECT_EQ(ToJson(p), R"({"waitPid":true,"types":["dht"]})");
  Exec e;
  e.EnableMVCC = true;
  e.Alias = {"token1:token"};
  EXPECT_EQ(ToJson(e), R"({"enableMVCC":true,"alias":["token1:token"]})");
  HealthCheck h;
  h.UnSyncMaxTimes = 3;
  EXPECT_EQ(ToJson(h), R"({"unSyncMaxTimes":3})");
  Pprof pp;
  pp.ListenAddr = "localhost:6060";
  EXPECT_EQ(ToJson(pp), R"({"listenAddr":"localhost:6060"})");
}

}  // namespace
}  // namespace types
