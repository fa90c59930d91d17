/*
 * Tests the transaction group functions by building well-formed groups with MakeGroup and then
 * changing one thing at a time, expecting the first broken rule's error from CheckWithFork or
 * Check. Beyond the link and fee rules, the tests cover the head round trip (group to head
 * transaction and back), member signing, expiry, reading groupCount from a single transaction, and
 * groups of zero or one member. The fixture starts the framework once for the suite, and each test
 * makes its own configuration with MakeConfig.
 */
#include "framework/types/tx_group.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "framework/types/errors.h"
#include "framework/types/package.h"
#include "framework/types/transaction.h"
#include "framework/types/tx_test_util.h"

namespace types {
namespace {

using testing::MakeConfig;
using testing::MakeTx;
using testing::NewKey;

class TxGroupTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so every test finds the library started.
  static void SetUpTestSuite() { StartFramework(); }
};

// Passed as minfee, the minimum per member; MakeGroup puts 2 * n * kMinFee on member 0, twice what
// n members need.
constexpr int64_t kMinFee = 100000;

// A well-formed group of n members: groupCount n everywhere, the whole fee on member 0 (enough
// for every member), links rebuilt.
Transactions MakeGroup(int n, std::vector<std::string> execers = {}) {
  Transactions group;
  for (int i = 0; i < n; ++i) {
    // Members past the end of `execers` default to "coins".
    std::string execer = i < static_cast<int>(execers.size()) ? execers[i] : "coins";
    Transaction* tx = group.AddTxs();
    *tx = MakeTx(execer, 0, i + 1);
    // groupCount must equal the member count; the "count 2 in a group of 3" case breaks exactly
    // this.
    tx->SetGroupCount(n);
  }
  // The fee is set before RebuiltGroup because the header of every member is the hash of member 0,
  // so a later fee change would break the links.
  group.GetTxs()[0]->SetFee(kMinFee * 2 * n);
  // An ok Error reads as false, so EXPECT_FALSE means the rebuild succeeded.
  EXPECT_FALSE(RebuiltGroup(&group));
  return group;
}

// Covers every allowed size from 2 to 20 and checks the links themselves: each header is member
// 0's hash, each next is the following member's hash, and the last member has no next.
TEST_F(TxGroupTest, BuiltGroupsPass) {
  auto cfg = MakeConfig();
  for (int n = 2; n <= 20; ++n) {
    SCOPED_TRACE(n);
    Transactions group = MakeGroup(n);
    EXPECT_FALSE(CheckWithFork(group, *cfg, true, true, 1, kMinFee, 0));
    const auto& txs = group.GetTxs();
    const std::string head_hash = Hash(*txs[0]);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(txs[i]->GetHeader(), head_hash);
      if (i + 1 < n) {
        EXPECT_EQ(txs[i]->GetNext(), Hash(*txs[i + 1]));
      } else {
        EXPECT_FALSE(txs[i]->HasNext());
      }
    }
    // The head's hash must equal member 0's hash even though its header now holds the encoded
    // group, and its fee is member 0's fee.
    common::Result<std::unique_ptr<Transaction>> head = Tx(group);
    ASSERT_TRUE(head.ok());
    ASSERT_NE(*head, nullptr);
    EXPECT_EQ(Hash(**head), head_hash);
    EXPECT_EQ(GetTxFee(**head), kMinFee * 2 * n);
    common::Result<std::unique_ptr<Transactions>> back = GetTxGroup(**head);
    ASSERT_TRUE(back.ok());
    ASSERT_NE(*back, nullptr);
    // Decoding the head's header gives back the group byte for byte.
    EXPECT_EQ(*Encode(**back), *Encode(group));
    EXPECT_FALSE(Check(**head, *cfg, 1, kMinFee, 0));
  }
}

// With 21 members the group check reports the size limit. Member 0 alone, carrying groupCount 21,
// is rejected by GetTxGroup before any decoding.
TEST_F(TxGroupTest, TwentyOneMembersAreTooMany) {
  auto cfg = MakeConfig();
  Transactions group = MakeGroup(21);
  EXPECT_EQ(CheckWithFork(group, *cfg, false, false, 1, kMinFee, 0), ErrTxGroupCountBigThanMaxSize);
  Transaction head = *group.GetTxs()[0];
  EXPECT_EQ(GetTxGroup(head).error(), ErrTxGroupCount);
}

