// JSON form of the node configuration record.
#include "framework/types/node_config.h"

#include "framework/common/base64.h"

namespace types {
namespace {

void WriteStrings(::common::JsonWriter* w, const std::vector<std::string>& list) {
  w->BeginArray();
  for (const std::string& s : list) w->String(s);
  w->EndArray();
}

void WriteHeights(::common::JsonWriter* w, const std::map<std::string, int64_t>& m) {
  w->BeginObject();
  for (const auto& [k, v] : m) {
    w->Key(k);
    w->Int(v);
  }
  w->EndObject();
}

void WriteTexts(::common::JsonWriter* w, const char* key,
                const std::optional<std::map<std::string, std::string>>& m) {
  w->Key(key);
  if (!m) {
    w->Null();
    return;
  }
  w->BeginObject();
  for (const auto& [k, v] : *m) {
    w->Key(k);
    w->String(::common::Base64Encode(v));
  }
  w->EndObject();
}

}  // namespace

void WriteJson(::common::JsonWriter* w, const ForkList& r) {
  w->BeginObject();
  w->Key("System");
  if (r.System) {
    WriteHeights(w, *r.System);
  } else {
    w->Null();
  }
  w->Key("Sub");
  if (r.Sub) {
    w->BeginObject();
    for (const auto& [k, v] : *r.Sub) {
      w->Key(k);
      WriteHeights(w, v);
    }
    w->EndObject();
  } else {
    w->Null();
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const ConfigSubModule& r) {
  w->BeginObject();
  WriteTexts(w, "Store", r.Store);
  WriteTexts(w, "Exec", r.Exec);
  WriteTexts(w, "Consensus", r.Consensus);
  WriteTexts(w, "Wallet", r.Wallet);
  WriteTexts(w, "Mempool", r.Mempool);
  WriteTexts(w, "Metrics", r.Metrics);
  WriteTexts(w, "P2P", r.P2P);
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Log& r) {
  w->BeginObject();
  if (!r.Loglevel.empty()) {
    w->Key("loglevel");
    w->String(r.Loglevel);
  }
  if (!r.LogConsoleLevel.empty()) {
    w->Key("logConsoleLevel");
    w->String(r.LogConsoleLevel);
  }
  if (!r.LogFile.empty()) {
    w->Key("logFile");
    w->String(r.LogFile);
  }
  if (r.MaxFileSize != 0) {
    w->Key("maxFileSize");
    w->Uint(r.MaxFileSize);
  }
  if (r.MaxBackups != 0) {
    w->Key("maxBackups");
    w->Uint(r.MaxBackups);
  }
  if (r.MaxAge != 0) {
    w->Key("maxAge");
    w->Uint(r.MaxAge);
  }
  if (r.LocalTime) {
    w->Key("localTime");
    w->Bool(true);
  }
  if (r.Compress) {
    w->Key("compress");
    w->Bool(true);
  }
  if (r.CallerFile) {
    w->Key("callerFile");
    w->Bool(true);
  }
  if (r.CallerFunction) {
    w->Key("callerFunction");
    w->Bool(true);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Store& r) {
  w->BeginObject();
  if (!r.Name.empty()) {
    w->Key("name");
    w->String(r.Name);
  }
  if (!r.Driver.empty()) {
    w->Key("driver");
    w->String(r.Driver);
  }
  if (!r.DbPath.empty()) {
    w->Key("dbPath");
    w->String(r.DbPath);
  }
  if (r.DbCache != 0) {
    w->Key("dbCache");
    w->Int(r.DbCache);
  }
  if (!r.LocalDBVersion.empty()) {
    w->Key("localdbVersion");
    w->String(r.LocalDBVersion);
  }
  if (!r.StoreDBVersion.empty()) {
    w->Key("storedbVersion");
    w->String(r.StoreDBVersion);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Consensus& r) {
  w->BeginObject();
  if (!r.Name.empty()) {
    w->Key("name");
    w->String(r.Name);
  }
  if (r.GenesisBlockTime != 0) {
    w->Key("genesisBlockTime");
    w->Int(r.GenesisBlockTime);
  }
  if (r.Minerstart) {
    w->Key("minerstart");
    w->Bool(true);
  }
  if (!r.Genesis.empty()) {
    w->Key("genesis");
    w->String(r.Genesis);
  }
  if (!r.HotkeyAddr.empty()) {
    w->Key("hotkeyAddr");
    w->String(r.HotkeyAddr);
  }
  if (r.ForceMining) {
    w->Key("forceMining");
    w->Bool(true);
  }
  if (!r.MinerExecs.empty()) {
    w->Key("minerExecs");
    WriteStrings(w, r.MinerExecs);
  }
  if (r.EnableBestBlockCmp) {
    w->Key("enableBestBlockCmp");
    w->Bool(true);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Mempool& r) {
  w->BeginObject();
  if (!r.Name.empty()) {
    w->Key("name");
    w->String(r.Name);
  }
  if (r.PoolCacheSize != 0) {
    w->Key("poolCacheSize");
    w->Int(r.PoolCacheSize);
  }
  if (r.ForceAccept) {
    w->Key("forceAccept");
    w->Bool(true);
  }
  if (r.MaxTxNumPerAccount != 0) {
    w->Key("maxTxNumPerAccount");
    w->Int(r.MaxTxNumPerAccount);
  }
  if (r.MaxTxLast != 0) {
    w->Key("maxTxLast");
    w->Int(r.MaxTxLast);
  }
  if (r.IsLevelFee) {
    w->Key("isLevelFee");
    w->Bool(true);
  }
  if (r.MinTxFeeRate != 0) {
    w->Key("minTxFeeRate");
    w->Int(r.MinTxFeeRate);
  }
  if (r.MaxTxFeeRate != 0) {
    w->Key("maxTxFeeRate");
    w->Int(r.MaxTxFeeRate);
  }
  if (r.MaxTxFee != 0) {
    w->Key("maxTxFee");
    w->Int(r.MaxTxFee);
  }
  if (r.DisableExecCheck) {
    w->Key("disableExecCheck");
    w->Bool(true);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const BlockChain& r) {
  w->BeginObject();
  if (r.ChunkblockNum != 0) {
    w->Key("chunkblockNum");
    w->Int(r.ChunkblockNum);
  }
  if (r.DefCacheSize != 0) {
    w->Key("defCacheSize");
    w->Int(r.DefCacheSize);
  }
  if (r.MaxFetchBlockNum != 0) {
    w->Key("maxFetchBlockNum");
    w->Int(r.MaxFetchBlockNum);
  }
  if (r.TimeoutSeconds != 0) {
    w->Key("timeoutSeconds");
    w->Int(r.TimeoutSeconds);
  }
  if (r.BatchBlockNum != 0) {
    w->Key("batchBlockNum");
    w->Int(r.BatchBlockNum);
  }
  if (!r.Driver.empty()) {
    w->Key("driver");
    w->String(r.Driver);
  }
  if (!r.DbPath.empty()) {
    w->Key("dbPath");
    w->String(r.DbPath);
  }
  if (r.DbCache != 0) {
    w->Key("dbCache");
    w->Int(r.DbCache);
  }
  if (r.IsStrongConsistency) {
    w->Key("isStrongConsistency");
    w->Bool(true);
  }
  if (r.SingleMode) {
    w->Key("singleMode");
    w->Bool(true);
  }
  if (r.Batchsync) {
    w->Key("batchsync");
    w->Bool(true);
  }
  if (r.IsRecordBlockSequence) {
    w->Key("isRecordBlockSequence");
    w->Bool(true);
  }
  if (r.IsParaChain) {
    w->Key("isParaChain");
    w->Bool(true);
  }
  if (r.EnableTxQuickIndex) {
    w->Key("enableTxQuickIndex");
    w->Bool(true);
  }
  if (r.EnableReExecLocal) {
    w->Key("enableReExecLocal");
    w->Bool(true);
  }
  if (r.RollbackBlock != 0) {
    w->Key("rollbackBlock");
    w->Int(r.RollbackBlock);
  }
  if (r.RollbackSave) {
    w->Key("rollbackSave");
    w->Bool(true);
  }
  if (r.OnChainTimeout != 0) {
    w->Key("onChainTimeout");
    w->Int(r.OnChainTimeout);
  }
  if (r.EnableReduceLocaldb) {
    w->Key("enableReduceLocaldb");
    w->Bool(true);
  }
  if (r.DisableShard) {
    w->Key("disableShard");
    w->Bool(true);
  }
  if (r.EnableFetchP2pstore) {
    w->Key("enableFetchP2pstore");
    w->Bool(true);
  }
  if (r.EnableIfDelLocalChunk) {
    w->Key("enableIfDelLocalChunk");
    w->Bool(true);
  }
  if (r.EnablePushSubscribe) {
    w->Key("EnablePushSubscribe");
    w->Bool(true);
  }
  if (r.MaxActiveBlockNum != 0) {
    w->Key("maxActiveBlockNum");
    w->Int(r.MaxActiveBlockNum);
  }
  if (r.MaxActiveBlockSize != 0) {
    w->Key("maxActiveBlockSize");
    w->Int(r.MaxActiveBlockSize);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Wallet& r) {
  w->BeginObject();
  if (r.MinFee != 0) {
    w->Key("minFee");
    w->Int(r.MinFee);
  }
  if (!r.Driver.empty()) {
    w->Key("driver");
    w->String(r.Driver);
  }
  if (!r.DbPath.empty()) {
    w->Key("dbPath");
    w->String(r.DbPath);
  }
  if (r.DbCache != 0) {
    w->Key("dbCache");
    w->Int(r.DbCache);
  }
  if (!r.SignType.empty()) {
    w->Key("signType");
    w->String(r.SignType);
  }
  if (!r.CoinType.empty()) {
    w->Key("coinType");
    w->String(r.CoinType);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const P2P& r) {
  w->BeginObject();
  if (!r.Driver.empty()) {
    w->Key("driver");
    w->String(r.Driver);
  }
  if (!r.DbPath.empty()) {
    w->Key("dbPath");
    w->String(r.DbPath);
  }
  if (r.DbCache != 0) {
    w->Key("dbCache");
    w->Int(r.DbCache);
  }
  if (!r.GrpcLogFile.empty()) {
    w->Key("grpcLogFile");
    w->String(r.GrpcLogFile);
  }
  if (r.Enable) {
    w->Key("enable");
    w->Bool(true);
  }
  if (r.WaitPid) {
    w->Key("waitPid");
    w->Bool(true);
  }
  if (!r.Types.empty()) {
    w->Key("types");
    WriteStrings(w, r.Types);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const RPC& r) {
  w->BeginObject();
  if (!r.JrpcBindAddr.empty()) {
    w->Key("jrpcBindAddr");
    w->String(r.JrpcBindAddr);
  }
  if (!r.GrpcBindAddr.empty()) {
    w->Key("grpcBindAddr");
    w->String(r.GrpcBindAddr);
  }
  if (!r.Whitlist.empty()) {
    w->Key("whitlist");
    WriteStrings(w, r.Whitlist);
  }
  if (!r.Whitelist.empty()) {
    w->Key("whitelist");
    WriteStrings(w, r.Whitelist);
  }
  if (!r.JrpcFuncWhitelist.empty()) {
    w->Key("jrpcFuncWhitelist");
    WriteStrings(w, r.JrpcFuncWhitelist);
  }
  if (!r.GrpcFuncWhitelist.empty()) {
    w->Key("grpcFuncWhitelist");
    WriteStrings(w, r.GrpcFuncWhitelist);
  }
  if (!r.JrpcFuncBlacklist.empty()) {
    w->Key("jrpcFuncBlacklist");
    WriteStrings(w, r.JrpcFuncBlacklist);
  }
  if (!r.GrpcFuncBlacklist.empty()) {
    w->Key("grpcFuncBlacklist");
    WriteStrings(w, r.GrpcFuncBlacklist);
  }
  if (r.EnableTLS) {
    w->Key("enableTLS");
    w->Bool(true);
  }
  if (r.EnableTrace) {
    w->Key("enableTrace");
    w->Bool(true);
  }
  if (!r.CertFile.empty()) {
    w->Key("certFile");
    w->String(r.CertFile);
  }
  if (!r.KeyFile.empty()) {
    w->Key("keyFile");
    w->String(r.KeyFile);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Exec& r) {
  w->BeginObject();
  if (r.EnableStat) {
    w->Key("enableStat");
    w->Bool(true);
  }
  if (r.EnableMVCC) {
    w->Key("enableMVCC");
    w->Bool(true);
  }
  if (r.DisableAddrIndex) {
    w->Key("disableAddrIndex");
    w->Bool(true);
  }
  if (!r.Alias.empty()) {
    w->Key("alias");
    WriteStrings(w, r.Alias);
  }
  if (r.SaveTokenTxList) {
    w->Key("saveTokenTxList");
    w->Bool(true);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Pprof& r) {
  w->BeginObject();
  if (!r.ListenAddr.empty()) {
    w->Key("listenAddr");
    w->String(r.ListenAddr);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const HealthCheck& r) {
  w->BeginObject();
  if (!r.ListenAddr.empty()) {
    w->Key("listenAddr");
    w->String(r.ListenAddr);
  }
  if (r.CheckInterval != 0) {
    w->Key("checkInterval");
    w->Uint(r.CheckInterval);
  }
  if (r.UnSyncMaxTimes != 0) {
    w->Key("unSyncMaxTimes");
    w->Uint(r.UnSyncMaxTimes);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Metrics& r) {
  w->BeginObject();
  if (r.EnableMetrics) {
    w->Key("enableMetrics");
    w->Bool(true);
  }
  if (!r.DataEmitMode.empty()) {
    w->Key("dataEmitMode");
    w->String(r.DataEmitMode);
  }
  if (r.Duration != 0) {
    w->Key("duration");
    w->Int(r.Duration);
  }
  if (!r.URL.empty()) {
    w->Key("url");
    w->String(r.URL);
  }
  if (!r.DatabaseName.empty()) {
    w->Key("databaseName");
    w->String(r.DatabaseName);
  }
  if (!r.Username.empty()) {
    w->Key("username");
    w->String(r.Username);
  }
  if (!r.Password.empty()) {
    w->Key("password");
    w->String(r.Password);
  }
  if (!r.Namespace.empty()) {
    w->Key("namespace");
    w->String(r.Namespace);
  }
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Config& r) {
  w->BeginObject();
  if (!r.Title.empty()) {
    w->Key("title");
    w->String(r.Title);
  }
  if (!r.Version.empty()) {
    w->Key("version");
    w->String(r.Version);
  }
  if (r.Log) {
    w->Key("log");
    WriteJson(w, *r.Log);
  }
  if (r.Store) {
    w->Key("store");
    WriteJson(w, *r.Store);
  }
  if (r.Consensus) {
    w->Key("consensus");
    WriteJson(w, *r.Consensus);
  }
  if (r.Mempool) {
    w->Key("memPool");
    WriteJson(w, *r.Mempool);
  }
  if (r.BlockChain) {
    w->Key("blockChain");
    WriteJson(w, *r.BlockChain);
  }
  if (r.Wallet) {
    w->Key("wallet");
    WriteJson(w, *r.Wallet);
  }
  if (r.P2P) {
    w->Key("p2p");
    WriteJson(w, *r.P2P);
  }
  if (r.RPC) {
    w->Key("rpc");
    WriteJson(w, *r.RPC);
  }
  if (r.Exec) {
    w->Key("exec");
    WriteJson(w, *r.Exec);
  }
  if (r.TestNet) {
    w->Key("testNet");
    w->Bool(true);
  }
  if (r.FixTime) {
    w->Key("fixTime");
    w->Bool(true);
  }
  if (r.TxHeight) {
    w->Key("txHeight");
    w->Bool(true);
  }
  if (r.Pprof) {
    w->Key("pprof");
    WriteJson(w, *r.Pprof);
  }
  if (r.Fork) {
    w->Key("fork");
    WriteJson(w, *r.Fork);
  }
  if (r.Health) {
    w->Key("health");
    WriteJson(w, *r.Health);
  }
  if (!r.CoinSymbol.empty()) {
    w->Key("coinSymbol");
    w->String(r.CoinSymbol);
  }
  if (r.EnableParaFork) {
    w->Key("enableParaFork");
    w->Bool(true);
  }
  if (r.Metrics) {
    w->Key("metrics");
    WriteJson(w, *r.Metrics);
  }
  w->EndObject();
}
}  // namespace types
