// Log-type lookup through executor tables and the system table, decoding and the log JSON.
#include "framework/types/log_decode.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/types/errors.h"
#include "framework/types/exec_type_test_util.h"
#include "framework/types/package.h"
#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"

namespace types {
namespace {

using testing::Unhex;

// The factory used as a fake executor's Ty, so logs of that entry decode into LocalDBSet.
std::unique_ptr<Message> NewLocalDBSet() { return std::make_unique<LocalDBSet>(); }

TEST(LogType, SystemTableLookups) {
  struct Case {
    int64_t ty;
    bool found;
    std::string_view name;
  };
  // Numbers 0, 4, 99 and -1 are expected to resolve to LogReserved, so LoadLog returns null for
  // them; 1, 2 and 13 have system entries.
  const Case cases[] = {{0, false, ""},           {4, false, ""},      {99, false, ""},
                        {-1, false, ""},          {1, true, "LogErr"}, {2, true, "LogFee"},
                        {13, true, "LogRollback"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ty);
    std::unique_ptr<LogType> lt = LoadLog("", c.ty);
    ASSERT_EQ(lt != nullptr, c.found);
    if (lt) {
      EXPECT_EQ(lt->Name(), c.name);
    }
  }
  // With "coins" the lookup still ends in the system table: 4 gives the reserved entry and 2 gives
  // the system fee entry.
  EXPECT_EQ(getLogType("coins", 4).Name, "LogReserved");
  EXPECT_EQ(getLogType("coins", 2).Name, "LogFee");
}

TEST(LogType, DecodeAndJson) {
  auto boom = DecodeLog("", TyLogErr, "boom");
  ASSERT_TRUE(boom.ok());
  EXPECT_EQ(std::get<std::string>(*boom), "boom");
  // Reserved and unknown numbers give the bytes as text as well.
  auto reserved = DecodeLog("", 4, "x");
  ASSERT_TRUE(reserved.ok());
  EXPECT_EQ(std::get<std::string>(*reserved), "x");

  // The rollback type decodes into LocalDBSet; the test expects these bytes to set txid to 9.
  auto rollback = DecodeLog("", TyLogRollback, Unhex("28 09"));
  ASSERT_TRUE(rollback.ok());
  auto* set = dynamic_cast<LocalDBSet*>(std::get<std::shared_ptr<Message>>(*rollback).get());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetTxid(), 9);

  // Bytes that do not parse make DecodeLog return the decoder's own error unchanged, here
  // ErrRecordMalformed.
  auto bad = DecodeLog("", TyLogFee, Unhex("0a 05 01"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), ErrRecordMalformed);

  std::unique_ptr<LogType> fee = LoadLog("", TyLogFee);
  ASSERT_NE(fee, nullptr);
  auto transfer = fee->Decode(Unhex("0a 02 10 05"));
  ASSERT_TRUE(transfer.ok());
  EXPECT_NE(
      dynamic_cast<ReceiptAccountTransfer*>(std::get<std::shared_ptr<Message>>(*transfer).get()),
      nullptr);
  auto json = fee->JSON(Unhex("0a 02 10 05"));
  ASSERT_TRUE(json.ok());
  // The JSON includes default values: prev carries the decoded balance as a quoted 64-bit string,
  // and current is null because it was never set.
  EXPECT_EQ(*json,
            R"({"prev":{"currency":0,"balance":"5","frozen":"0","addr":""},"current":null})");
  EXPECT_EQ(fee->JSON(Unhex("0a 05 01")).error(), ErrRecordMalformed);

  std::unique_ptr<LogType> err = LoadLog("", TyLogErr);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(*err->JSON("boom"), R"("boom")");
  EXPECT_EQ(*err->JSON("<\xff"), R"("\u003c\ufffd")");
}

TEST(LogType, ExecutorTableFirst) {
  auto token = std::make_shared<testing::FakeExecutorType>();
  // The executor's own entry for TyLogFee shadows the system entry with another name and another
  // record kind.
  token->logs[TyLogFee] = LogInfo{&NewLocalDBSet, "LogTokenFee"};
  token->logs[100] = LogInfo{nullptr, "LogOdd"};
  // Entry 100 has no factory. Entry 101 is named LogReserved, so LoadLog treats it like an unknown
  // number.
  token->logs[101] = LogInfo{nullptr, "LogReserved"};
  testing::ScopedExecutor reg("token", token);

  // The test expects this prefixed name to reach the table of the type registered as "token".
  EXPECT_EQ(getLogType("user.p.alpha.token", TyLogFee).Name, "LogTokenFee");
  EXPECT_EQ(getLogType("token", TyLogTransfer).Name, "LogTransfer");  // not in its table
  // An empty executor name skips every executor table.
  EXPECT_EQ(getLogType("", TyLogFee).Name, "LogFee");

  // Decoding uses the executor's own factory, so the fee number gives a LocalDBSet here instead of
  // a transfer receipt.
  auto own = DecodeLog("token", TyLogFee, Unhex("28 09"));
  ASSERT_TRUE(own.ok());
  EXPECT_NE(dynamic_cast<LocalDBSet*>(std::get<std::shared_ptr<Message>>(*own).get()), nullptr);

  // A type without a record kind that is not one of the byte-string kinds.
  EXPECT_EQ(DecodeLog("token", 100, "x").error(), ErrDecode);
  // LoadLog rejects only the reserved name, so a type without a factory still loads and then fails
  // in JSON.
  std::unique_ptr<LogType> odd = LoadLog("token", 100);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->JSON("x").error(), ErrDecode);

  EXPECT_EQ(LoadLog("token", 101), nullptr);
}

}  // namespace
}  // namespace types
