#include "framework/types/block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/types/package.h"
#include "framework/types/transaction.h"
#include "framework/types/tx_group.h"
#include "framework/types/tx_test_util.h"

namespace types {
namespace {

using testing::MakeConfig;
using testing::MakeTx;
using testing::NewKey;
using testing::PlainHex;
using testing::ShaHex;
using testing::Unhex;

class BlockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartFramework(); }
};

// version 1, stateHash "s", height 10, blockTime 5, difficulty 7, two transactions, a signature
// and a main hash that neither hash covers.
Block SampleBlock() {
  Block b;
  b.SetVersion(1);
  b.SetStateHash("s");
  b.SetHeight(10);
  b.SetBlockTime(5);
  b.SetDifficulty(7);
  b.SetMainHash("m");
  b.SetMainHeight(3);
  b.MutableSignature()->SetTy(1);
  *b.AddTxs() = MakeTx("coins", 1, 1);
  *b.AddTxs() = MakeTx("coins", 1, 2);
  return b;
}

// Old: version (08 01), height (28 0a), blockTime (30 05).
constexpr std::string_view kOldHex = "0801280a3005";
// New: version, stateHash (22 01 73), height, blockTime, txCount 2 (48 02), difficulty (58 07).
constexpr std::string_view kNewHex = "0801220173280a300548025807";

TEST_F(BlockTest, Hashes) {
  Block b = SampleBlock();
  EXPECT_EQ(PlainHex(HashOld(b)), ShaHex(kOldHex));
  EXPECT_EQ(PlainHex(HashNew(b)), ShaHex(kNewHex));

  const struct {
    int64_t fork_height;
    bool want_new;
  } kCases[] = {{9, true}, {10, true}, {11, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fork_height);
    auto cfg = MakeConfig({.forks = {{"ForkBlockHash", c.fork_height}}});
    EXPECT_EQ(Hash(b, *cfg), c.want_new ? HashNew(b) : HashOld(b));
    EXPECT_EQ(HashByForkHeight(b, c.fork_height), c.want_new ? HashNew(b) : HashOld(b));
  }
  auto no_fork = MakeConfig();
  EXPECT_EQ(Hash(b, *no_fork), HashOld(b));

  Block other_state = b;
  other_state.SetStateHash("t");
  EXPECT_EQ(HashOld(other_state), HashOld(b));
  EXPECT_NE(HashNew(other_state), HashNew(b));
  Block three = b;
  *three.AddTxs() = MakeTx("coins", 1, 3);
  EXPECT_EQ(HashOld(three), HashOld(b));
  EXPECT_NE(HashNew(three), HashNew(b));
}

TEST_F(BlockTest, HeaderOfSignedBlock) {
  Block b = SampleBlock();
  b.SetParentHash("p");
  b.SetTxHash("t");
  auto cfg = MakeConfig({.forks = {{"ForkBlockHash", 0}}});
  Header h = GetHeader(b, *cfg);
  EXPECT_FALSE(h.HasSignature());
  EXPECT_EQ(h.GetHash(), Hash(b, *cfg));
  EXPECT_EQ(h.GetTxCount(), 2);
  EXPECT_EQ(h.GetParentHash(), "p");
  EXPECT_EQ(h.GetTxHash(), "t");
  EXPECT_EQ(h.GetStateHash(), "s");
  EXPECT_EQ(h.GetDifficulty(), 7u);
  EXPECT_EQ(h.GetHeight(), 10);
  EXPECT_EQ(h.GetBlockTime(), 5);
  EXPECT_EQ(h.GetVersion(), 1);
}

// A block of n transactions signed with `key`; `bad` positions get a broken signature.
Block SignedBlock(int n, const crypto::PrivKey& key, std::vector<int> bad = {}) {
  Block b;
  b.SetHeight(1);
  for (int i = 0; i < n; ++i) {
    Transaction* tx = b.AddTxs();
    *tx = MakeTx("coins", 100000, i);
    EXPECT_FALSE(Sign(tx, SECP256K1, key));
  }
  for (int i : bad) b.GetTxs()[i]->SetNonce(-1);
  return b;
}

TEST_F(BlockTest, ProducerSignature) {
  crypto::PrivKeyPtr key = NewKey();
  auto cfg = MakeConfig();
  Block b = SignedBlock(3, *key);
  EXPECT_TRUE(CheckSign(b, *cfg));  // no producer signature: only the transactions

  // The producer signs the block hash; the empty execer picks the scheme by type id.
  std::string hash = Hash(b, *cfg);
  Signature* sig = b.MutableSignature();
  sig->SetTy(SECP256K1);
  sig->SetPubkey(key->PubKey()->Bytes());
  sig->SetSignature(key->Sign(hash)->Bytes());
  EXPECT_TRUE(CheckSign(b, *cfg));
  b.GetTxs()[1]->SetNonce(-1);
  EXPECT_FALSE(CheckSign(b, *cfg));

  Block bad_producer = SignedBlock(3, *key);
  *bad_producer.MutableSignature() = *sig;
  bad_producer.SetBlockTime(77);  // the signature no longer matches the hash
  EXPECT_FALSE(CheckSign(bad_producer, *cfg));
  // A set but empty producer signature fails too, whatever the transactions.
  Block empty_sig = SignedBlock(3, *key);
  empty_sig.MutableSignature();
  EXPECT_FALSE(CheckSign(empty_sig, *cfg));
}

