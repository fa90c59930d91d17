// JSON form of the node configuration record.
#include "framework/types/node_config.h"

#include "framework/common/base64.h"

namespace types {
namespace {

// Always writes an array, even an empty one. Callers that must omit empty lists go through
// StringsIfSet. Strings are written as they are, unlike the base64 values of WriteTexts.
void WriteStrings(::common::JsonWriter* w, const std::vector<std::string>& list) {
  w->BeginArray();
  for (const std::string& s : list) w->String(s);
  w->EndArray();
}

// A member is written only when it is set: non-zero, true or non-empty.
template <class T>
void IntIfSet(::common::JsonWriter* w, const char* key, const T& v) {
  // Zero counts as unset, so an explicit 0 reads the same as an omitted member. Any non-zero
  // value, negative ones included, is written: -1 gives "key": -1.
  if (v != 0) {
    w->Key(key);
    w->Int(v);
  }
}

// Same rule as IntIfSet, through the unsigned writer, so only the value 0 is omitted.
template <class T>
void UintIfSet(::common::JsonWriter* w, const char* key, const T& v) {
  if (v != 0) {
    w->Key(key);
    w->Uint(v);
  }
}

template <class T>
void BoolIfSet(::common::JsonWriter* w, const char* key, const T& v) {
  // Only true is ever written, because false is the omitted case. A reader must treat a missing
  // key as false.
  if (v) {
    w->Key(key);
    w->Bool(true);
  }
}

template <class T>
void StringIfSet(::common::JsonWriter* w, const char* key, const T& v) {
  // An empty string is left out entirely rather than written as "". A reader cannot tell it apart
  // from a string that was never given.
  if (!v.empty()) {
    w->Key(key);
    w->String(v);
  }
}

// An empty list is omitted. A non-empty one is written as an array of plain strings.
void StringsIfSet(::common::JsonWriter* w, const char* key, const std::vector<std::string>& v) {
  if (!v.empty()) {
    w->Key(key);
    WriteStrings(w, v);
  }
}

// Always writes an object, "{}" when the map is empty. Keys come out in the map's byte-wise order,
// so output is stable whatever the insertion order.
void WriteHeights(::common::JsonWriter* w, const std::map<std::string, int64_t>& m) {
  w->BeginObject();
  for (const auto& [k, v] : m) {
    w->Key(k);
    w->Int(v);
  }
  w->EndObject();
}

// Unlike the *IfSet helpers, this always writes the key: an absent map becomes null, and a present
// but empty one becomes "{}". Each value is base64-encoded, so arbitrary bytes survive inside a
// JSON string.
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

// Both "System" and "Sub" always appear, as null when absent. "Sub" nests one height object per
// sub-module name, each written by WriteHeights.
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

// All seven sub-module members are always written, in this fixed order, each as null or an object
// of base64 strings.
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

// Only set members appear. A Log with just Loglevel "info" writes {"loglevel":"info"}, and a zero
// MaxFileSize or a false Compress leaves its key out.
void WriteJson(::common::JsonWriter* w, const Log& r) {
  w->BeginObject();
  StringIfSet(w, "loglevel", r.Loglevel);
  StringIfSet(w, "logConsoleLevel", r.LogConsoleLevel);
  StringIfSet(w, "logFile", r.LogFile);
  UintIfSet(w, "maxFileSize", r.MaxFileSize);
  UintIfSet(w, "maxBackups", r.MaxBackups);
  UintIfSet(w, "maxAge", r.MaxAge);
  BoolIfSet(w, "localTime", r.LocalTime);
  BoolIfSet(w, "compress", r.Compress);
  BoolIfSet(w, "callerFile", r.CallerFile);
  BoolIfSet(w, "callerFunction", r.CallerFunction);
  w->EndObject();
}

// A DbCache of 0 is omitted like any other zero integer, so a reader falls back to its own
// default.
void WriteJson(::common::JsonWriter* w, const Store& r) {
  w->BeginObject();
  StringIfSet(w, "name", r.Name);
  StringIfSet(w, "driver", r.Driver);
  StringIfSet(w, "dbPath", r.DbPath);
  IntIfSet(w, "dbCache", r.DbCache);
  StringIfSet(w, "localdbVersion", r.LocalDBVersion);
  StringIfSet(w, "storedbVersion", r.StoreDBVersion);
  w->EndObject();
}

// MinerExecs is written as an array only when it holds at least one name.
void WriteJson(::common::JsonWriter* w, const Consensus& r) {
  w->BeginObject();
  StringIfSet(w, "name", r.Name);
  IntIfSet(w, "genesisBlockTime", r.GenesisBlockTime);
  BoolIfSet(w, "minerstart", r.Minerstart);
  StringIfSet(w, "genesis", r.Genesis);
  StringIfSet(w, "hotkeyAddr", r.HotkeyAddr);
  BoolIfSet(w, "forceMining", r.ForceMining);
  StringsIfSet(w, "minerExecs", r.MinerExecs);
  BoolIfSet(w, "enableBestBlockCmp", r.EnableBestBlockCmp);
  w->EndObject();
}

// Fee rates and limits follow the zero-is-unset rule, so a real limit of 0 cannot be expressed in
// this output.
void WriteJson(::common::JsonWriter* w, const Mempool& r) {
  w->BeginObject();
  StringIfSet(w, "name", r.Name);
  IntIfSet(w, "poolCacheSize", r.PoolCacheSize);
  BoolIfSet(w, "forceAccept", r.ForceAccept);
  IntIfSet(w, "maxTxNumPerAccount", r.MaxTxNumPerAccount);
  IntIfSet(w, "maxTxLast", r.MaxTxLast);
  BoolIfSet(w, "isLevelFee", r.IsLevelFee);
  IntIfSet(w, "minTxFeeRate", r.MinTxFeeRate);
  IntIfSet(w, "maxTxFeeRate", r.MaxTxFeeRate);
  IntIfSet(w, "maxTxFee", r.MaxTxFee);
  BoolIfSet(w, "disableExecCheck", r.DisableExecCheck);
  w->EndObject();
}

// Keys are emitted in the order of the calls, not alphabetically. "EnablePushSubscribe" is written
// with exactly this spelling.
void WriteJson(::common::JsonWriter* w, const BlockChain& r) {
  w->BeginObject();
  IntIfSet(w, "chunkblockNum", r.ChunkblockNum);
  IntIfSet(w, "defCacheSize", r.DefCacheSize);
  IntIfSet(w, "maxFetchBlockNum", r.MaxFetchBlockNum);
  IntIfSet(w, "timeoutSeconds", r.TimeoutSeconds);
  IntIfSet(w, "batchBlockNum", r.BatchBlockNum);
  StringIfSet(w, "driver", r.Driver);
  StringIfSet(w, "dbPath", r.DbPath);
  IntIfSet(w, "dbCache", r.DbCache);
  BoolIfSet(w, "isStrongConsistency", r.IsStrongConsistency);
  BoolIfSet(w, "singleMode", r.SingleMode);
  BoolIfSet(w, "batchsync", r.Batchsync);
  BoolIfSet(w, "isRecordBlockSequence", r.IsRecordBlockSequence);
  BoolIfSet(w, "isParaChain", r.IsParaChain);
  BoolIfSet(w, "enableTxQuickIndex", r.EnableTxQuickIndex);
  BoolIfSet(w, "enableReExecLocal", r.EnableReExecLocal);
  IntIfSet(w, "rollbackBlock", r.RollbackBlock);
  BoolIfSet(w, "rollbackSave", r.RollbackSave);
  IntIfSet(w, "onChainTimeout", r.OnChainTimeout);
  BoolIfSet(w, "enableReduceLocaldb", r.EnableReduceLocaldb);
  BoolIfSet(w, "disableShard", r.DisableShard);
  BoolIfSet(w, "enableFetchP2pstore", r.EnableFetchP2pstore);
  BoolIfSet(w, "enableIfDelLocalChunk", r.EnableIfDelLocalChunk);
  BoolIfSet(w, "EnablePushSubscribe", r.EnablePushSubscribe);
  IntIfSet(w, "maxActiveBlockNum", r.MaxActiveBlockNum);
  IntIfSet(w, "maxActiveBlockSize", r.MaxActiveBlockSize);
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Wallet& r) {
  w->BeginObject();
  IntIfSet(w, "minFee", r.MinFee);
  StringIfSet(w, "driver", r.Driver);
  StringIfSet(w, "dbPath", r.DbPath);
  IntIfSet(w, "dbCache", r.DbCache);
  StringIfSet(w, "signType", r.SignType);
  StringIfSet(w, "coinType", r.CoinType);
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const P2P& r) {
  w->BeginObject();
  StringIfSet(w, "driver", r.Driver);
  StringIfSet(w, "dbPath", r.DbPath);
  IntIfSet(w, "dbCache", r.DbCache);
  StringIfSet(w, "grpcLogFile", r.GrpcLogFile);
  BoolIfSet(w, "enable", r.Enable);
  BoolIfSet(w, "waitPid", r.WaitPid);
  StringsIfSet(w, "types", r.Types);
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const RPC& r) {
  w->BeginObject();
  StringIfSet(w, "jrpcBindAddr", r.JrpcBindAddr);
  StringIfSet(w, "grpcBindAddr", r.GrpcBindAddr);
  // "whitlist" and "whitelist" are two separate keys, each from its own member. Both appear when
  // both lists are non-empty.
  StringsIfSet(w, "whitlist", r.Whitlist);
  StringsIfSet(w, "whitelist", r.Whitelist);
  StringsIfSet(w, "jrpcFuncWhitelist", r.JrpcFuncWhitelist);
  StringsIfSet(w, "grpcFuncWhitelist", r.GrpcFuncWhitelist);
  StringsIfSet(w, "jrpcFuncBlacklist", r.JrpcFuncBlacklist);
  StringsIfSet(w, "grpcFuncBlacklist", r.GrpcFuncBlacklist);
  BoolIfSet(w, "enableTLS", r.EnableTLS);
  BoolIfSet(w, "enableTrace", r.EnableTrace);
  StringIfSet(w, "certFile", r.CertFile);
  StringIfSet(w, "keyFile", r.KeyFile);
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Exec& r) {
  w->BeginObject();
  BoolIfSet(w, "enableStat", r.EnableStat);
  BoolIfSet(w, "enableMVCC", r.EnableMVCC);
  BoolIfSet(w, "disableAddrIndex", r.DisableAddrIndex);
  StringsIfSet(w, "alias", r.Alias);
  BoolIfSet(w, "saveTokenTxList", r.SaveTokenTxList);
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Pprof& r) {
  w->BeginObject();
  StringIfSet(w, "listenAddr", r.ListenAddr);
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const HealthCheck& r) {
  w->BeginObject();
  StringIfSet(w, "listenAddr", r.ListenAddr);
  UintIfSet(w, "checkInterval", r.CheckInterval);
  UintIfSet(w, "unSyncMaxTimes", r.UnSyncMaxTimes);
  w->EndObject();
}

void WriteJson(::common::JsonWriter* w, const Metrics& r) {
  w->BeginObject();
  BoolIfSet(w, "enableMetrics", r.EnableMetrics);
  StringIfSet(w, "dataEmitMode", r.DataEmitMode);
  IntIfSet(w, "duration", r.Duration);
  StringIfSet(w, "url", r.URL);
  StringIfSet(w, "databaseName", r.DatabaseName);
  StringIfSet(w, "username", r.Username);
  StringIfSet(w, "password", r.Password);
  StringIfSet(w, "namespace", r.Namespace);
  w->EndObject();
}

// Each sub-record is written only when present, and then always as an object, "{}" if none of its
// members are set. Top-level flags and strings sit between the sub-records, so output order
// follows this sequence.
void WriteJson(::common::JsonWriter* w, const Config& r) {
  w->BeginObject();
  StringIfSet(w, "title", r.Title);
  StringIfSet(w, "version", r.Version);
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
  BoolIfSet(w, "testNet", r.TestNet);
  BoolIfSet(w, "fixTime", r.FixTime);
  BoolIfSet(w, "txHeight", r.TxHeight);
  if (r.Pprof) {
    w->Key("pprof");
    WriteJson(w, *r.Pprof);
  }
  // The fork record uses its own null-writing form, so inside "fork" an absent System or Sub still
  // shows as null.
  if (r.Fork) {
    w->Key("fork");
    WriteJson(w, *r.Fork);
  }
  if (r.Health) {
    w->Key("health");
    WriteJson(w, *r.Health);
  }
  StringIfSet(w, "coinSymbol", r.CoinSymbol);
  BoolIfSet(w, "enableParaFork", r.EnableParaFork);
  if (r.Metrics) {
    w->Key("metrics");
    WriteJson(w, *r.Metrics);
  }
  w->EndObject();
}
}  // namespace types
