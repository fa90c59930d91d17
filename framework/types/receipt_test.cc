// Receipt decoding and its log lines, the account walks, PBToJSON and the shallow copies.
#include "framework/types/receipt.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "framework/types/errors.h"
#include "framework/types/msgjson/msgjson.h"
#include "framework/types/package.h"
#include "framework/types/pb_json.h"
#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"
#include "framework/types/system_logs.h"
#include "framework/types/tlog_test_util.h"

namespace types {
namespace {

using testing::LoggedLine;
using testing::TlogCapture;
using testing::Unhex;

// Builds a receipt of kind ty with one log for each pair of log type and raw bytes, in the given
// order.
ReceiptData Receipt(int32_t ty, std::initializer_list<std::pair<int32_t, std::string>> logs) {
  ReceiptData r;
  r.SetTy(ty);
  for (const auto& [log_ty, bytes] : logs) {
    ReceiptLog* l = r.AddLogs();
    l->SetTy(log_ty);
    l->SetLog(bytes);
  }
  return r;
}

std::string AccountBytes(int64_t balance, int64_t frozen) {
  Account a;
  a.SetBalance(balance);
  a.SetFrozen(frozen);
  return *Encode(a);
}

TEST(Receipt, DecodeKindsAndLogs) {
  // 3 and -1 lie just outside the 0..2 range of receipt kinds.
  for (int32_t ty : {3, -1}) {
    SCOPED_TRACE(ty);
    EXPECT_EQ(DecodeReceiptLog(Receipt(ty, {}), "").error(), ErrLogType);
  }
  auto ok = DecodeReceiptLog(Receipt(ExecOk, {}), "");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->TyName, "ExecOk");
  EXPECT_TRUE(ok->Logs.empty());
  // An empty log list still writes the logs key, as an empty array.
  EXPECT_EQ(ToJSON(*ok), R"({"ty":2,"tyname":"ExecOk","logs":[]})");

  // A log type no table knows fails the receipt, even after good logs.
  EXPECT_EQ(DecodeReceiptLog(Receipt(ExecOk, {{1, "a"}, {TyLogGenesis, ""}}), "").error(),
            ErrLogType);

