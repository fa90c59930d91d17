/*
 * Checks the JSON text that ToJson produces for the node configuration records: which members are
 * left out, the order and spelling of keys, and how ForkList and ConfigSubModule write their
 * members, which have no keys. Each test sets members on a local record and compares the whole
 * compact string, so any change to a key's spelling, the member order or the omission rule shows
 * up as a mismatch. The tests share no state and can run in any order.
 */
#include "framework/types/node_config.h"

#include <gtest/gtest.h>

namespace types {
namespace {

TEST(NodeConfigJson, EmptyMembersLeftOut) {
  Config only_title;
  only_title.Title = "corvane";
  EXPECT_EQ(ToJson(only_title), R"({"title":"corvane"})");
  // A default Config has every keyed member empty, so only the braces are written.
  EXPECT_EQ(ToJson(Config{}), "{}");

  // A present section is written even when all its members are empty.
  Config sections;
  // Health is emplaced before Fork, but the output still has fork before health: keys follow
  // Config's declaration order, not the order the sections were made.
  sections.Mempool.emplace();
  sections.Health.emplace();
  sections.Fork.emplace();
  // The Mempool section's key is spelled "memPool". Fork is a ForkList, so even when empty it
  // writes both tables under their member names, as null.
  EXPECT_EQ(ToJson(sections), R"({"memPool":{},"fork":{"System":null,"Sub":null},"health":{}})");
}

// Members are set in a different order from their declaration (Log last), yet the expected text
// lists log right after version.
TEST(NodeConfigJson, KeysInDeclarationOrder) {
  Config c;
  c.Title = "t";
  c.Version = "v";
  c.Store.emplace();
  c.Store->LocalDBVersion = "2.0.0";
  c.Store->StoreDBVersion = "1.0.0";
  // Only zero counts as empty, so a negative cache size of -1 is written.
  c.Store->DbCache = -1;
  c.BlockChain.emplace();
  // This key keeps its capital E in the output, unlike the other blockChain keys.
  c.BlockChain->EnablePushSubscribe = true;
  c.BlockChain->MaxActiveBlockSize = 5;
  c.Log.emplace();
  // The largest uint32_t value is written as the unsigned number 4294967295, not wrapped to a
  // negative.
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

// Whitlist and Whitelist are separate members with separate keys; both lists are written, in
// declaration order, and are not merged.
TEST(NodeConfigJson, RpcKeepsBothWhitelists) {
  RPC r;
  r.Whitlist = {"127.0.0.1"};
  r.Whitelist = {"10.0.0.1", "10.0.0.2"};
  r.EnableTLS = true;
  EXPECT_EQ(ToJson(r),
            R"({"whitlist":["127.0.0.1"],"whitelist":["10.0.0.1","10.0.0.2"],"enableTLS":true})");
}

// A ForkList writes System and Sub in every case: an absent table as null, a present but empty
// table as {}. So null and {} let a reader tell "no fork heights given" from "an empty table
// given".
TEST(NodeConfigJson, ForkListAlwaysWritesBothMembers) {
  struct Case {
    const char* name;
    ForkList f;
    const char* want;
  };
  ForkList empty_system;
  empty_system.System.emplace();
  ForkList full;
  // ForkB is inserted first, yet ForkA comes first in the output because maps are written in key
  // order; the negative height -1 is written as it is.
  full.System = std::map<std::string, int64_t>{{"ForkB", 2}, {"ForkA", -1}};
  // The inner maps follow the same rule: coins is written before token, and the empty coins table
  // is written as {}.
  full.Sub = std::map<std::string, std::map<std::string, int64_t>>{{"token", {{"ForkX", 7}}},
                                                                   {"coins", {}}};
  const Case kCases[] = {
      {"absent tables", ForkList{}, R"({"System":null,"Sub":null})"},
      {"empty system table", empty_system, R"({"System":{},"Sub":null})"},
      {"filled", full,
       R"({"System":{"ForkA":-1,"ForkB":2},"Sub":{"coins":{},"token":{"ForkX":7}}})"},
  };
  // SCOPED_TRACE adds the case name to any failure message, so a failing case can be identified.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToJson(c.f), c.want);
  }
}

TEST(NodeConfigJson, SubModuleTexts) {
  // A default ConfigSubModule writes all seven tables, each as null.
  EXPECT_EQ(ToJson(ConfigSubModule{}),
            R"({"Store":null,"Exec":null,"Consensus":null,"Wallet":null,"Mempool":null,)"
            R"("Metrics":null,"P2P":null})");
  ConfigSubModule s;
  // Texts are written as padded Base64: the two bytes of "ab" make three Base64 characters plus
  // one "=" (YWI=). An empty text stays "". The key coins again sorts before token.
  s.Exec = std::map<std::string, std::string>{{"token", "ab"}, {"coins", ""}};
  // A present but empty P2P table writes {} instead of null.
  s.P2P.emplace();
  EXPECT_EQ(ToJson(s), R"({"Store":null,"Exec":{"coins":"","token":"YWI="},"Consensus":null,)"
                       R"("Wallet":null,"Mempool":null,"Metrics":null,"P2P":{}})");
}

// ToJson works on any section with a WriteJson overload, not just on Config. In each case the
// members left at zero or false, such as Minerstart, do not appear in the output.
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
  // WaitPid is set after Types but is written first, in declaration order.
  p.WaitPid = true;
  EXPECT_EQ(ToJson(p), R"({"waitPid":true,"types":["dht"]})");
  Exec e;
  e.EnableMVCC = true;
  e.Alias = {"token1:token"};
  EXPECT_EQ(ToJson(e), R"({"enableMVCC":true,"alias":["token1:token"]})");
  HealthCheck h;
  // Only the count is set, so listenAddr and checkInterval are left out.
  h.UnSyncMaxTimes = 3;
  EXPECT_EQ(ToJson(h), R"({"unSyncMaxTimes":3})");
  Pprof pp;
  pp.ListenAddr = "localhost:6060";
  EXPECT_EQ(ToJson(pp), R"({"listenAddr":"localhost:6060"})");
}

// Every member set: each key appears once, in declaration order, spelled as the node writes it.
TEST(NodeConfigJson, EveryKeyInDeclarationOrder) {
  {
    // Every string is "x", every flag is true and every section is emplaced, so every Config key
    // appears. Each section is written as {} and fork as its two nulls.
    Config r;
    r.Title = "x";
    r.Version = "x";
    r.Log.emplace();
    r.Store.emplace();
    r.Consensus.emplace();
    r.Mempool.emplace();
    r.BlockChain.emplace();
    r.Wallet.emplace();
    r.P2P.emplace();
    r.RPC.emplace();
    r.Exec.emplace();
    r.TestNet = true;
    r.FixTime = true;
    r.TxHeight = true;
    r.Pprof.emplace();
    r.Fork.emplace();
    r.Health.emplace();
    r.CoinSymbol = "x";
    r.EnableParaFork = true;
    r.Metrics.emplace();
    EXPECT_EQ(
        ToJson(r),
        R"({"title":"x","version":"x","log":{},"store":{},"consensus":{},"memPool":{},"blockChain":{},"wallet":{},"p2p":{},"rpc":{},"exec":{},"testNet":true,"fixTime":true,"txHeight":true,"pprof":{},"fork":{"System":null,"Sub":null},"health":{},"coinSymbol":"x","enableParaFork":true,"metrics":{}})")
        << "Config";
  }
  {
    // In each block below every number is 1, every text "x" and every list {"x"}, so no member is
    // empty and the record's full key list is checked. The text after << labels the failure.
    Log r;
    r.Loglevel = "x";
    r.LogConsoleLevel = "x";
    r.LogFile = "x";
    r.MaxFileSize = 1;
    r.MaxBackups = 1;
    r.MaxAge = 1;
    r.LocalTime = true;
    r.Compress = true;
    r.CallerFile = true;
    r.CallerFunction = true;
    EXPECT_EQ(
        ToJson(r),
        R"({"loglevel":"x","logConsoleLevel":"x","logFile":"x","maxFileSize":1,"maxBackups":1,"maxAge":1,"localTime":true,"compress":true,"callerFile":true,"callerFunction":true})")
        << "Log";
  }
  {
    // The keys for LocalDBVersion and StoreDBVersion lowercase the db part: localdbVersion and
    // storedbVersion.
    Store r;
    r.Name = "x";
    r.Driver = "x";
    r.DbPath = "x";
    r.DbCache = 1;
    r.LocalDBVersion = "x";
    r.StoreDBVersion = "x";
    EXPECT_EQ(
        ToJson(r),
        R"({"name":"x","driver":"x","dbPath":"x","dbCache":1,"localdbVersion":"x","storedbVersion":"x"})")
        << "Store";
  }
  {
    Consensus r;
    r.Name = "x";
    r.GenesisBlockTime = 1;
    r.Minerstart = true;
    r.Genesis = "x";
    r.HotkeyAddr = "x";
    r.ForceMining = true;
    r.MinerExecs = {"x"};
    r.EnableBestBlockCmp = true;
    EXPECT_EQ(
        ToJson(r),
        R"({"name":"x","genesisBlockTime":1,"minerstart":true,"genesis":"x","hotkeyAddr":"x","forceMining":true,"minerExecs":["x"],"enableBestBlockCmp":true})")
        << "Consensus";
  }
  {
    Mempool r;
    r.Name = "x";
    r.PoolCacheSize = 1;
    r.ForceAccept = true;
    r.MaxTxNumPerAccount = 1;
    r.MaxTxLast = 1;
    r.IsLevelFee = true;
    r.MinTxFeeRate = 1;
    r.MaxTxFeeRate = 1;
    r.MaxTxFee = 1;
    r.DisableExecCheck = true;
    EXPECT_EQ(
        ToJson(r),
        R"({"name":"x","poolCacheSize":1,"forceAccept":true,"maxTxNumPerAccount":1,"maxTxLast":1,"isLevelFee":true,"minTxFeeRate":1,"maxTxFeeRate":1,"maxTxFee":1,"disableExecCheck":true})")
        << "Mempool";
  }
  {
    // Of all the BlockChain keys, only EnablePushSubscribe is written with a leading capital.
    BlockChain r;
    r.ChunkblockNum = 1;
    r.DefCacheSize = 1;
    r.MaxFetchBlockNum = 1;
    r.TimeoutSeconds = 1;
    r.BatchBlockNum = 1;
    r.Driver = "x";
    r.DbPath = "x";
    r.DbCache = 1;
    r.IsStrongConsistency = true;
    r.SingleMode = true;
    r.Batchsync = true;
    r.IsRecordBlockSequence = true;
    r.IsParaChain = true;
    r.EnableTxQuickIndex = true;
    r.EnableReExecLocal = true;
    r.RollbackBlock = 1;
    r.RollbackSave = true;
    r.OnChainTimeout = 1;
    r.EnableReduceLocaldb = true;
    r.DisableShard = true;
    r.EnableFetchP2pstore = true;
    r.EnableIfDelLocalChunk = true;
    r.EnablePushSubscribe = true;
    r.MaxActiveBlockNum = 1;
    r.MaxActiveBlockSize = 1;
    EXPECT_EQ(
        ToJson(r),
        R"({"chunkblockNum":1,"defCacheSize":1,"maxFetchBlockNum":1,"timeoutSeconds":1,"batchBlockNum":1,"driver":"x","dbPath":"x","dbCache":1,"isStrongConsistency":true,"singleMode":true,"batchsync":true,"isRecordBlockSequence":true,"isParaChain":true,"enableTxQuickIndex":true,"enableReExecLocal":true,"rollbackBlock":1,"rollbackSave":true,"onChainTimeout":1,"enableReduceLocaldb":true,"disableShard":true,"enableFetchP2pstore":true,"enableIfDelLocalChunk":true,"EnablePushSubscribe":true,"maxActiveBlockNum":1,"maxActiveBlockSize":1})")
        << "BlockChain";
  }
  {
    Wallet r;
    r.MinFee = 1;
    r.Driver = "x";
    r.DbPath = "x";
    r.DbCache = 1;
    r.SignType = "x";
    r.CoinType = "x";
    EXPECT_EQ(ToJson(r),
              R"({"minFee":1,"driver":"x","dbPath":"x","dbCache":1,"signType":"x","coinType":"x"})")
        << "Wallet";
  }
  {
    P2P r;
    r.Driver = "x";
    r.DbPath = "x";
    r.DbCache = 1;
    r.GrpcLogFile = "x";
    r.Enable = true;
    r.WaitPid = true;
    r.Types = {"x"};
    EXPECT_EQ(
        ToJson(r),
        R"({"driver":"x","dbPath":"x","dbCache":1,"grpcLogFile":"x","enable":true,"waitPid":true,"types":["x"]})")
        << "P2P";
  }
  {
    // Both whitelist spellings appear here, as separate keys.
    RPC r;
    r.JrpcBindAddr = "x";
    r.GrpcBindAddr = "x";
    r.Whitlist = {"x"};
    r.Whitelist = {"x"};
    r.JrpcFuncWhitelist = {"x"};
    r.GrpcFuncWhitelist = {"x"};
    r.JrpcFuncBlacklist = {"x"};
    r.GrpcFuncBlacklist = {"x"};
    r.EnableTLS = true;
    r.EnableTrace = true;
    r.CertFile = "x";
    r.KeyFile = "x";
    EXPECT_EQ(
        ToJson(r),
        R"({"jrpcBindAddr":"x","grpcBindAddr":"x","whitlist":["x"],"whitelist":["x"],"jrpcFuncWhitelist":["x"],"grpcFuncWhitelist":["x"],"jrpcFuncBlacklist":["x"],"grpcFuncBlacklist":["x"],"enableTLS":true,"enableTrace":true,"certFile":"x","keyFile":"x"})")
        << "RPC";
  }
  {
    Exec r;
    r.EnableStat = true;
    r.EnableMVCC = true;
    r.DisableAddrIndex = true;
    r.Alias = {"x"};
    r.SaveTokenTxList = true;
    EXPECT_EQ(
        ToJson(r),
        R"({"enableStat":true,"enableMVCC":true,"disableAddrIndex":true,"alias":["x"],"saveTokenTxList":true})")
        << "Exec";
  }
  {
    Pprof r;
    r.ListenAddr = "x";
    EXPECT_EQ(ToJson(r), R"({"listenAddr":"x"})") << "Pprof";
  }
  {
    HealthCheck r;
    r.ListenAddr = "x";
    r.CheckInterval = 1;
    r.UnSyncMaxTimes = 1;
    EXPECT_EQ(ToJson(r), R"({"listenAddr":"x","checkInterval":1,"unSyncMaxTimes":1})")
        << "HealthCheck";
  }
  {
    Metrics r;
    r.EnableMetrics = true;
    r.DataEmitMode = "x";
    r.Duration = 1;
    r.URL = "x";
    r.DatabaseName = "x";
    r.Username = "x";
    r.Password = "x";
    r.Namespace = "x";
    EXPECT_EQ(
        ToJson(r),
        R"({"enableMetrics":true,"dataEmitMode":"x","duration":1,"url":"x","databaseName":"x","username":"x","password":"x","namespace":"x"})")
        << "Metrics";
  }
}

}  // namespace
}  // namespace types
