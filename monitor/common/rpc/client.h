// The JSON-RPC 2.0 client for the node: one call is one HTTP POST of a request object and the
// interpretation of the reply.
//
// Calls go through one process-wide HTTP connection (kept alive and reused between calls) and are
// serialised on it; safe to call from many threads once Init() has run.
#ifndef MONITOR_COMMON_RPC_CLIENT_H_
#define MONITOR_COMMON_RPC_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "framework/common/error.h"
#include "monitor/common/rpc/json_binding.h"
#include "monitor/common/rpc/types.h"

namespace monitor::rpc {

// Limits of one node call. A call that passes one of them fails like any transport failure.
inline constexpr std::chrono::seconds kNodeConnectTimeout{5};
inline constexpr std::chrono::seconds kNodeCallTimeout{10};
inline constexpr size_t kReplyBodyLimitBytes = size_t{64} << 20;
// Replies nested deeper than this are refused before they are parsed.
inline constexpr size_t kReplyMaxDepth = 10000;

// The HTTP exchange failed (connection, time limit, redirect, body too large); the detail says how.
inline constexpr ::common::ErrorValue ErrHttp{"ErrHttp", "http request failed"};
// The reply body is not a JSON-RPC reply object.
inline constexpr ::common::ErrorValue ErrReplyDecode{"ErrReplyDecode", "cannot decode reply"};
// The reply's "error" is a text; the detail is that text taken literally.
inline constexpr ::common::ErrorValue ErrRpcError{"ErrRpcError", "unspecified error"};
// The reply has neither result nor a text error; the detail is "invalid error " and the value.
inline constexpr ::common::ErrorValue ErrInvalidError{"ErrInvalidError", "invalid error"};

// The "params" element of a request: compact JSON text of one value ("null", "{}", ...).
struct Params {
  std::string json = "null";
};

// The request body: {"jsonrpc":"2.0","method":M,"params":[P],"id":0}, compact, no line feed.
std::string EncodeRequest(std::string_view method, const Params& params);

// Interprets a reply body: the result value when the reply has a result and no error; otherwise
// ErrRpcError (the error text), ErrInvalidError (any other error value, or neither) or
// ErrReplyDecode (not a JSON object, bad "id"). Invalid UTF-8 is read as U+FFFD.
::common::Result<Json> InterpretReply(std::string_view body);

// Sends `body` as an HTTP POST with content type application/json to `url` and gives the whole
// reply body, whatever the HTTP status; ErrHttp on a transport failure or a passed limit.
// Proxies come from HTTP_PROXY/http_proxy, HTTPS_PROXY/https_proxy and NO_PROXY/no_proxy.
::common::Result<std::string> HttpPost(const std::string& url, std::string_view body);

// One node endpoint.
class JSONClient {
 public:
  explicit JSONClient(std::string url) : url_(std::move(url)) {}

  // Calls `method` with `params` and fills `*res` from the result (see types.h for the records
  // that can be filled). Gives the call's error; on an error *res is to be discarded.
  template <class T>
  ::common::Error Call(std::string_view method, const Params& params, T* res) const {
    ::common::Result<Json> result = CallRaw(method, params);
    if (!result) return result.error();
    return DecodeResult(*result, res);
  }

  // The mempool, read while the reply is parsed (see mempool_reader.h).
  ::common::Error Call(std::string_view method, const Params& params, ReplyTxList* res) const;

  // The call up to the result value, undecoded.
  ::common::Result<Json> CallRaw(std::string_view method, const Params& params) const;
  // The call up to the reply body.
  ::common::Result<std::string> CallBody(std::string_view method, const Params& params) const;

  const std::string& url() const { return url_; }

 private:
  std::string url_;
};

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_CLIENT_H_
