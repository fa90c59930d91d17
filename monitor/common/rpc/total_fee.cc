#include "monitor/common/rpc/total_fee.h"

#include "framework/common/base64.h"
#include "framework/common/json_writer.h"

namespace monitor::rpc {

Params LocalDBGetParams(std::string_view key) {
  ::common::JsonWriter w;
  w.BeginObject();
  w.Key("keys");
  w.BeginArray();
  w.String(::common::Base64Encode(key));
  w.EndArray();
  w.EndObject();
  return Params{w.Take()};
}

::common::Error DecodeResult(Json& v, TotalFee* out) {
  return ReadObject(v, "TotalFee", {"fee", "txCount"}, [out](int index, Json& m) {
    return index == 0 ? ReadInt64(m, "TotalFee.fee", &out->fee)
                      : ReadInt64(m, "TotalFee.txCount", &out->txCount);
  });
}

}  // namespace monitor::rpc