// Each case starts from a fresh group of 3, changes one thing and expects the error of the first
// rule broken. The cases run with checkFork on, paraFork off and maxFee 100 * kMinFee, so a fee of
// kMax counts as too high.
TEST_F(TxGroupTest, BrokenGroups) {
  auto cfg = MakeConfig();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    const char* name;
    void (*mutate)(Transactions*);
    const common::ErrorValue* want;
  } kCases[] = {
      {"one member", [](Transactions* g) { g->MutableTxs()->items().resize(1); },
       &ErrTxGroupCountLessThanTwo},
      {"null member", [](Transactions* g) { g->MutableTxs()->items()[1].reset(); },
       &ErrTxGroupEmpty},
      {"fee on member 1", [](Transactions* g) { g->GetTxs()[1]->SetFee(1); },
       &ErrTxGroupFeeNotZero},
      {"fee too low", [](Transactions* g) { g->GetTxs()[0]->SetFee(kMinFee); }, &ErrTxFeeTooLow},
      {"fee too high", [](Transactions* g) { g->GetTxs()[0]->SetFee(kMax); }, &ErrTxFeeTooHigh},
      {"oversized member",
       [](Transactions* g) { g->GetTxs()[2]->SetPayload(std::string(100001, 'x')); },
       &ErrTxMsgSizeTooBig},
      {"member 0 changed", [](Transactions* g) { g->GetTxs()[0]->SetNonce(99); },
       &ErrTxGroupHeader},
      {"member 1 header", [](Transactions* g) { g->GetTxs()[1]->SetHeader("x"); },
       &ErrTxGroupHeader},
      {"member 2 changed", [](Transactions* g) { g->GetTxs()[2]->SetNonce(99); }, &ErrTxGroupNext},
      {"next on last", [](Transactions* g) { g->GetTxs()[2]->SetNext("x"); }, &ErrTxGroupNext},
      {"count 2 in a group of 3",
       [](Transactions* g) {
         // Every count is lowered and the links are rebuilt, leaving the count mismatch as the
         // only broken rule.
         for (Transaction* tx : g->GetTxs()) tx->SetGroupCount(2);
         EXPECT_FALSE(RebuiltGroup(g));
       },
       &ErrTxGroupCount},
      {"stale hash cache",
       [](Transactions* g) { g->GetTxs()[1]->SetHashCache(std::string(32, 's')); },
       &ErrTxGroupNext},
  };
  // A change to member 0 breaks every header, while a change to member 2 breaks member 1's next. A
  // cached hash planted on member 1 disagrees with member 0's next.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Transactions group = MakeGroup(3);
    c.mutate(&group);
    EXPECT_EQ(CheckWithFork(group, *cfg, true, false, 1, kMinFee, kMinFee * 100), *c.want);
  }
  // Without checkFork a high fee passes.
  Transactions rich = MakeGroup(3);
  // Fee set after MakeGroup, so the links are rebuilt before the check. With checkFork off, a kMax
  // fee is not rejected.
  rich.GetTxs()[0]->SetFee(kMax);
  ASSERT_FALSE(RebuiltGroup(&rich));
  EXPECT_FALSE(CheckWithFork(rich, *cfg, false, false, 1, kMinFee, kMinFee * 100));
  // minfee 0 still sums the real fees (zero) and checks the links.
  Transactions free_group = MakeGroup(3);
  // With minfee 0 and a zero fee, the fee rules pass. The nonce change at the end alters member
  // 1's hash, so member 0's next no longer matches it.
  free_group.GetTxs()[0]->SetFee(0);
  ASSERT_FALSE(RebuiltGroup(&free_group));
  EXPECT_FALSE(CheckWithFork(free_group, *cfg, true, true, 1, 0, 0));
  free_group.GetTxs()[1]->SetNonce(50);
  EXPECT_EQ(CheckWithFork(free_group, *cfg, true, true, 1, 0, 0), ErrTxGroupNext);
}

