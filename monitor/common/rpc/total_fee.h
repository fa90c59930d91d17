// The total-fee query's parameter: a local-database request holding one key, in its plain JSON
// form. The reply is the framework's total-fee record.
//
// Pure functions; safe from any thread.
#ifndef MONITOR_COMMON_RPC_TOTAL_FEE_H_
#define MONITOR_COMMON_RPC_TOTAL_FEE_H_

#include <string>
#include <string_view>

#include "framework/common/error.h"
#include "framework/types/records/records.h"
#include "monitor/common/rpc/reply.h"

namespace monitor::rpc {

// The prefix of the local-database key under which the node keeps a block's total fee.
inline constexpr std::string_view kTotalFeeKeyPrefix = "TotalFeeKey:";

// The total-fee reply: {"fee": number, "txCount": number}, a missing member counting as 0.
using TotalFee = ::types::TotalFee;

// The local-database request for one key and transaction index 0:
// {"keys":["<padded standard Base64 of key>"]}.
Params LocalDBGetParams(std::string_view key);

// The parameter of the queries that send an empty request record: {}.
Params ReqNilParams();

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_TOTAL_FEE_H_