  // The four logs cover a text log, a log its type cannot decode, a record log and an empty text
  // log.
  auto mixed = DecodeReceiptLog(
      Receipt(ExecPack, {{1, "boom"}, {2, Unhex("0a 05 01")}, {13, Unhex("28 09")}, {1, ""}}), "");
  ASSERT_TRUE(mixed.ok());
  ASSERT_EQ(mixed->Logs.size(), 4u);
  EXPECT_EQ(mixed->Logs[1].TyName, "LogFee");
  // The LogFee bytes fail to decode, so the entry is kept with an empty variant and later written
  // as null.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(mixed->Logs[1].Log));  // kept, no value
  // Type 13 decodes to a LocalDBSet record, which is written in its plain JSON form.
  EXPECT_NE(dynamic_cast<LocalDBSet*>(std::get<std::shared_ptr<Message>>(mixed->Logs[2].Log).get()),
            nullptr);
  // Empty raw bytes give an empty rawlog rather than "0x".
  EXPECT_EQ(ToJSON(*mixed),
            R"({"ty":1,"tyname":"ExecPack","logs":[)"
            R"({"ty":1,"tyname":"LogErr","log":"boom","rawlog":"0x626f6f6d"},)"
            R"({"ty":2,"tyname":"LogFee","log":null,"rawlog":"0x0a0501"},)"
            R"({"ty":13,"tyname":"LogRollback","log":{"txid":9},"rawlog":"0x2809"},)"
            R"({"ty":1,"tyname":"LogErr","log":"","rawlog":""}]})");
}

// Collects the records of a logger.
struct Sink final : logging::Handler {
  ::common::Error Log(const logging::Record& r) override {
    // Keeps each record's level, message and context values as text so they can be compared.
    LoggedLine line{r.Lvl, r.Msg, {}};
    for (const logging::Value& v : r.Ctx) line.ctx.push_back(v.text());
    lines.push_back(std::move(line));
    return {};
  }
  int MaxLevel() const override { return logging::LvlDebug; }
  void SetMaxLevel(int) override {}
  std::vector<LoggedLine> lines;
};

TEST(Receipt, OutputDetailsThroughTheGivenLogger) {
  auto logger = logging::Logger::MakeRoot();
  auto sink = std::make_shared<Sink>();
  logger->SetHandler(sink);
  // One log yields two lines: the whole receipt first, then the log alone.
  OutputReceiptDetails(Receipt(ExecOk, {{1, "x"}}), "", *logger);
  ASSERT_EQ(sink->lines.size(), 2u);
  EXPECT_EQ(sink->lines[0].level, logging::LvlDebug);
  EXPECT_EQ(sink->lines[0].msg, "receipt decode");
  EXPECT_EQ(
      sink->lines[0].ctx,
      (std::vector<std::string>{
          "receipt data",
          R"({"ty":2,"tyname":"ExecOk","logs":[{"ty":1,"tyname":"LogErr","log":"x","rawlog":"0x78"}]})"}));
  EXPECT_EQ(sink->lines[1].msg, "receipt log");
  EXPECT_EQ(
      sink->lines[1].ctx,
      (std::vector<std::string>{"log", R"({"ty":1,"tyname":"LogErr","log":"x","rawlog":"0x78"})"}));

  sink->lines.clear();
  // Kind 7 fails decoding, so only the error line is written.
  OutputReceiptDetails(Receipt(7, {}), "", *logger);
  ASSERT_EQ(sink->lines.size(), 1u);
  EXPECT_EQ(sink->lines[0].level, logging::LvlError);
  EXPECT_EQ(sink->lines[0].msg, "decodelogerr");
  EXPECT_EQ(sink->lines[0].ctx, (std::vector<std::string>{"err", "ErrLogType"}));
}

TEST(Receipt, TotalCoinsWalk) {
  ReplyGetTotalCoins reply;
  reply.SetCount(2);
  // With count 2, the first two accounts add 5 and 7 to the amount; frozen amounts are not
  // counted.
  EXPECT_FALSE(IterateRangeByStateHash(&reply, "k1", AccountBytes(5, 100)));
  EXPECT_FALSE(IterateRangeByStateHash(&reply, "k2", AccountBytes(7, 0)));
  // Here num equals count, so k3 becomes the next key and the walk ends.
  EXPECT_TRUE(IterateRangeByStateHash(&reply, "k3", AccountBytes(9, 0)));
  EXPECT_EQ(reply.GetNum(), 2);
  EXPECT_EQ(reply.GetAmount(), 12);
  EXPECT_EQ(reply.GetNextKey(), "k3");

  ReplyGetTotalCoins broken;
  broken.SetCount(5);
  TlogCapture capture;
  // Bytes that are not an Account end the walk at once, leaving num and the next key untouched.
  EXPECT_TRUE(IterateRangeByStateHash(&broken, "k", Unhex("0a 05 01")));
  EXPECT_EQ(broken.GetNum(), 0);
  EXPECT_FALSE(broken.HasNextKey());
  auto lines = capture.lines();
  // Each call logs its key at debug level, so the decode error is the second captured line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].level, logging::LvlError);
  EXPECT_EQ(lines[1].msg, "ReplyGetTotalCoins.IterateRangeByStateHash");

  // Sums wrap like 64-bit two's-complement arithmetic.
  ReplyGetTotalCoins big;
  big.SetCount(3);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_FALSE(IterateRangeByStateHash(&big, "a", AccountBytes(kMax, 0)));
  EXPECT_FALSE(IterateRangeByStateHash(&big, "b", AccountBytes(1, 0)));
  // kMax plus 1 wraps to the minimum int64 instead of overflowing.
  EXPECT_EQ(big.GetAmount(), std::numeric_limits<int64_t>::min());
}

TEST(Receipt, ExecBalanceItems) {
  ReplyGetExecBalance reply;
  TlogCapture capture;
  AddItem(&reply, "addr1", AccountBytes(5, 3));
  // Undecodable bytes are logged and skipped, and no item is added.
  AddItem(&reply, "addr2", Unhex("0a 05 01"));
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  AddItem(&reply, "addr3", AccountBytes(kMax, kMax));
  // The expected sums are computed in uint64 and cast back, which matches the wrapping additions.
  EXPECT_EQ(reply.GetAmountActive(), static_cast<int64_t>(uint64_t{5} + uint64_t{kMax}));
  EXPECT_EQ(reply.GetAmountFrozen(), static_cast<int64_t>(uint64_t{3} + uint64_t{kMax}));
  // Amount adds 5 + 3 and kMax + kMax, which is 8 + 2 * kMax modulo 2^64.
  EXPECT_EQ(reply.GetAmount(), static_cast<int64_t>(uint64_t{8} + 2 * uint64_t{kMax}));
  ASSERT_EQ(reply.GetItems().size(), 2u);
  EXPECT_EQ(reply.GetItems()[0]->GetExecAddr(), "addr1");
  EXPECT_EQ(reply.GetItems()[0]->GetFrozen(), 3);
  EXPECT_EQ(reply.GetItems()[0]->GetActive(), 5);
  EXPECT_EQ(reply.GetItems()[1]->GetExecAddr(), "addr3");
  auto msgs = capture.messages();
  // Each decoded account logs "acc:", and the bad value's error falls between them.
  EXPECT_EQ(msgs, (std::vector<std::string>{"acc:", "ReplyGetExecBalance.AddItem", "acc:"}));
}

TEST(Receipt, PBToJSONWritesDefaults) {
  LeafNode leaf;
  // Every field is written with its zero value, and unset bytes appear as null.
  EXPECT_EQ(*PBToJSON(&leaf), R"({"key":null,"value":null,"height":0,"size":0})");
  leaf.SetKey(Unhex("01 ab"));
  // Set bytes are written as 0x-prefixed hex.
  EXPECT_EQ(*PBToJSON(&leaf), R"({"key":"0x01ab","value":null,"height":0,"size":0})");
  // A null record is an error from the JSON writer rather than an empty text.
  EXPECT_EQ(PBToJSON(nullptr).error(), msgjson::ErrMarshalNil);
}

TEST(Receipt, ShallowCopies) {
  EXPECT_EQ(Clone(static_cast<const Transaction*>(nullptr)), nullptr);
  EXPECT_EQ(Clone(static_cast<const BlockDetail*>(nullptr)), nullptr);

  Transaction tx;
  tx.SetExecer("coins");
  tx.SetFee(5);
  tx.SetHashCache("h");
  tx.SetFullHashCache("f");
  tx.MutableSignature()->SetPubkey("pk");
  // Both the transaction and its signature carry unknown fields, so the test can check that both
  // are cleared in the copy.
  tx.MutableSignature()->mutable_unknown_fields()->assign(Unhex("28 01"));
  tx.mutable_unknown_fields()->assign(Unhex("a8 01 01"));
  std::unique_ptr<Transaction> copy = Clone(&tx);
  EXPECT_EQ(copy->GetExecer(), "coins");
  EXPECT_EQ(copy->GetFee(), 5);
  EXPECT_FALSE(copy->HasHashCache());
  EXPECT_FALSE(copy->HasFullHashCache());
  EXPECT_TRUE(copy->unknown_fields().empty());
  EXPECT_TRUE(copy->GetSignature().unknown_fields().empty());
  EXPECT_EQ(copy->GetSignature().GetPubkey(), "pk");
  // Stripping touches only the copy; the source keeps its hash cache and its signature's unknown
  // fields.
  EXPECT_TRUE(tx.HasHashCache());  // the source keeps its caches
  EXPECT_EQ(tx.GetSignature().unknown_fields(), Unhex("28 01"));

  Block block;
  block.SetHeight(4);
  block.MutableSignature()->SetSignature("sig");
  block.AddTxs()->SetHashCache("h");
  // A null list entry is kept as null in the copy.
  block.MutableTxs()->push_back(nullptr);
  std::unique_ptr<Block> bc = Clone(&block);
  // The copy owns a separate signature object with the same contents.
  EXPECT_NE(&bc->GetSignature(), &block.GetSignature());
  EXPECT_EQ(bc->GetSignature().GetSignature(), "sig");
  EXPECT_EQ(bc->GetHeight(), 4);
  ASSERT_EQ(bc->GetTxs().size(), 2u);
  EXPECT_FALSE(bc->GetTxs()[0]->HasHashCache());
  EXPECT_EQ(bc->GetTxs()[1], nullptr);

  BlockDetail detail;
  *detail.MutableBlock() = block;
  detail.AddReceipts()->AddLogs()->mutable_unknown_fields()->assign(Unhex("28 01"));
  detail.MutableKV()->push_back(nullptr);
  std::unique_ptr<BlockDetail> dc = Clone(&detail);
  // The block inside the detail goes through block stripping, which includes its transactions'
  // hash caches.
  EXPECT_FALSE(dc->GetBlock().GetTxs()[0]->HasHashCache());
  EXPECT_TRUE(dc->GetReceipts()[0]->GetLogs()[0]->unknown_fields().empty());
  ASSERT_EQ(dc->GetKV().size(), 1u);
  EXPECT_EQ(dc->GetKV()[0], nullptr);
  // A field left unset in the source stays unset in the copy.
  EXPECT_FALSE(dc->HasPrevStatusHash());
}

}  // namespace
}  // namespace types