// An empty next (field 10, length 0) is not written back and is invisible to the hashes, yet it
// is a next: a last member that arrives with one breaks the group.
TEST_F(TxGroupTest, DecodedLastMemberWithEmptyNext) {
  auto cfg = MakeConfig();
  const Transactions built = MakeGroup(3);
  for (bool empty_next : {false, true}) {
    SCOPED_TRACE(empty_next);
    std::string wire;
    for (size_t i = 0; i < 3; ++i) {
      std::string member = *Encode(*built.GetTxs()[i]);
      // Adds the empty next described above to the last member only.
      if (empty_next && i == 2) member += std::string("\x52\x00", 2);
      ASSERT_LT(member.size(), 128u);  // a one-byte length
      // Frames each member as in an encoded group: a tag byte, a one-byte length, then the
      // member's bytes.
      wire += '\x0a';
      wire += static_cast<char>(member.size());
      wire += member;
    }
    Transactions group;
    ASSERT_FALSE(Decode(wire, &group));
    ASSERT_EQ(group.GetTxs().size(), 3u);
    EXPECT_EQ(group.GetTxs()[2]->HasNext(), empty_next);
    // The decoded last member hashes the same as the built one, with or without the empty next.
    EXPECT_EQ(Hash(*group.GetTxs()[2]), Hash(*built.GetTxs()[2]));
    common::Error err = CheckWithFork(group, *cfg, true, true, 1, kMinFee, 0);
    // The same bytes carried as the header of a head transaction.
    Transaction head = *built.GetTxs()[0];
    head.SetHeader(wire);
    common::Error head_err = Check(head, *cfg, 1, kMinFee, 0);
    if (empty_next) {
      EXPECT_EQ(err, ErrTxGroupNext);
      EXPECT_EQ(head_err, ErrTxGroupNext);
    } else {
      EXPECT_FALSE(err) << err.Text();
      EXPECT_FALSE(head_err) << head_err.Text();
    }
  }
}

// Member 0's fee changes after the rebuild, so the links are broken too. Getting ErrTxFeeTooLow
// shows that the fee rules run before the link rules.
TEST_F(TxGroupTest, FeeSumSaturates) {
  auto cfg = MakeConfig();
  Transactions group = MakeGroup(3);
  group.GetTxs()[0]->SetFee(std::numeric_limits<int64_t>::max() - 1);
  // Each member's real fee is kMax / 2: the sum overflows and must not wrap into a pass.
  EXPECT_EQ(CheckWithFork(group, *cfg, false, false, 1, std::numeric_limits<int64_t>::max() / 2, 0),
            ErrTxFeeTooLow);
}

TEST_F(TxGroupTest, ParallelChainRules) {
  auto cfg = MakeConfig();
  const struct {
    std::vector<std::string> execers;
    const common::ErrorValue* with_para_fork;
  } kCases[] = {
      {{"user.p.a.coins", "user.p.b.coins"}, &ErrTxGroupParaCount},
      {{"user.p.a.coins", "coins"}, &ErrTxGroupParaMainMixed},
      {{"coins", "user.p.a.coins"}, &ErrTxGroupParaMainMixed},
      {{"user.p.a.coins", "user.p.a.token"}, nullptr},
      {{"user.p.a", "coins"}, nullptr},  // no point after the name: no title
      {{"coins", "token"}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.execers[0] + " + " + c.execers[1]);
    Transactions group = MakeGroup(2, c.execers);
    common::Error err = CheckWithFork(group, *cfg, false, true, 1, kMinFee, 0);
    if (c.with_para_fork) {
      EXPECT_EQ(err, *c.with_para_fork);
    } else {
      EXPECT_FALSE(err) << err.Text();
    }
    EXPECT_FALSE(CheckWithFork(group, *cfg, false, false, 1, kMinFee, 0));
  }
  // Check reads ForkTxGroupPara from the configuration. The fork takes effect at height 5, so the
  // same group passes at height 4 and is rejected at 5.
  auto forked = MakeConfig({.forks = {{"ForkTxGroupPara", 5}}});
  Transactions mixed = MakeGroup(2, {"user.p.a.coins", "user.p.b.coins"});
  EXPECT_FALSE(Check(mixed, *forked, 4, kMinFee, 0));
  EXPECT_EQ(Check(mixed, *forked, 5, kMinFee, 0), ErrTxGroupParaCount);
}

TEST_F(TxGroupTest, SigningMembers) {
  auto cfg = MakeConfig();
  crypto::PrivKeyPtr key = NewKey();
  Transactions group = MakeGroup(3);
  // An unsigned group fails the signature check before any member is signed.
  EXPECT_FALSE(CheckSign(group));
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(SignN(&group, i, SECP256K1, *key));
  EXPECT_TRUE(CheckSign(group));
  EXPECT_FALSE(CheckWithFork(group, *cfg, true, true, 1, kMinFee, 0));
  // SignN accepts only the positions 0 to 2 of this group; 3 and -1 are ErrIndex.
  EXPECT_EQ(SignN(&group, 3, SECP256K1, *key), ErrIndex);
  EXPECT_EQ(SignN(&group, -1, SECP256K1, *key), ErrIndex);

  // Changing member 1 after signing invalidates its signature.
  group.GetTxs()[1]->SetNonce(42);
  EXPECT_FALSE(CheckSign(group));
  // Once member 1 is null, every operation that needs it reports ErrTxGroupEmpty and none
  // dereferences it.
  group.MutableTxs()->items()[1].reset();
  EXPECT_FALSE(CheckSign(group));
  EXPECT_EQ(SignN(&group, 1, SECP256K1, *key), ErrTxGroupEmpty);
  EXPECT_EQ(RebuiltGroup(&group), ErrTxGroupEmpty);
  EXPECT_EQ(Tx(group).error(), ErrTxGroupEmpty);
}

