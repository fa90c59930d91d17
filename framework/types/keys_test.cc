// Storage keys, index values, node hashes and scheme names.
#include "framework/types/keys.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/common/crypto/crypto.h"
#include "framework/types/config.h"
#include "framework/types/exec_type_test_util.h"
#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"
#include "framework/types/tlog_test_util.h"

namespace types {
namespace {

using testing::Unhex;

// Builds a config titled "corvane" whose plain chain settings are `plain` and whose "ForkExecKey"
// fork starts at height 100, the boundary the managed-key test probes.
std::unique_ptr<CorvaneConfig> Chain(std::map<std::string, Value, std::less<>> plain = {}) {
  CorvaneConfigParts parts;
  parts.title = "corvane";
  parts.coinSymbol = "cvn";
  parts.chainConfig = std::move(plain);
  parts.forks->SetFork("ForkExecKey", 100);
  return std::make_unique<CorvaneConfig>(std::move(parts));
}

TEST(Keys, ManagedConfigKeyByFork) {
  auto cfg = Chain();
  // Height 99 is below the fork at 100 and gets the config prefix; 100 is the first height with
  // the manage prefix.
  EXPECT_EQ(ManaeKeyWithHeigh(*cfg, "k", 99), "mavl-config--k");
  EXPECT_EQ(ManaeKeyWithHeigh(*cfg, "k", 100), "mavl-manage-k");
  EXPECT_EQ(ManaeKeyWithHeigh(*cfg, "k", 101), "mavl-manage-k");
}

TEST(Keys, TxKeyAndValue) {
  const std::string hash = Unhex("01 02 03");
  auto quick = Chain({{"quickIndex", true}, {"reduceLocaldb", true}});
  auto plain = Chain({{"quickIndex", false}});
  // No chain settings at all, so quickIndex is absent rather than false.
  auto missing = Chain();
  EXPECT_EQ(CalcTxKey(*quick, hash), "TX:" + hash);
  EXPECT_EQ(CalcTxKey(*plain, hash), hash);
  {
    // Captures the log so the test can check that the absent setting's lookup writes exactly one
    // line and still gives the bare hash.
    testing::TlogCapture capture;
    EXPECT_EQ(CalcTxKey(*missing, hash), hash);
    EXPECT_EQ(capture.lines().size(), 1u);  // the lookup's miss line
  }

  // Sets tx too, so the whole-result encoding and the reduced one differ by that member.
  TxResult r;
  r.SetHeight(1);
  r.SetIndex(2);
  r.MutableTx()->SetFee(5);
  r.SetBlocktime(3);
  r.SetActionName("a");
  // height 1, index 2, tx {fee 5}, blocktime 3, actionName "a"
  EXPECT_EQ(CalcTxKeyValue(*plain, r), Unhex("08 01 10 02 1a 02 20 05 28 03 32 01 61"));
  // the same without tx and receiptdate
  EXPECT_EQ(CalcTxKeyValue(*quick, r), Unhex("08 01 10 02 28 03 32 01 61"));

  // Text that is not UTF-8 is stored as it is; the process goes on.
  r.SetActionName("\xff");
  EXPECT_EQ(CalcTxKeyValue(*quick, r), Unhex("08 01 10 02 28 03 32 01 ff"));
  // A non-UTF-8 byte inside the nested tx also passes through; the tx member grows from 2 to 5
  // bytes.
  r.MutableTx()->SetTo("\xfe");
  EXPECT_EQ(CalcTxKeyValue(*plain, r), Unhex("08 01 10 02 1a 05 20 05 3a 01 fe 28 03 32 01 ff"));
}

TEST(Keys, NodeHashes) {
  LeafNode leaf;
  leaf.SetKey("k");
  leaf.SetHeight(1);
  EXPECT_EQ(Hash(leaf), crypto::Sha256(Unhex("0a 01 6b 18 01")));

  ReplyHashes hashes;
  hashes.MutableHashes()->push_back("ab");
  EXPECT_EQ(Hash(hashes), crypto::Sha256(Unhex("0a 02 61 62")));

  // The left hash gets one extra leading byte, 33 bytes in all, so Hash must cut it to its last
  // 32.
  std::string h32(32, '\x11');
  InnerNode inner;
  inner.SetLeftHash("\x99" + h32);
  inner.SetRightHash(h32);
  inner.mutable_unknown_fields()->assign(Unhex("28 07"));  // field 5 = 7, kept in the hash
  std::string want_bytes = "\x0a\x20" + h32 + "\x12\x20" + h32 + Unhex("28 07");
  EXPECT_EQ(Hash(inner), crypto::Sha256(want_bytes));
  // The given node keeps its 33-byte hash and unknown fields, because the cut is made on a copy.
  EXPECT_EQ(inner.GetLeftHash().size(), 33u);
  EXPECT_EQ(inner.GetLeftHash()[0], '\x99');
  EXPECT_EQ(inner.unknown_fields(), Unhex("28 07"));

  // A node built with the already-cut hashes and the same unknown fields must give the same hash.
  InnerNode cut;
  cut.SetLeftHash(h32);
  cut.SetRightHash(h32);
  cut.mutable_unknown_fields()->assign(Unhex("28 07"));
  EXPECT_EQ(Hash(inner), Hash(cut));
}

TEST(Keys, SignNameFromExecutorOrRegistry) {
  // A fake executor type registered under "signer" that answers only for scheme 7.
  auto fake = std::make_shared<testing::FakeExecutorType>();
  fake->schemes[7] = "fake-scheme";
  testing::ScopedExecutor reg("signer", fake);
  // The test expects this prefixed name to reach the type registered as "signer".
  EXPECT_EQ(GetSignName("user.p.alpha.signer", 7), "fake-scheme");
  // The fake has no answer for 12345, so the name falls back to crypto::GetName.
  EXPECT_EQ(GetSignName("signer", 12345), crypto::GetName(12345));
  EXPECT_EQ(GetSignName("", 7), crypto::GetName(7));
  // The test expects crypto::GetName to give "unknown" for a number it does not know.
  EXPECT_EQ(GetSignName("coins", 12345), "unknown");
}

}  // namespace
}  // namespace types
