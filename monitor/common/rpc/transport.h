// The HTTP transport of node calls: one POST of a request body to the node, giving the whole
// reply body.
//
// Posts go through one process-wide HTTP handle (its idle connection is kept and reused by the
// next post) and are serialised on it; safe to call from many threads.
#ifndef MONITOR_COMMON_RPC_TRANSPORT_H_
#define MONITOR_COMMON_RPC_TRANSPORT_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "framework/common/error.h"

namespace monitor::rpc {

// Limits of one node call. A call that passes one of them fails like any transport failure.
inline constexpr std::chrono::seconds kNodeConnectTimeout{5};
inline constexpr std::chrono::seconds kNodeCallTimeout{10};
inline constexpr size_t kReplyBodyLimitBytes = size_t{64} << 20;
// Spare capacity left after a reply body whose length the node announced, so that a reader
// needing padding after the text can read it in place.
inline constexpr size_t kReplyBodySlackBytes = 64;

// The HTTP exchange failed (connection, time limit, redirect, body too large); the detail says how.
inline constexpr ::common::ErrorValue ErrHttp{"ErrHttp", "http request failed"};
// A reply could not be received, read or rendered in the memory the process has; the detail says
// where memory ran out. Every layer of the node client gives it, so that the call fails and the
// caller goes on.
inline constexpr ::common::ErrorValue ErrOutOfMemory{"ErrOutOfMemory", "out of memory"};

// Start-up: the HTTP library's process-wide set-up. Safe to call more than once.
void Init();

// Sends `body` as an HTTP POST with content type application/json to `url` and gives the whole
// reply body, whatever the HTTP status; ErrHttp on a transport failure or a passed limit,
// ErrOutOfMemory when the body does not fit in memory.
// Redirects to http and https URLs are followed, at most 10 (more fail the call) and all within
// the one call limit; each request, redirected ones too, takes the proxy that ChooseProxy gives
// for its own URL from HTTP_PROXY/http_proxy, HTTPS_PROXY/https_proxy and NO_PROXY/no_proxy.
::common::Result<std::string> HttpPost(const std::string& url, std::string_view body);

// The size in bytes of the largest reply body received (whole or in part) since the previous
// call, 0 when there was none; the count starts again from 0.
size_t TakeLargestReplyBodyBytes();

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_TRANSPORT_H_
