// The mempool reply read both ways, for tests and fuzzing: as the records and as the count the
// agent reports. The two readers must never disagree.
#ifndef MONITOR_COMMON_RPC_MEMPOOL_TEST_UTIL_H_
#define MONITOR_COMMON_RPC_MEMPOOL_TEST_UTIL_H_

#include <string>
#include <string_view>

#include "monitor/common/rpc/reply.h"
#include "monitor/common/rpc/types.h"

namespace monitor::rpc::testing {

// Empty when the count reader gives the records reader's error (the same value and text), or as
// many entries as there are records; otherwise what differs.
inline std::string CountDisagreement(std::string_view body) {
  Reply records_reply;
  ::common::Error records_err = records_reply.Read(std::string(body));
  ReplyTxList records;
  if (!records_err) records_err = DecodeResult(records_reply.result(), &records);
  Reply count_reply;
  ::common::Error count_err = count_reply.Read(std::string(body));
  MempoolCount count;
  if (!count_err) count_err = DecodeResult(count_reply.result(), &count);
  if (count_err != records_err || count_err.Text() != records_err.Text()) {
    return "count error " + std::string(count_err.Name()) + " \"" + std::string(count_err.Text()) +
           "\", records error " + std::string(records_err.Name()) + " \"" +
           std::string(records_err.Text()) + "\"";
  }
  if (!count_err && count.Txs != records.Txs.size()) {
    return "count " + std::to_string(count.Txs) + ", records " + std::to_string(records.Txs.size());
  }
  return "";
}

}  // namespace monitor::rpc::testing

#endif  // MONITOR_COMMON_RPC_MEMPOOL_TEST_UTIL_H_
