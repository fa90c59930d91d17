// A streaming reader of the mempool reply: the reply is checked and read into ReplyTxList while
// it is parsed, without building a document tree first. A mempool of thousands of transactions
// is the largest reply the agent reads every period; this keeps its cost and memory low. A body
// the single pass does not settle (malformed JSON, invalid UTF-8, too deep, a member given twice)
// is read by the document reader instead.
//
// Gives exactly what InterpretReply followed by DecodeResult(ReplyTxList) gives, except that a
// transaction's Payload is not kept (it stays null; the report uses only the list's length).
//
// Pure function; safe from any thread.
#ifndef MONITOR_COMMON_RPC_MEMPOOL_READER_H_
#define MONITOR_COMMON_RPC_MEMPOOL_READER_H_

#include <string_view>

#include "framework/common/error.h"
#include "monitor/common/rpc/types.h"

namespace monitor::rpc {

::common::Result<ReplyTxList> ReadMempoolReply(std::string_view body);

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_MEMPOOL_READER_H_
