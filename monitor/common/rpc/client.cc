/*
 * Does the non-template part of a call: it posts the encoded request to the endpoint and reads the
 * body into `*reply`.
 */
#include "monitor/common/rpc/client.h"

namespace monitor::rpc {

::common::Error JSONClient::CallReply(std::string_view method, const Params& params,
                                      Reply* reply) const {
  ::common::Result<std::string> body = HttpPost(url_, EncodeRequest(method, params));
  // A transport error is returned as it is, and no reply reading is attempted.
  if (!body) return body.error();
  return reply->Read(std::move(*body));
}

}  // namespace monitor::rpc
