// The agent's plain JSON views of the node's replies: the last block header, the network
// information and the mempool, and how each is read from a reply's result value. Distinct from
// the framework's message records of similar names.
//
// Plain values; safe to use from one thread at a time.
#ifndef MONITOR_COMMON_RPC_TYPES_H_
#define MONITOR_COMMON_RPC_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/common/error.h"
#include "framework/types/records/message.h"
#include "monitor/common/rpc/json_binding.h"

namespace monitor::rpc {

// View of a block header.
struct Header {
  int64_t Version = 0;
  std::string ParentHash;
  std::string TxHash;
  std::string StateHash;
  int64_t Height = 0;
  int64_t BlockTime = 0;  // Unix seconds
  int64_t TxCount = 0;
  std::string Hash;  // hex text of the block hash
};

// View of the node's network information (keys in lower camel case: "externalAddr").
struct NodeNetinfo {
  std::string Externaladdr;
  std::string Localaddr;
  bool Service = false;
  int32_t Outbounds = 0;
  int32_t Inbounds = 0;
};

struct Signature {
  int32_t Ty = 0;
  std::string Pubkey;
  std::string Signature;
};

struct Transaction {
  std::string Execer;
  // "payload" may be any JSON value; it is checked as part of the reply but not kept, since the
  // report uses only the number of transactions.
  std::string RawPayload;
  std::optional<rpc::Signature> Signature;
  int64_t Fee = 0;
  int64_t Expire = 0;
  int64_t Nonce = 0;
  std::string From;
  std::string To;
  int64_t Amount = 0;
};

// View of the mempool; only the length of Txs is used. A null entry is an absent transaction.
struct ReplyTxList {
  std::vector<std::optional<Transaction>> Txs;
};

// The number of entries of a mempool reply, for a caller that needs no records. It is read as
// ReplyTxList is: every entry is checked (the same replies refused, with the same errors) and
// counted, null entries too, but none is kept, so reading costs no memory per entry.
struct MempoolCount {
  size_t Txs = 0;
};

// Fill `*out` from a reply's result value by the rules of json_binding.h. On failure *out holds
// what was read before the offending member; callers discard it.
::common::Error DecodeResult(JsonValue v, Header* out);
::common::Error DecodeResult(JsonValue v, NodeNetinfo* out);
::common::Error DecodeResult(JsonValue v, Signature* out);
::common::Error DecodeResult(JsonValue v, Transaction* out);
::common::Error DecodeResult(JsonValue v, ReplyTxList* out);
::common::Error DecodeResult(JsonValue v, MempoolCount* out);
// A bare JSON boolean.
::common::Error DecodeResult(JsonValue v, bool* out);
// A framework record, read from the value's text by the record's plain JSON rules.
::common::Error DecodeResult(JsonValue v, ::types::Message* out);

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_TYPES_H_