TEST_F(TxGroupTest, ExpiryBreaksLinksUntilRebuilt) {
  auto cfg = MakeConfig();
  for (int member : {0, 1, 2}) {
    SCOPED_TRACE(member);
    Transactions group = MakeGroup(3);
    // SetExpire does not relink the group. Changing member 0 breaks every header, while changing
    // member 1 or 2 breaks its predecessor's next.
    SetExpire(&group, *cfg, member, 50);
    EXPECT_EQ(group.GetTxs()[member]->GetExpire(), 50);
    EXPECT_EQ(CheckWithFork(group, *cfg, true, true, 1, kMinFee, 0),
              member == 0 ? ErrTxGroupHeader : ErrTxGroupNext);
    // With expire 50, the group is expired at height 50 but not at 49.
    EXPECT_FALSE(IsExpire(group, *cfg, 49, 0));
    EXPECT_TRUE(IsExpire(group, *cfg, 50, 0));
    ASSERT_FALSE(RebuiltGroup(&group));
    EXPECT_FALSE(CheckWithFork(group, *cfg, true, true, 1, kMinFee, 0));
    // After the rebuild, the head carries the group's expiry.
    Transaction head = **Tx(group);
    EXPECT_TRUE(IsExpire(head, *cfg, 50, 0));
    EXPECT_FALSE(IsExpire(head, *cfg, 49, 0));
  }
  Transactions group = MakeGroup(2);
  // Positions outside the group are ignored and leave the links valid.
  SetExpire(&group, *cfg, 2, 50);  // no such member: nothing happens
  SetExpire(&group, *cfg, -1, 50);
  EXPECT_FALSE(CheckWithFork(group, *cfg, true, true, 1, kMinFee, 0));
}

TEST_F(TxGroupTest, ReadingGroupCount) {
  const struct {
    int32_t count;
    bool header, next;
    const common::ErrorValue* want;
    bool group;
  } kCases[] = {
      {0, false, false, nullptr, false},
      {0, false, true, &ErrNomalTx, false},
      {0, true, false, &ErrNomalTx, false},
      {1, false, false, &ErrTxGroupCount, false},
      {-1, false, false, &ErrTxGroupCount, false},
      {21, true, false, &ErrTxGroupCount, false},
      {2, false, false, nullptr, true},  // an empty header decodes to an empty group
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.count);
    Transaction tx = MakeTx("coins", 7, 1);
    tx.SetGroupCount(c.count);
    // The header and next are set to empty texts, which still counts as present: a plain
    // transaction with either one gives ErrNomalTx.
    if (c.header) tx.SetHeader("");
    if (c.next) tx.SetNext("");
    common::Result<std::unique_ptr<Transactions>> got = GetTxGroup(tx);
    if (c.want) {
      EXPECT_EQ(got.error(), *c.want);
    } else {
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(*got != nullptr, c.group);
    }
    // Every case has a fee of 7 from MakeTx, and GetTxFee returns it whether or not a group is
    // found.
    EXPECT_EQ(GetTxFee(tx), 7);  // no group, or one without members: the own fee
  }
  Transaction garbage = MakeTx("coins", 7, 1);
  garbage.SetGroupCount(2);
  // A header that cannot be decoded: GetTxGroup reports the decoder's error, GetTxFee falls back
  // to the transaction's own fee, and Check fails.
  garbage.SetHeader("\x0a\x05");  // a member cut short
  EXPECT_TRUE(GetTxGroup(garbage).error());
  EXPECT_EQ(GetTxFee(garbage), 7);
  auto cfg = MakeConfig();
  EXPECT_TRUE(Check(garbage, *cfg, 1, kMinFee, 0));
}

TEST_F(TxGroupTest, SmallGroups) {
  Transactions empty;
  // Rebuilding an empty group succeeds and changes nothing. Tx gives an ok result holding null for
  // zero or one member.
  EXPECT_FALSE(RebuiltGroup(&empty));
  EXPECT_EQ(Tx(empty)->get(), nullptr);
  Transactions one;
  one.AddTxs()->SetNonce(1);
  EXPECT_EQ(Tx(one)->get(), nullptr);
  // The Transactions overload returns the very object it was given.
  EXPECT_EQ(&GetTxGroup(one), &one);
}

}  // namespace
}  // namespace types
