// The agent's node queries over JSON-RPC: the last block header, the sync flag, the network
// information, the mempool and the total-fee record of a block.
//
// Each query makes one call on the caller's thread; nothing is printed, every failure comes back
// as the query's error, memory that runs out anywhere in a query as ErrOutOfMemory (transport.h).
// Call Init() (transport.h) once at start-up.
#ifndef MONITOR_COMMON_RPC_RPC_H_
#define MONITOR_COMMON_RPC_RPC_H_

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/common/error.h"
#include "monitor/common/rpc/client.h"
#include "monitor/common/rpc/total_fee.h"
#include "monitor/common/rpc/types.h"

namespace monitor::rpc {

// Applied by RpcCtx::ReplyInterface to the filled record; gives the query's value or an error.
template <class T>
using Callback = std::function<::common::Result<T>(const T&)>;

// One query: node URL, method, parameter and the record the reply fills.
template <class T>
struct RpcCtx {
  std::string Addr;
  std::string Method;
  rpc::Params Params;
  T Res{};

  // Sets the callback ReplyInterface applies to the filled record.
  void SetResultCb(Callback<T> callback) { cb = std::move(callback); }

  // Runs the query: the filled record (or the callback's value for it), or the call's error.
  ::common::Result<T> ReplyInterface() {
    JSONClient client(Addr);
    if (::common::Error err = client.Call(Method, Params, &Res)) return err;
    if (cb) return cb(Res);
    return std::move(Res);
  }

 private:
  Callback<T> cb;
};

// The node's method names.
inline constexpr std::string_view kMethodGetLastHeader = "Corvane.GetLastHeader";
inline constexpr std::string_view kMethodIsSync = "Corvane.IsSync";
inline constexpr std::string_view kMethodGetNetInfo = "Corvane.GetNetInfo";
inline constexpr std::string_view kMethodGetMempool = "Corvane.GetMempool";
inline constexpr std::string_view kMethodQueryTotalFee = "Corvane.QueryTotalFee";

// The last block header ("params":[null]).
::common::Result<Header> QueryLastHeader(const std::string& url);
// Whether the node is synchronised: a bare boolean result ("params":[null]).
::common::Result<bool> QueryMainNetIsSync(const std::string& url);
// The node's network information ("params":[{}]).
::common::Result<NodeNetinfo> QueryNetInfo(const std::string& url);
// The mempool ("params":[{}]), read like every other result (see types.h: a transaction's
// payload is checked, not kept).
::common::Result<ReplyTxList> QueryMempool(const std::string& url);
// The same call as QueryMempool, giving only the number of entries: the reply is checked as
// QueryMempool checks it, and fails where it fails, but no transaction is kept.
::common::Result<MempoolCount> QueryMempoolCount(const std::string& url);
// The total-fee record of the block whose hash text is `hash`. The hash is decoded from hex
// first; when that fails its error is given and no call is made.
::common::Result<TotalFee> QueryTotalFee(const std::string& url, std::string_view hash);

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_RPC_H_
