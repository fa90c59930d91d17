// A node reply body of any bytes, read into each of the records the queries fill: every body
// gives a record or a failure with a known error, never a crash; the mempool's count agrees with
// its records; a result's plain text reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "monitor/common/rpc/mempool_test_util.h"
#include "monitor/common/rpc/reply.h"
#include "monitor/common/rpc/total_fee.h"
#include "monitor/common/rpc/transport.h"
#include "monitor/common/rpc/types.h"

namespace {

using monitor::rpc::Reply;

bool ReadFailure(const common::Error& err) {
  return err == monitor::rpc::ErrReplyDecode || err == monitor::rpc::ErrRpcError ||
         err == monitor::rpc::ErrInvalidError || err == monitor::rpc::ErrOutOfMemory;
}

template <class T>
void ReadInto(std::string_view body, bool want_reply_type_errors) {
  Reply reply;
  common::Error err = reply.Read(std::string(body));
  if (err) {
    if (!ReadFailure(err)) std::abort();
    return;
  }
  T record{};
  err = monitor::rpc::DecodeResult(reply.result(), &record);
  if (err && want_reply_type_errors && err != monitor::rpc::ErrReplyType) std::abort();
  if (err && err.Name().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  ReadInto<monitor::rpc::Header>(body, true);
  ReadInto<bool>(body, true);
  ReadInto<monitor::rpc::NodeNetinfo>(body, true);
  ReadInto<monitor::rpc::ReplyTxList>(body, true);
  ReadInto<monitor::rpc::MempoolCount>(body, true);
  if (!monitor::rpc::testing::CountDisagreement(body).empty()) std::abort();
  // The total-fee record is read by the framework's plain JSON rules, with errors of its own.
  ReadInto<monitor::rpc::TotalFee>(body, false);

  Reply reply;
  if (reply.Read(std::string(body))) return 0;
  const std::string text = monitor::rpc::PlainText(reply.result());
  Reply again;
  if (common::Error err = again.Read(R"({"result":)" + text + "}")) {
    // Only the one more level of nesting may refuse it.
    if (err != monitor::rpc::ErrReplyDecode ||
        err.Text().find("nested deeper") == std::string_view::npos) {
      std::abort();
    }
    return 0;
  }
  if (monitor::rpc::PlainText(again.result()) != text) std::abort();
  return 0;
}
