#include "monitor/common/rpc/rpc.h"

#include <new>

#include "framework/common/hex.h"

namespace monitor::rpc {
namespace {

// Gives what `query` gives, or ErrOutOfMemory when memory runs out in it: making the request
// (a long block hash makes a long key, and the request body holds it once more) fails the query
// as running out while reading its reply does.
template <class T, class F>
::common::Result<T> Guarded(F&& query) {
  try {
    return query();
  } catch (const std::bad_alloc&) {
    return ::common::Error(ErrOutOfMemory, "memory ran out making the request");
  }
}

// The query's call, short of the guard.
template <class T>
::common::Result<T> Call(const std::string& url, std::string_view method, Params params) {
  RpcCtx<T> ctx;
  ctx.Addr = url;
  ctx.Method = std::string(method);
  ctx.Params = std::move(params);
  return ctx.ReplyInterface();
}

template <class T>
::common::Result<T> Run(const std::string& url, std::string_view method, Params params) {
  return Guarded<T>([&] { return Call<T>(url, method, std::move(params)); });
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
  return Guarded<TotalFee>([&]() -> ::common::Result<TotalFee> {
    Params params;
    {
      // The decoded hash and the key are freed before the call: the parameter holds the key.
      ::common::HexDecoded decoded = ::common::FromHex(hash);
      if (decoded.error) return decoded.error;
      std::string key(kTotalFeeKeyPrefix);
      key += decoded.bytes;
      params = LocalDBGetParams(key);
    }
    return Call<TotalFee>(url, kMethodQueryTotalFee, std::move(params));
  });
}

}  // namespace monitor::rpc
