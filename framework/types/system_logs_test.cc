/*
 * Checks the system log table's shape and contents. It confirms there are fifteen keys, 0 through
 * 15 without TyLogGenesis. For each entry it checks the name, then checks that the factory is null
 * for the two byte-string kinds or otherwise builds a new record of the exact expected concrete
 * type.
 */
#include "framework/types/system_logs.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "framework/types/package.h"
#include "framework/types/records/records.h"

namespace types {
namespace {

TEST(SystemLog, FifteenEntriesNoneForGenesis) {
  const LogMap& table = SystemLog();
  EXPECT_EQ(table.size(), 15u);
  EXPECT_EQ(table.count(TyLogGenesis), 0u);
  // std::map keeps its keys sorted, so begin and rbegin give the smallest and largest log numbers.
  EXPECT_EQ(table.begin()->first, 0);
  EXPECT_EQ(table.rbegin()->first, 15);
}

TEST(SystemLog, NamesAndRecordKinds) {
  struct Case {
    int64_t ty;
    std::string_view name;
    const std::type_info* record;  // nullptr for the byte-string kinds
  };
  const Case kCases[] = {
      {0, "LogReserved", nullptr},
      {1, "LogErr", nullptr},
      {2, "LogFee", &typeid(ReceiptAccountTransfer)},
      {3, "LogTransfer", &typeid(ReceiptAccountTransfer)},
      {5, "LogDeposit", &typeid(ReceiptAccountTransfer)},
      {6, "LogExecTransfer", &typeid(ReceiptExecAccountTransfer)},
      {7, "LogExecWithdraw", &typeid(ReceiptExecAccountTransfer)},
      {8, "LogExecDeposit", &typeid(ReceiptExecAccountTransfer)},
      {9, "LogExecFrozen", &typeid(ReceiptExecAccountTransfer)},
      {10, "LogExecActive", &typeid(ReceiptExecAccountTransfer)},
      {11, "LogGenesisTransfer", &typeid(ReceiptAccountTransfer)},
      {12, "LogGenesisDeposit", &typeid(ReceiptAccountTransfer)},
      {13, "LogRollback", &typeid(LocalDBSet)},
      {14, "LogMint", &typeid(ReceiptAccountMint)},
      {15, "LogBurn", &typeid(ReceiptAccountBurn)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto it = SystemLog().find(c.ty);
    ASSERT_NE(it, SystemLog().end());
    EXPECT_EQ(it->second.Name, c.name);
    if (c.record == nullptr) {
      EXPECT_EQ(it->second.Ty, nullptr);
      continue;
    }
    ASSERT_NE(it->second.Ty, nullptr);
    std::unique_ptr<Message> a = it->second.Ty();
    std::unique_ptr<Message> b = it->second.Ty();
    ASSERT_NE(a, nullptr);
    // Two calls giving different addresses show the factory allocates a new record each time and
    // does not hand out a shared one.
    EXPECT_NE(a.get(), b.get());  // a new record each time
    const Message& record = *a;
    // The record is bound to a reference before typeid, so the comparison sees the concrete type
    // the factory built, such as LocalDBSet, not the Message it is held as.
    EXPECT_TRUE(typeid(record) == *c.record) << typeid(record).name();
  }
}

}  // namespace
}  // namespace types
