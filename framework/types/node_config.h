// The node configuration record: one section per node module, a few chain-wide switches, and the
// raw sub-module texts.
//
// JSON form (WriteJson / ToJson): members in declaration order under their keys; a keyed member
// whose value is empty (false, 0, empty text or list, absent section) is left out. The members of
// ForkList and ConfigSubModule have no keys of their own: they are always written under their
// member names, an absent table as null. Maps are written in key order; sub-module texts (bytes)
// as padded standard Base64.
//
// Thread-safety: plain data.
#ifndef FRAMEWORK_TYPES_NODE_CONFIG_H_
#define FRAMEWORK_TYPES_NODE_CONFIG_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/common/json_writer.h"

namespace types {

struct Log {
  std::string Loglevel;
  std::string LogConsoleLevel;
  std::string LogFile;
  uint32_t MaxFileSize = 0;
  uint32_t MaxBackups = 0;
  uint32_t MaxAge = 0;
  bool LocalTime = false;
  bool Compress = false;
  bool CallerFile = false;
  bool CallerFunction = false;
};

struct Store {
  std::string Name;
  std::string Driver;
  std::string DbPath;
  int32_t DbCache = 0;
  std::string LocalDBVersion;
  std::string StoreDBVersion;
};

struct Consensus {
  std::string Name;
  int64_t GenesisBlockTime = 0;
  bool Minerstart = false;
  std::string Genesis;
  std::string HotkeyAddr;
  bool ForceMining = false;
  std::vector<std::string> MinerExecs;
  bool EnableBestBlockCmp = false;
};

struct Mempool {
  std::string Name;
  int64_t PoolCacheSize = 0;
  bool ForceAccept = false;
  int64_t MaxTxNumPerAccount = 0;
  int64_t MaxTxLast = 0;
  bool IsLevelFee = false;
  int64_t MinTxFeeRate = 0;
  int64_t MaxTxFeeRate = 0;
  int64_t MaxTxFee = 0;
  bool DisableExecCheck = false;
};

struct BlockChain {
  int64_t ChunkblockNum = 0;
  int64_t DefCacheSize = 0;
  int64_t MaxFetchBlockNum = 0;
  int64_t TimeoutSeconds = 0;
  int64_t BatchBlockNum = 0;
  std::string Driver;
  std::string DbPath;
  int32_t DbCache = 0;
  bool IsStrongConsistency = false;
  bool SingleMode = false;
  bool Batchsync = false;
  bool IsRecordBlockSequence = false;
  bool IsParaChain = false;
  bool EnableTxQuickIndex = false;
  bool EnableReExecLocal = false;
  int64_t RollbackBlock = 0;
  bool RollbackSave = false;
  int64_t OnChainTimeout = 0;
  bool EnableReduceLocaldb = false;
  bool DisableShard = false;
  bool EnableFetchP2pstore = false;
  bool EnableIfDelLocalChunk = false;
  bool EnablePushSubscribe = false;
  int64_t MaxActiveBlockNum = 0;
  int64_t MaxActiveBlockSize = 0;
};

struct Wallet {
  int64_t MinFee = 0;
  std::string Driver;
  std::string DbPath;
  int32_t DbCache = 0;
  std::string SignType;
  std::string CoinType;
};

struct P2P {
  std::string Driver;
  std::string DbPath;
  int32_t DbCache = 0;
  std::string GrpcLogFile;
  bool Enable = false;
  bool WaitPid = false;
  std::vector<std::string> Types;
};

struct RPC {
  std::string JrpcBindAddr;
  std::string GrpcBindAddr;
  std::vector<std::string> Whitlist;
  std::vector<std::string> Whitelist;
  std::vector<std::string> JrpcFuncWhitelist;
  std::vector<std::string> GrpcFuncWhitelist;
  std::vector<std::string> JrpcFuncBlacklist;
  std::vector<std::string> GrpcFuncBlacklist;
  bool EnableTLS = false;
  bool EnableTrace = false;
  std::string CertFile;
  std::string KeyFile;
};

struct Exec {
  bool EnableStat = false;
  bool EnableMVCC = false;
  bool DisableAddrIndex = false;
  std::vector<std::string> Alias;
  bool SaveTokenTxList = false;
};

struct Pprof {
  std::string ListenAddr;
};

struct HealthCheck {
  std::string ListenAddr;
  uint32_t CheckInterval = 0;
  uint32_t UnSyncMaxTimes = 0;
};

struct Metrics {
  bool EnableMetrics = false;
  std::string DataEmitMode;
  int64_t Duration = 0;
  std::string URL;
  std::string DatabaseName;
  std::string Username;
  std::string Password;
  std::string Namespace;
};

// Configured fork heights. `System` maps a fork name to its height; an absent table (as opposed
// to a present, empty one) means the configuration gives no system fork heights.
struct ForkList {
  std::optional<std::map<std::string, int64_t>> System;
  std::optional<std::map<std::string, std::map<std::string, int64_t>>> Sub;
};

// The module configuration of a node.
struct Config {
  std::string Title;
  std::string Version;
  std::optional<::types::Log> Log;
  std::optional<::types::Store> Store;
  std::optional<::types::Consensus> Consensus;
  std::optional<::types::Mempool> Mempool;
  std::optional<::types::BlockChain> BlockChain;
  std::optional<::types::Wallet> Wallet;
  std::optional<::types::P2P> P2P;
  std::optional<::types::RPC> RPC;
  std::optional<::types::Exec> Exec;
  bool TestNet = false;
  bool FixTime = false;
  bool TxHeight = false;
  std::optional<::types::Pprof> Pprof;
  std::optional<::types::ForkList> Fork;
  std::optional<::types::HealthCheck> Health;
  std::string CoinSymbol;
  bool EnableParaFork = false;
  std::optional<::types::Metrics> Metrics;
};

// The raw configuration texts of the modules' sub-modules: per module, sub-module name to text.
struct ConfigSubModule {
  std::optional<std::map<std::string, std::string>> Store;
  std::optional<std::map<std::string, std::string>> Exec;
  std::optional<std::map<std::string, std::string>> Consensus;
  std::optional<std::map<std::string, std::string>> Wallet;
  std::optional<std::map<std::string, std::string>> Mempool;
  std::optional<std::map<std::string, std::string>> Metrics;
  std::optional<std::map<std::string, std::string>> P2P;
};

// Appends the JSON form of a record.
void WriteJson(::common::JsonWriter* w, const Log& r);
void WriteJson(::common::JsonWriter* w, const Store& r);
void WriteJson(::common::JsonWriter* w, const Consensus& r);
void WriteJson(::common::JsonWriter* w, const Mempool& r);
void WriteJson(::common::JsonWriter* w, const BlockChain& r);
void WriteJson(::common::JsonWriter* w, const Wallet& r);
void WriteJson(::common::JsonWriter* w, const P2P& r);
void WriteJson(::common::JsonWriter* w, const RPC& r);
void WriteJson(::common::JsonWriter* w, const Exec& r);
void WriteJson(::common::JsonWriter* w, const Pprof& r);
void WriteJson(::common::JsonWriter* w, const ForkList& r);
void WriteJson(::common::JsonWriter* w, const HealthCheck& r);
void WriteJson(::common::JsonWriter* w, const Metrics& r);
void WriteJson(::common::JsonWriter* w, const Config& r);
void WriteJson(::common::JsonWriter* w, const ConfigSubModule& r);

// The compact JSON text of a record.
template <class R>
std::string ToJson(const R& r) {
  ::common::JsonWriter w;
  WriteJson(&w, r);
  return w.Take();
}

}  // namespace types

#endif  // FRAMEWORK_TYPES_NODE_CONFIG_H_