// A null transaction in the list makes the check false without being dereferenced.
TEST_F(BlockTest, NullTransactionIsRejected) {
  crypto::PrivKeyPtr key = NewKey();
  auto cfg = MakeConfig();
  Block b = SignedBlock(4, *key);
  b.MutableTxs()->items()[2].reset();
  EXPECT_FALSE(CheckSign(b, *cfg, 2));
}

// A detail with one transaction per execer, nonce and receipt ty equal to the position, and the
// positions 5 to 7 linked as one group of three.
BlockDetail ParaDetail(const std::vector<std::string>& execers) {
  BlockDetail detail;
  Block* b = detail.MutableBlock();
  b->SetHeight(4);
  for (size_t i = 0; i < execers.size(); ++i) {
    *b->AddTxs() = MakeTx(execers[i], 0, static_cast<int64_t>(i));
    detail.AddReceipts()->SetTy(static_cast<int32_t>(i));
  }
  Transactions group;
  for (int i = 5; i <= 7; ++i) {
    *group.AddTxs() = *b->GetTxs()[i];
    group.GetTxs()[i - 5]->SetGroupCount(3);
  }
  EXPECT_FALSE(RebuiltGroup(&group));
  for (int i = 5; i <= 7; ++i) *b->GetTxs()[i] = *group.GetTxs()[i - 5];
  return detail;
}

std::vector<uint32_t> Indexes(const ParaTxDetail& got) {
  std::vector<uint32_t> out;
  for (const TxDetail* d : got.GetTxDetails()) {
    out.push_back(d->GetIndex());
    EXPECT_EQ(d->GetReceipt().GetTy(), static_cast<int32_t>(d->GetIndex()));
    EXPECT_EQ(d->GetTx().GetNonce(), static_cast<int64_t>(d->GetIndex()));
  }
  return out;
}

TEST_F(BlockTest, FilterParaTxsByTitle) {
  auto cfg = MakeConfig();
  BlockDetail detail =
      ParaDetail({"coins", "user.p.two.coins", "user.p.one.coins", "token", "user.p.oneother.x",
                  "user.p.one.a", "user.p.one.b", "user.p.one.c", "coins"});
  ParaTxDetail got = FilterParaTxsByTitle(detail, *cfg, "user.p.one.");
  EXPECT_EQ(got.GetHeader().GetHash(), Hash(detail.GetBlock(), *cfg));
  EXPECT_EQ(Indexes(got), (std::vector<uint32_t>{2, 5, 6, 7}));

  // A walk that meets the group at its last member takes it whole from its head.
  BlockDetail from_last =
      ParaDetail({"coins", "user.p.two.coins", "user.p.one.coins", "token", "user.p.oneother.x",
                  "user.p.zzz.a", "user.p.zzz.b", "user.p.one.c", "user.p.one.d"});
  EXPECT_EQ(Indexes(FilterParaTxsByTitle(from_last, *cfg, "user.p.one.")),
            (std::vector<uint32_t>{2, 5, 6, 7, 8}));
}

TEST_F(BlockTest, FilterMalformedDetails) {
  auto cfg = MakeConfig();
  const struct {
    const char* name;
    int txs;
    int receipts;
    int32_t group_count;  // of every transaction
    std::vector<uint32_t> want;
  } kCases[] = {
      // No head matches: the head is position 0 and the group runs past the end.
      {"group past the end", 3, 3, 20, {0, 1, 2}},
      {"fewer receipts", 3, 1, 0, {0, 1, 2}},
      {"no receipts", 2, 0, 2, {0, 1}},
      // Each member's header names no member: every group is positions 0 and 1, behind the
      // walk after the first; the walk moves on and gives no position twice.
      {"groups behind the walk", 5, 5, 2, {0, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BlockDetail detail;
    for (int i = 0; i < c.txs; ++i) {
      Transaction* tx = detail.MutableBlock()->AddTxs();
      *tx = MakeTx("user.p.one.coins", 0, i);
      tx->SetGroupCount(c.group_count);
      tx->SetHeader("nobody");
    }
    for (int i = 0; i < c.receipts; ++i) detail.AddReceipts()->SetTy(1);
    std::vector<uint32_t> indexes;
    ParaTxDetail got = FilterParaTxsByTitle(detail, *cfg, "user.p.one.");
    for (const TxDetail* d : got.GetTxDetails()) {
      indexes.push_back(d->GetIndex());
      EXPECT_EQ(d->HasReceipt(), d->GetIndex() < static_cast<uint32_t>(c.receipts));
    }
    EXPECT_EQ(indexes, c.want);
  }
  BlockDetail with_null;
  with_null.MutableBlock()->MutableTxs()->push_back(nullptr);
  *with_null.MutableBlock()->AddTxs() = MakeTx("user.p.one.coins", 0, 1);
  ParaTxDetail got = FilterParaTxsByTitle(with_null, *cfg, "user.p.one.");
  ASSERT_EQ(got.GetTxDetails().size(), 1u);
  EXPECT_EQ(got.GetTxDetails()[0]->GetIndex(), 1u);
}

}  // namespace
}  // namespace types
