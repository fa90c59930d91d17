// Pieces of the reply interpretation shared by the document reader (client.cc) and the streaming
// mempool reader.
#ifndef MONITOR_COMMON_RPC_CLIENT_INTERNAL_H_
#define MONITOR_COMMON_RPC_CLIENT_INTERNAL_H_

#include <string_view>

#include "framework/common/error.h"
#include "monitor/common/rpc/json_binding.h"

namespace monitor::rpc::internal {

// ErrReplyDecode when the nesting of `body` goes deeper than kReplyMaxDepth.
::common::Error CheckReplyDepth(std::string_view body);

// The call's error for a reply without a usable result: ErrRpcError for a text error value,
// ErrInvalidError ("invalid error " and the value's JSON text, "null" when `error` is nullptr)
// otherwise.
::common::Error ErrorFromReply(const Json* error);

}  // namespace monitor::rpc::internal

#endif  // MONITOR_COMMON_RPC_CLIENT_INTERNAL_H_
