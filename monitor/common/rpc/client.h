// The typed JSON-RPC 2.0 caller of the node: one call is one HTTP POST of a request object, the
// reading of the reply and the filling of a record from its result.
//
// Safe to call from many threads (calls are serialised on the shared HTTP handle).
#ifndef MONITOR_COMMON_RPC_CLIENT_H_
#define MONITOR_COMMON_RPC_CLIENT_H_

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "framework/common/error.h"
#include "monitor/common/rpc/reply.h"
#include "monitor/common/rpc/transport.h"
#include "monitor/common/rpc/types.h"

namespace monitor::rpc {

// One node endpoint.
class JSONClient {
 public:
  explicit JSONClient(std::string url) : url_(std::move(url)) {}

  // Calls `method` with `params` and fills `*res` from the result by DecodeResult (see types.h
  // for the records that can be filled). Gives the call's error, ErrOutOfMemory when memory runs
  // out receiving, reading or decoding the reply; on an error *res is to be discarded.
  template <class T>
  ::common::Error Call(std::string_view method, const Params& params, T* res) const {
    Reply reply;
    if (::common::Error err = CallReply(method, params, &reply)) return err;
    // The records, and the plain text a framework record is read from, grow with the reply.
    try {
      return DecodeResult(reply.result(), res);
    } catch (const std::bad_alloc&) {
      return ::common::Error(ErrOutOfMemory, "memory ran out reading the reply's result");
    }
  }

  // The call up to the read reply: its error, or none with reply->result() set.
  ::common::Error CallReply(std::string_view method, const Params& params, Reply* reply) const;

  const std::string& url() const { return url_; }

 private:
  std::string url_;
};

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_CLIENT_H_
