// The JSON-RPC 2.0 exchange with the node, short of the transport: the request body, and the
// reading and interpretation of the reply body.
//
// Reading a reply: invalid UTF-8 is replaced by U+FFFD first; a byte order mark before the value
// is skipped and a NUL byte ends the text; replies nested deeper than kReplyMaxDepth are refused
// before they are parsed; every number must be finite as a double (integers beyond 64 bits are
// read as doubles); then the member names of the reply object are matched as in
// json_binding.h.
//
// Pure functions; a Reply is used from one thread at a time.
#ifndef MONITOR_COMMON_RPC_REPLY_H_
#define MONITOR_COMMON_RPC_REPLY_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/common/error.h"
#include "monitor/common/rpc/json_binding.h"

namespace monitor::rpc {

// Replies nested deeper than this are refused before they are parsed.
inline constexpr size_t kReplyMaxDepth = 10000;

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

// One reply body, read.
class Reply {
 public:
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // Reads `body` and gives the reply's outcome: none when the reply has a result and no error;
  // otherwise ErrRpcError (the error text, "unspecified error" when empty), ErrInvalidError
  // ("invalid error " and the plain text of any other error value, "null" when there is neither)
  // or ErrReplyDecode (not a JSON object, bad "id", too deep); ErrOutOfMemory (transport.h) when
  // memory runs out parsing, reading or rendering it. Throws nothing.
  ::common::Error Read(std::string body);

  // The result value after a successful Read; valid while this Reply lives and is not read again.
  JsonValue result() const { return result_; }

 private:
  simdjson::dom::document document_;  // the parsed reply; the body is not kept
  JsonValue result_;
};

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_REPLY_H_
