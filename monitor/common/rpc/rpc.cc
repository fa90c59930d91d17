#include "monitor/common/rpc/rpc.h"

#include "framework/common/hex.h"

namespace monitor::rpc {
namespace {

// The parameter of the queries that take an empty request record.
Params EmptyRequest() { return Params{"{}"}; }

template <class T>
::common::Result<T> Run(const std::string& url, std::string_view method, Params params) {
  RpcCtx<T> ctx;
  ctx.Addr = url;
  ctx.Method = std::string(method);
  ctx.Params = std::move(params);
  return ctx.ReplyInterface();
}

}  // namespace

::common::Result<Header> QueryLastHeader(const std::string& url) {
  return Run<Header>(url, kMethodGetLastHeader, Params{});
}

::common::Result<bool> QueryMainNetIsSync(const std::string& url) {
  return Run<bool>(url, kMethodIsSync, Params{});
}

::common::Result<NodeNetinfo> QueryNetInfo(const std::string& url) {
  return Run<NodeNetinfo>(url, kMethodGetNetInfo, EmptyRequest());
}

::common::Result<ReplyTxList> QueryMempool(const std::string& url) {
  return Run<ReplyTxList>(url, kMethodGetMempool, EmptyRequest());
}

::common::Result<TotalFee> QueryTotalFee(const std::string& url, std::string_view hash) {
  ::common::HexDecoded decoded = ::common::FromHex(hash);
  if (decoded.error) return decoded.error;
  std::string key(kTotalFeeKeyPrefix);
  key += decoded.bytes;
  return Run<TotalFee>(url, kMethodQueryTotalFee, LocalDBGetParams(key));
}

}  // namespace monitor::rpc
