/*
 * Builds the node queries' JSON parameters: a one-key local-database request, or an empty request
 * record.
 */
#include "monitor/common/rpc/total_fee.h"

namespace monitor::rpc {

Params LocalDBGetParams(std::string_view key) {
  ::types::LocalDBGet get;
  get.AddKeys(std::string(key));
  return Params{::types::ToPlainJson(get)};
}

Params ReqNilParams() { return Params{::types::ToPlainJson(::types::ReqNil())}; }

}  // namespace monitor::rpc
