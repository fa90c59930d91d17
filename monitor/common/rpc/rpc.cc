#include "monitor/common/rpc/rpc.h"

#include "framework/common/hex.h"

namespace monitor::rpc {
namespace {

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
  return Run<NodeNetinfo>(url, kMethodGetNetInfo, ReqNilParams());
}

::common::Result<ReplyTxList> QueryMempool(const std::string& url) {
  return Run<ReplyTxList>(url, kMethodGetMempool, ReqNilParams());
}

::common::Result<MempoolCount> QueryMempoolCount(const std::string& url) {
  return Run<MempoolCount>(url, kMethodGetMempool, ReqNilParams());
}

::common::Result<TotalFee> QueryTotalFee(const std::string& url, std::string_view hash) {
  ::common::HexDecoded decoded = ::common::FromHex(hash);
  if (decoded.error) return decoded.error;
  std::string key(kTotalFeeKeyPrefix);
  key += decoded.bytes;
  return Run<TotalFee>(url, kMethodQueryTotalFee, LocalDBGetParams(key));
}

}  // namespace monitor::rpc
