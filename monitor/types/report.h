// The report the agent sends to the collector every period, and its JSON form. The member order
// and JSON keys are the collector's wire format.
//
// Thread-safety: plain values; AppendJson only reads the record.
#ifndef MONITOR_TYPES_REPORT_H_
#define MONITOR_TYPES_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "framework/common/json_writer.h"
#include "monitor/types/node_info.h"
#include "monitor/types/process.h"

namespace monitor::types {

// Report kinds, the value of "type".
inline constexpr int64_t ResourceType = 1;  // defined for the collector, never sent
inline constexpr int64_t CorvaneType = 2;   // the chain-status report

// The chain record.
struct Corvane {
  int64_t BlockHeight = 0;     // "lastBlockHeight"
  std::string BlockHash;       // "lastBlocKHash"
  std::string TxHash;          // "lastTxHash"
  int64_t BlockTxNum = 0;      // "txsInLastBlock"
  int64_t TotalTxCount = 0;    // "totalTxCount"
  int64_t MempoolTxNum = 0;    // "txsInMempool"
  double BlockOutAvlTime = 0;  // "blockOutAvlTime", seconds, two decimals
  double BlockTps = 0;         // "blockTps", two decimals
  std::string StateHash;       // "stateHash"
  int64_t IsSync = 0;          // "isSync", 1 or 0
  std::string ExternalAddr;    // "externalAddr"
  std::string LocalAddr;       // "localAddr"
  int64_t Service = 0;         // "service", 1 or 0
  int32_t Outbounds = 0;       // "outbounds"
  int32_t Inbounds = 0;        // "inbounds"
  types::Process Process;      // "process"
};

// The payload: the host snapshot on every fourth report (null otherwise) and the chain record.
struct Data {
  std::optional<NodeInfo> Node;
  std::optional<types::Corvane> Corvane;
};

// The report.
struct Simple {
  std::string ChainID;
  std::string LocalAddress;
  std::string ExternalAddress;
  types::Data Data;
  int64_t Type = CorvaneType;
};

// Append the record as one compact JSON object; an absent optional record is written null.
void AppendJson(::common::JsonWriter& w, const Corvane& c);
void AppendJson(::common::JsonWriter& w, const Data& d);
void AppendJson(::common::JsonWriter& w, const Simple& s);

// The compact JSON text of a report (without the line feed that ends it on the wire).
std::string ToJson(const Simple& s);

}  // namespace monitor::types

#endif  // MONITOR_TYPES_REPORT_H_
