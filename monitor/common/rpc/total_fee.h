// The total-fee query's parameter and result in their plain JSON form: a local-database request
// holding one key, and the fee and transaction count of the chain.
//
// Pure functions; safe from any thread.
#ifndef MONITOR_COMMON_RPC_TOTAL_FEE_H_
#define MONITOR_COMMON_RPC_TOTAL_FEE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/common/error.h"
#include "monitor/common/rpc/client.h"
#include "monitor/common/rpc/json_binding.h"

namespace monitor::rpc {

// The prefix of the local-database key under which the node keeps a block's total fee.
inline constexpr std::string_view kTotalFeeKeyPrefix = "TotalFeeKey:";

// The total-fee reply: {"fee": number, "txCount": number}, a missing member counting as 0.
struct TotalFee {
  int64_t fee = 0;
  int64_t txCount = 0;
  int64_t GetFee() const { return fee; }
  int64_t GetTxCount() const { return txCount; }
};

// The local-database request for one key: {"keys":["<padded standard Base64 of key>"]}.
Params LocalDBGetParams(std::string_view key);

::common::Error DecodeResult(Json& v, TotalFee* out);

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_TOTAL_FEE_H_
