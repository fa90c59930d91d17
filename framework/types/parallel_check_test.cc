/*
 * Tests checkAll over transactions signed once for the whole suite. It covers all-valid and empty
 * lists, and one fault of three kinds at the start, middle and end of a block under worker counts
 * from 0 to 100. It also covers a bad entry in a 1000-transaction block, worker counts of zero or
 * less, and four callers checking lists at the same time.
 */
#include "framework/types/parallel_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/types/package.h"
#include "framework/types/transaction.h"
#include "framework/types/tx_test_util.h"

namespace types {
namespace {

using testing::MakeTx;
using testing::NewKey;

// Signed transactions, made once for the whole suite.
class CheckAllTest : public ::testing::Test {
 protected:
  static constexpr int kCount = 1000;
  static void SetUpTestSuite() {
    StartFramework();
    crypto::PrivKeyPtr key = NewKey();
    txs_ = new Transactions();
    for (int i = 0; i < kCount; ++i) {
      Transaction* tx = txs_->AddTxs();
      *tx = MakeTx("coins", 100000, i);
      // Sign's result must be falsy, meaning no error, for every transaction the suite relies on.
      ASSERT_FALSE(Sign(tx, SECP256K1, *key));
    }
  }
  static void TearDownTestSuite() {
    delete txs_;
    txs_ = nullptr;
  }
  // The first n signed transactions.
  static Transactions Take(int n) {
    Transactions out;
    for (int i = 0; i < n; ++i) *out.AddTxs() = *txs_->GetTxs()[i];
    return out;
  }
  static Transactions* txs_;
};
Transactions* CheckAllTest::txs_ = nullptr;

TEST_F(CheckAllTest, AllValid) {
  EXPECT_TRUE(checkAll(txs_->GetTxs(), 4));
  Transactions empty;
  for (int n : {0, 1, 4}) EXPECT_TRUE(checkAll(empty.GetTxs(), n));
}

TEST_F(CheckAllTest, OneBadTransaction) {
  constexpr int kBlock = 64;
  enum Fault { kBadSignature, kUnsigned, kNull };
  // A count of 100 exceeds the 64 transactions, so checkAll caps it at 64 workers.
  for (int workers : {0, 1, 2, 4, 8, 100}) {
    for (int pos : {0, kBlock / 2, kBlock - 1}) {
      for (Fault fault : {kBadSignature, kUnsigned, kNull}) {
        SCOPED_TRACE(::testing::Message()
                     << "workers " << workers << " at " << pos << " fault " << fault);
        Transactions block = Take(kBlock);
        // The fresh copy must pass first, so the later false comes from the injected fault alone.
        EXPECT_TRUE(checkAll(block.GetTxs(), workers));
        switch (fault) {
          case kBadSignature:
            // Changing the fee after signing makes CheckSign reject the transaction, as the
            // expectation below requires.
            block.GetTxs()[pos]->SetFee(1);
            break;
          case kUnsigned:
            block.GetTxs()[pos]->ClearSignature();
            break;
          case kNull:
            // Resetting the slot leaves a null entry, which checkAll treats as a failure.
            block.MutableTxs()->items()[pos].reset();
            break;
        }
        EXPECT_FALSE(checkAll(block.GetTxs(), workers));
      }
    }
  }
}

TEST_F(CheckAllTest, BadInLargeBlock) {
  for (int pos : {0, kCount / 2, kCount - 1}) {
    SCOPED_TRACE(pos);
    Transactions block = Take(kCount);
    block.GetTxs()[pos]->SetNonce(-5);
    EXPECT_FALSE(checkAll(block.GetTxs(), 4));
    EXPECT_FALSE(checkAll(block.GetTxs(), NumProcessors()));
  }
}

// A worker count of 0 or less still checks every signature.
TEST_F(CheckAllTest, NoWorkersMeansOne) {
  Transactions block = Take(3);
  block.GetTxs()[2]->SetNonce(-5);
  EXPECT_FALSE(checkAll(block.GetTxs(), 0));
  EXPECT_FALSE(checkAll(block.GetTxs(), -3));
}

TEST_F(CheckAllTest, ConcurrentChecks) {
  Transactions good = Take(200);
  Transactions bad = Take(200);
  bad.GetTxs()[150]->SetNonce(-5);
  std::vector<std::thread> callers;
  std::vector<int> results(4, -1);
  for (int i = 0; i < 4; ++i) {
    // Odd-numbered callers check the list with the bad entry at 150; the bool is stored as 1 or 0.
    callers.emplace_back([&, i] { results[i] = checkAll((i % 2 ? bad : good).GetTxs(), 3); });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(results, (std::vector<int>{1, 0, 1, 0}));
}

}  // namespace
}  // namespace types
