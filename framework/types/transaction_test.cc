/*
 * Exercises the transaction operations with GoogleTest: golden hashes and the bytes each hash
 * covers, the hash caches, signing across three schemes, fee pricing and fee checks, expiry, the
 * JSON view, executor-type answers and the transaction cache. Records are built with MakeTx and
 * compared as hex through PlainHex and ShaHex, so an expected digest is often written as the exact
 * bytes it must cover. TxOfCountedSize grows a payload until GetRealFee's counted size reaches a
 * target. Two fakes drive the other paths: a key that yields no signature value, and an executor
 * type with fixed answers.
 */
#include "framework/types/transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "framework/common/address/address.h"
#include "framework/types/errors.h"
#include "framework/types/exec_type.h"
#include "framework/types/exec_type_test_util.h"
#include "framework/types/package.h"
#include "framework/types/tx_test_util.h"

namespace types {
namespace {

using testing::MakeConfig;
using testing::MakeTx;
using testing::NewKey;
using testing::PlainHex;
using testing::ShaHex;
using testing::Unhex;

class TransactionTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before its first test; the cache test expects the transaction
  // cache to exist by then.
  static void SetUpTestSuite() { StartFramework(); }
};

// Transaction{execer "coins", fee 100000, nonce 1}:
//   0a 05 "coins" | 20 a0 8d 06 (100000) | 30 01
constexpr std::string_view kBaseHex = "0a05636f696e7320a08d063001";

// With no signature, header or caches, FullHash covers the same bytes as Hash, so the two digests
// match; the checks below pin which extra members each hash takes in.
TEST_F(TransactionTest, GoldenHashes) {
  Transaction tx = MakeTx("coins", 100000, 1);
  EXPECT_EQ(PlainHex(*Encode(tx)), kBaseHex);
  EXPECT_EQ(PlainHex(Hash(tx)), "f85900f89890f1ca292f987ce90f87d89c0e6cc10cbd7de0ace15a641ecb4d0b");
  EXPECT_EQ(PlainHex(FullHash(tx)), PlainHex(Hash(tx)));

  // A set but empty signature: FullHash writes it with length 0 (1a 00), Hash leaves it out.
  Transaction signed_empty = tx;
  // MutableSignature marks the signature as present without setting any of its members, which is
  // enough to change FullHash.
  signed_empty.MutableSignature();
  EXPECT_EQ(PlainHex(FullHash(signed_empty)),
            "fe8374be802d43d205342f5837568a008e669ed7395b2759aa0924bbed80b89f");
  EXPECT_EQ(PlainHex(FullHash(signed_empty)), ShaHex("0a05636f696e731a0020a08d063001"));
  EXPECT_EQ(Hash(signed_empty), Hash(tx));

  // An unknown field 15 = 1 (78 01) counts for HashSign and the signing bytes only.
  Transaction unknown;
  // Decode returns an error value, so false here means the record was read, with field 15 kept as
  // an unknown field.
  ASSERT_FALSE(Decode(Unhex("0a05636f696e7320a08d0630017801"), &unknown));
  EXPECT_EQ(PlainHex(HashSign(unknown)),
            "5e0b0b2f183d79b630cc7b1a251d8d25c0e080c6513eb3def4d95599f6d4fc87");
  EXPECT_EQ(PlainHex(SigningBytes(unknown)), "0a05636f696e7320a08d0630017801");
  // Hash and FullHash drop unknown fields, so the extra field leaves both equal to the base
  // record's.
  EXPECT_EQ(Hash(unknown), Hash(tx));
  EXPECT_EQ(FullHash(unknown), FullHash(tx));
  // With no unknown fields, header or caches, HashSign is plain SHA-256 of the record's encoding.
  EXPECT_EQ(PlainHex(HashSign(tx)), ShaHex(kBaseHex));
}

TEST_F(TransactionTest, HashOfOneTransactionLeavesNothingForTheNext) {
  // Hashes in turn on one thread: members set in an earlier transaction must not leak into the
  // next one's hash, large or small.
  const struct {
    std::string payload;
    bool next;
  } kEarlier[] = {{"", true}, {std::string(5000, 'p'), true}, {"pp", false}};
  for (const auto& e : kEarlier) {
    Transaction earlier = MakeTx("token", 9, 9);
    earlier.SetPayload(e.payload);
    if (e.next) earlier.SetNext("n");
    earlier.SetTo("t");
    (void)Hash(earlier);
    EXPECT_EQ(PlainHex(Hash(MakeTx("coins", 100000, 1))),
              "f85900f89890f1ca292f987ce90f87d89c0e6cc10cbd7de0ace15a641ecb4d0b");
  }
  // And from many threads at once.
  std::vector<std::thread> threads;
  std::vector<std::string> got(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&got, i] {
      for (int k = 0; k < 200; ++k) {
        Transaction t = MakeTx("coins", 100000, 1);
        // Odd rounds hash records with growing payloads (up to 9950 bytes) between the even
        // rounds, which hash the base record. Each thread writes only its own slot of got, so no
        // lock is needed.
        if (k % 2) t.SetPayload(std::string(k * 50, 'x'));
        std::string h = Hash(t);
        if (k % 2 == 0) got[i] = PlainHex(h);
      }
    });
  }
  // All threads are joined before got is read.
  for (std::thread& t : threads) t.join();
  for (const std::string& h : got) {
    EXPECT_EQ(h, "f85900f89890f1ca292f987ce90f87d89c0e6cc10cbd7de0ace15a641ecb4d0b");
  }
}

TEST_F(TransactionTest, HeaderNextAndSignature) {
  Transaction tx = MakeTx("coins", 100000, 1);
  const std::string base = Hash(tx);

  Transaction with_header = tx;
  with_header.SetHeader(Unhex("cd"));
  // Hash leaves header out, so a header changes FullHash and HashSign but not the identity hash.
  EXPECT_EQ(Hash(with_header), base);
  // FullHash covers header (field 9: 4a 01 cd).
  EXPECT_EQ(PlainHex(FullHash(with_header)), ShaHex(std::string(kBaseHex) + "4a01cd"));
  // HashSign encodes header as it stands.
  EXPECT_EQ(PlainHex(HashSign(with_header)), ShaHex(std::string(kBaseHex) + "4a01cd"));

  Transaction with_next = tx;
  with_next.SetNext(Unhex("ab"));
  // next is field 10: 52 01 ab.
  EXPECT_EQ(PlainHex(Hash(with_next)), ShaHex(std::string(kBaseHex) + "5201ab"));

  Transaction signed_tx = tx;
  crypto::PrivKeyPtr key = NewKey();
  ASSERT_FALSE(Sign(&signed_tx, SECP256K1, *key));
  // The identity hash excludes the signature, while FullHash takes in the new type, public key and
  // signature value.
  EXPECT_EQ(Hash(signed_tx), base);
  EXPECT_NE(FullHash(signed_tx), FullHash(tx));
  EXPECT_TRUE(CheckSign(signed_tx));
}

TEST_F(TransactionTest, HashCaches) {
  Transaction tx = MakeTx("coins", 1, 2);
  const std::string real = Hash(tx);
  const std::string real_full = FullHash(tx);
  // 32 bytes unlike any real digest, so a returned cache can be told apart from a computed hash.
  const std::string stale(32, '\x07');
  tx.SetHashCache(stale);
  tx.SetFullHashCache(stale);
  EXPECT_EQ(Hash(tx), stale);  // returned unchecked
  EXPECT_EQ(FullHash(tx), stale);
  // ReCalcCacheHash clears both caches first, so the stale values cannot feed into the fresh
  // digests.
  ReCalcCacheHash(&tx);
  EXPECT_EQ(tx.GetHashCache(), real);
  EXPECT_EQ(tx.GetFullHashCache(), real_full);

  // A zero-length cache counts as set.
  tx.SetHashCache("");
  // An empty cache still counts as set and is returned as the hash itself.
  EXPECT_EQ(Hash(tx), "");
  UnsetCacheHash(&tx);
  EXPECT_FALSE(tx.HasHashCache());
  EXPECT_FALSE(tx.HasFullHashCache());
  EXPECT_EQ(Hash(tx), real);
}

TEST_F(TransactionTest, InvalidUtf8IsHashedAsWritten) {
  Transaction tx = MakeTx("coins", 0, 0);
  // Bytes are encoded as given and not checked as UTF-8, so hashing, signing and checking all work
  // on an invalid string.
  tx.SetTo("\xff");
  // to is field 7: 3a 01 ff.
  EXPECT_EQ(PlainHex(Hash(tx)), ShaHex("0a05636f696e733a01ff"));
  EXPECT_EQ(PlainHex(SigningBytes(tx)), "0a05636f696e733a01ff");
  crypto::PrivKeyPtr key = NewKey();
  ASSERT_FALSE(Sign(&tx, SECP256K1, *key));
  EXPECT_TRUE(CheckSign(tx));
}

TEST_F(TransactionTest, SignAndCheckAcrossSchemes) {
  const struct {
    const char* scheme;
    int32_t ty;
  } kCases[] = {{"secp256k1", SECP256K1}, {"ed25519", ED25519}, {"sm2", SM2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.scheme);
    crypto::PrivKeyPtr key = NewKey(c.scheme);
    Transaction tx = MakeTx("coins", 100000, 7);
    // A cache set before signing must be gone afterwards, because Sign clears both caches.
    tx.SetHashCache("x");
    ASSERT_FALSE(Sign(&tx, c.ty, *key));
    EXPECT_FALSE(tx.HasHashCache());
    EXPECT_EQ(tx.GetSignature().GetTy(), c.ty);
    EXPECT_EQ(tx.GetSignature().GetPubkey(), key->PubKey()->Bytes());
    EXPECT_TRUE(CheckSign(tx));
    // The sender's address comes from the public key stored in the signature.
    EXPECT_EQ(From(tx), address::PubKeyToAddr(key->PubKey()->Bytes()));

    // Each copy below breaks one part of a good signature and must fail: the signed bytes (nonce),
    // a type of another scheme, the unknown type 99, a malformed public key, and an empty
    // signature value.
    Transaction changed = tx;
    changed.SetNonce(8);
    EXPECT_FALSE(CheckSign(changed));
    Transaction wrong_ty = tx;
    // Always a type different from the signing one, so the stored key and value are checked under
    // the wrong scheme.
    wrong_ty.MutableSignature()->SetTy(c.ty == SECP256K1 ? ED25519 : SECP256K1);
    EXPECT_FALSE(CheckSign(wrong_ty));
    Transaction unknown_ty = tx;
    unknown_ty.MutableSignature()->SetTy(99);
    EXPECT_FALSE(CheckSign(unknown_ty));
    Transaction bad_key = tx;
    bad_key.MutableSignature()->SetPubkey("short");
    EXPECT_FALSE(CheckSign(bad_key));
    Transaction bad_sig = tx;
    bad_sig.MutableSignature()->SetSignature("");
    EXPECT_FALSE(CheckSign(bad_sig));
  }
  Transaction unsigned_tx = MakeTx("coins", 1, 1);
  EXPECT_FALSE(CheckSign(unsigned_tx));
  // An unsigned record has no public key, so From gives the address of the empty key.
  EXPECT_EQ(From(unsigned_tx), address::PubKeyToAddr(""));
}

// A key whose scheme yields no signature value.
class NoSignatureKey final : public crypto::PrivKey {
 public:
  explicit NoSignatureKey(crypto::PrivKeyPtr real) : real_(std::move(real)) {}
  std::string Bytes() const override { return real_->Bytes(); }
  bool Equals(const crypto::PrivKey& other) const override { return real_->Equals(other); }
  crypto::PubKeyPtr PubKey() const override { return real_->PubKey(); }
  // The nullptr is the no-signature-value case; the other members forward to a real key, so a
  // public key is still found and only the missing value makes Sign fail.
  crypto::SignaturePtr Sign(std::string_view) const override { return nullptr; }

 private:
  crypto::PrivKeyPtr real_;
};

TEST_F(TransactionTest, SignWithoutSignatureValueFails) {
  NoSignatureKey key(NewKey());
  Transaction tx = MakeTx("coins", 1, 1);
  // Sign must return ErrSign and leave no signature behind, so CheckSign fails too.
  EXPECT_EQ(Sign(&tx, SECP256K1, key), ErrSign);
  EXPECT_FALSE(tx.HasSignature());
  EXPECT_FALSE(CheckSign(tx));
}

// A transaction whose counted size (GetRealFee's rule) is exactly `counted`.
Transaction TxOfCountedSize(int64_t counted, bool signed_tx, int64_t fee = 0) {
  // Tries payload lengths from 0 upward on a fresh record each time. The size only grows with the
  // length, so the first size past the target ends the search. A target is skipped where the
  // payload's length prefix gains a byte, and the helper then records a failure.
  for (size_t len = 0; len < 200000; ++len) {
    Transaction tx = MakeTx("coins", fee, 0);
    if (signed_tx) {
      // The signed variant carries a small signature so that no 300-byte room is added; the
      // signature does not need to verify for pricing.
      tx.MutableSignature()->SetTy(1);
      tx.MutableSignature()->SetSignature("s");
    }
    tx.SetPayload(std::string(len, 'p'));
    // The same counted size GetRealFee uses; these records carry no caches, so nothing is
    // subtracted.
    int64_t size = Size(tx) + (signed_tx ? 0 : kUnsignedSignatureRoomBytes);
    if (size == counted) return tx;
    if (size > counted) break;
  }
  ADD_FAILURE() << "no payload length gives " << counted;
  return {};
}

TEST_F(TransactionTest, RealFee) {
  // Worked prices: 999 bytes gives 999/1000 + 1 = 1 unit, so 100000; 1000 gives 2 units, so
  // 200000; 100000 gives 101 units, so 10100000; 1999 at minFee 3 gives 2 x 3 = 6; minFee 0 always
  // gives 0. A size of 100000 is still priced, while 100001 is refused.
  const struct {
    int64_t counted;
    bool signed_tx;
    int64_t min_fee;
    int64_t want;
  } kCases[] = {
      {999, true, 100000, 100000},  {1000, true, 100000, 200000},     {1000, false, 100000, 200000},
      {999, false, 100000, 100000}, {100000, true, 100000, 10100000}, {1999, true, 3, 6},
      {2000, true, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.counted << (c.signed_tx ? " signed" : " unsigned"));
    Transaction tx = TxOfCountedSize(c.counted, c.signed_tx);
    common::Result<int64_t> fee = GetRealFee(tx, c.min_fee);
    ASSERT_TRUE(fee.ok());
    EXPECT_EQ(*fee, c.want);
  }
  EXPECT_EQ(GetRealFee(TxOfCountedSize(100001, true), 100000).error(), ErrTxMsgSizeTooBig);
  EXPECT_EQ(GetRealFee(TxOfCountedSize(100001, false), 1).error(), ErrTxMsgSizeTooBig);

  // Two 32-byte caches count 68 bytes less: 1067 encoded bytes price as 999.
  Transaction cached = TxOfCountedSize(999, true);
  cached.SetHashCache(std::string(32, 'h'));
  cached.SetFullHashCache(std::string(32, 'f'));
  // Each 32-byte cache adds a tag and a length byte to the encoding, so 34 bytes per cache.
  EXPECT_EQ(Size(cached), 999 + 68);
  EXPECT_EQ(*GetRealFee(cached, 100000), 100000);

  // An overflowing product saturates, so no fee passes by wrapping.
  Transaction big = TxOfCountedSize(5000, true);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // 5000 bytes gives 6 units, and 6 x (kMax / 2) overflows, so the result is clamped to kMax.
  EXPECT_EQ(*GetRealFee(big, kMax / 2), kMax);
  big.SetFee(1000);
  auto cfg = MakeConfig();
  // The real fee is kMax, so a fee of 1000 is too low; a wrapped product could have come out
  // negative and let it pass.
  EXPECT_EQ(check(big, *cfg, 1, kMax / 2, 0), ErrTxFeeTooLow);
}

TEST_F(TransactionTest, SetRealFeeAndCheck) {
  Transaction tx = TxOfCountedSize(999, true);
  ASSERT_FALSE(SetRealFee(&tx, 100000));
  EXPECT_EQ(tx.GetFee(), 100000);
  ASSERT_FALSE(SetRealFee(&tx, 5));  // a set fee is kept
  EXPECT_EQ(tx.GetFee(), 100000);
  Transaction too_big = TxOfCountedSize(100001, true);
  EXPECT_EQ(SetRealFee(&too_big, 1), ErrTxMsgSizeTooBig);
  // On the size error SetRealFee leaves the fee unchanged at 0.
  EXPECT_EQ(too_big.GetFee(), 0);

  // ForkBlockCheck is active from height 10, so the maximum fee is enforced at 10 but not at 9.
  auto active = MakeConfig({.forks = {{"ForkBlockCheck", 10}}});
  const struct {
    int64_t fee, height, minfee, maxfee;
    // nullptr means the check must succeed.
    const common::ErrorValue* want;
  } kCases[] = {
      {0, 10, 0, 0, nullptr},           // minfee 0: nothing checked
      {1000000000, 10, 0, 1, nullptr},  // not even the maximum
      {99999, 10, 100000, 0, &ErrTxFeeTooLow},
      {100000, 10, 100000, 0, nullptr},
      {300000, 10, 100000, 200000, &ErrTxFeeTooHigh},
      {300000, 9, 100000, 200000, nullptr},  // fork not active yet
      {300000, 10, 100000, 0, nullptr},      // no maximum
      {200000, 10, 100000, 200000, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.fee << " at " << c.height);
    // Every case is built at a counted size of 999, so its real fee at minfee 100000 is 100000;
    // that is why 99999 fails and 100000 passes.
    Transaction t = TxOfCountedSize(999, true, c.fee);
    common::Error err = check(t, *active, c.height, c.minfee, c.maxfee);
    if (c.want) {
      EXPECT_EQ(err, *c.want);
    } else {
      EXPECT_FALSE(err) << err.Text();
    }
  }
}

int64_t NowSeconds() {
  // Whole seconds since the epoch on the framework's clock, the unit a duration expiry is stored
  // in.
  return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

TEST_F(TransactionTest, SetExpire) {
  auto on = MakeConfig({.forks = {}, .tx_height = true});
  auto off = MakeConfig({.forks = {}, .tx_height = false});
  auto para_on = MakeConfig({.forks = {}, .tx_height = true, .title = "user.p.alpha."});
  // The time cases: 60 s is raised to the 120 s minimum; 300999999999 ns is stored as 300 s, so
  // the fraction is dropped. ExpireBound itself is still a height. With "TxHeight" off, a flagged
  // value is just a long duration and is stored as that many seconds from now.
  const struct {
    const CorvaneConfig* cfg;
    int64_t in;
    bool is_time;
    int64_t want;  // the stored value, or seconds from now when is_time
  } kCases[] = {
      {on.get(), 0, false, 0},
      {on.get(), 5, false, 5},
      {on.get(), ExpireBound, false, ExpireBound},
      {on.get(), 60000000000, true, 120},
      {on.get(), 300000000000, true, 300},
      {on.get(), 300999999999, true, 300},
      {on.get(), TxHeightFlag + 1000, false, TxHeightFlag + 1000},
      {para_on.get(), TxHeightFlag + 1000, false, TxHeightFlag + 1000},  // IsPara not consulted
      {off.get(), TxHeightFlag + 1000, true, (TxHeightFlag + 1000) / 1000000000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    Transaction tx;
    // Reading the clock before and after brackets the stored time, because the clock may tick
    // during SetExpire.
    int64_t before = NowSeconds();
    SetExpire(&tx, *c.cfg, c.in);
    int64_t after = NowSeconds();
    if (c.is_time) {
      EXPECT_GE(tx.GetExpire(), before + c.want);
      EXPECT_LE(tx.GetExpire(), after + c.want);
    } else {
      EXPECT_EQ(tx.GetExpire(), c.want);
    }
  }
}

TEST_F(TransactionTest, ExpiryWindows) {
  auto in_force = MakeConfig({.forks = {{"ForkTxHeight", 0}}, .tx_height = true});
  auto para =
      MakeConfig({.forks = {{"ForkTxHeight", 0}}, .tx_height = true, .title = "user.p.alpha."});
  auto flag_off = MakeConfig({.forks = {{"ForkTxHeight", 0}}, .tx_height = false});
  auto missing = MakeConfig({.forks = {{"ForkTxHeight", 0}}, .set_tx_height = false});
  auto fork_late = MakeConfig({.forks = {{"ForkTxHeight", 2000}}, .tx_height = true});
  // The flagged value carries transaction height 1000.
  const int64_t flagged = TxHeightFlag + 1000;
  const struct {
    const CorvaneConfig* cfg;
    int64_t expire, height, blocktime;
    bool want;
  } kCases[] = {
      {in_force.get(), 0, 1 << 30, 1LL << 40, false},
      {in_force.get(), 100, 99, 0, false},
      {in_force.get(), 100, 100, 0, true},
      {in_force.get(), ExpireBound, ExpireBound - 1, 0, false},
      {in_force.get(), ExpireBound + 5, 0, ExpireBound + 4, false},  // a time
      {in_force.get(), ExpireBound + 5, 0, ExpireBound + 5, true},
      {in_force.get(), flagged, 969, 0, true},
      {in_force.get(), flagged, 970, 0, false},
      {in_force.get(), flagged, 1000, 0, false},
      {in_force.get(), flagged, 1090, 0, false},
      {in_force.get(), flagged, 1091, 0, true},
      {para.get(), flagged, 1000, 1LL << 40, false},  // a time never reached
      {flag_off.get(), flagged, 1000, 1LL << 40, false},
      {missing.get(), flagged, 1000, 1LL << 40, false},
      {fork_late.get(), flagged, 1000, 1LL << 40, false},
      {in_force.get(), TxHeightFlag, 1000, TxHeightFlag, true},  // not above the flag: a time
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.expire << " at " << c.height);
    Transaction tx;
    tx.SetExpire(c.expire);
    EXPECT_EQ(isExpire(tx, *c.cfg, c.height, c.blocktime), c.want);
  }
  // Transaction height 1000 is returned only when heights are in force: not under a para title,
  // not for a value equal to the flag, and from the fork height 2000 on.
  EXPECT_EQ(GetTxHeight(*in_force, flagged, 5), 1000);
  EXPECT_EQ(GetTxHeight(*para, flagged, 5), -1);
  EXPECT_EQ(GetTxHeight(*in_force, TxHeightFlag, 5), -1);
  EXPECT_EQ(GetTxHeight(*fork_late, flagged, 1999), -1);
  EXPECT_EQ(GetTxHeight(*fork_late, flagged, 2000), 1000);
}

TEST_F(TransactionTest, JsonView) {
  Transaction tx = MakeTx("<coins>", 100000, 1);
  tx.SetPayload(Unhex("01ff"));
  tx.MutableSignature()->SetTy(1);
  tx.MutableSignature()->SetPubkey("abc");
  tx.SetTo("a&b");
  tx.SetNext(Unhex("0a"));
  const std::string want = "{\n\t\"hash\": \"" + PlainHex(Hash(tx)) +
                           "\",\n"
                           "\t\"execer\": \"\\u003ccoins\\u003e\",\n"
                           "\t\"payload\": \"01ff\",\n"
                           "\t\"signature\": {\n"
                           "\t\t\"ty\": 1,\n"
                           "\t\t\"pubkey\": \"YWJj\"\n"
                           "\t},\n"
                           "\t\"fee\": 100000,\n"
                           "\t\"nonce\": 1,\n"
                           "\t\"to\": \"a\\u0026b\",\n"
                           "\t\"next\": \"0a\"\n"
                           "}";
  EXPECT_EQ(JSON(tx), want);

  Transaction bad_utf8 = MakeTx("\xff", 0, 0);
  // An invalid byte in a text member is written as the replacement character U+FFFD.
  EXPECT_EQ(JSON(bad_utf8),
            "{\n\t\"hash\": \"" + PlainHex(Hash(bad_utf8)) + "\",\n\t\"execer\": \"\\ufffd\"\n}");
}

TEST_F(TransactionTest, ExecutorTypeFallbacks) {
  // No executor type is registered: every question gets its fallback.
  Transaction tx = MakeTx("coins", 1, 1);
  tx.SetTo("someone");
  EXPECT_EQ(*Amount(tx), 0);
  EXPECT_TRUE(Assets(tx)->empty());
  EXPECT_EQ(GetRealToAddr(tx), "someone");
  EXPECT_EQ(GetViewFromToAddr(tx), std::make_pair(From(tx), std::string("someone")));
  EXPECT_EQ(ActionName(tx), "unknown");
  for (const char* execer : {"coins", "token", "coinsx", "user.coins", ""}) {
    SCOPED_TRACE(execer);
    // No executor type is registered, so no record reports a withdraw action, whatever its execer.
    EXPECT_FALSE(IsWithdraw(MakeTx(execer, 0, 0)));
  }
  // The single-transaction Tx hands back the very same object, not a copy.
  EXPECT_EQ(&Tx(tx), &tx);
}

// An executor type that answers the questions of the transaction operations; everything else
// is unsupported.
class AnsweringExecutorType final : public testing::FakeExecutorType {
 public:
  explicit AnsweringExecutorType(std::string action) : action_(std::move(action)) {}
  std::string ActionName(const Transaction&) const override { return action_; }
  // Twice the fee, so the test can tell this answer from the fallback of 0.
  common::Result<int64_t> Amount(const Transaction& tx) const override { return tx.GetFee() * 2; }
  common::Result<std::vector<std::shared_ptr<Asset>>> GetAssets(const Transaction&) const override {
    // An error here shows that Assets passes the executor type's failure through rather than
    // falling back.
    return ErrNotSupport;
  }
  std::string GetName() const override { return "answering"; }
  std::string GetRealToAddr(const Transaction&) const override { return "real-to"; }
  std::pair<std::string, std::string> GetViewFromToAddr(const Transaction&) const override {
    return {"view-from", "view-to"};
  }

 private:
  std::string action_;
};

TEST_F(TransactionTest, ExecutorTypeAnswers) {
  testing::ScopedExecutor coins("coins", std::make_shared<AnsweringExecutorType>("withdraw"));
  testing::ScopedExecutor token("token", std::make_shared<AnsweringExecutorType>("transfer"));
  testing::ScopedExecutor evm("evm", std::make_shared<AnsweringExecutorType>("call"));

  Transaction tx = MakeTx("coins", 21, 1);
  EXPECT_EQ(*Amount(tx), 42);
  EXPECT_EQ(Assets(tx).error(), ErrNotSupport);
  EXPECT_EQ(GetRealToAddr(tx), "real-to");
  EXPECT_EQ(GetViewFromToAddr(tx),
            std::make_pair(std::string("view-from"), std::string("view-to")));

  // "user.p.alpha.coins" reaches the coins type through its real executor name and so reports
  // "withdraw", yet IsWithdraw also needs the execer to be exactly "coins" or "token".
  // "user.evm.xyz" reaches the evm type the same way, and "nobody" matches no registration.
  const struct {
    const char* execer;
    const char* action;
    bool withdraw;
  } kCases[] = {
      {"coins", "withdraw", true},
      {"token", "transfer", false},
      {"user.p.alpha.coins", "withdraw", false},  // found through the real name, not exact
      {"user.evm.xyz", "call", false},
      {"nobody", "unknown", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.execer);
    Transaction t = MakeTx(c.execer, 0, 0);
    EXPECT_EQ(ActionName(t), c.action);
    EXPECT_EQ(IsWithdraw(t), c.withdraw);
  }
}

TEST_F(TransactionTest, TxCacheIsMade) {
  ASSERT_NE(TxCache(), nullptr);
  // The cache exists after start-up and stays empty, because no transaction operation touches it.
  EXPECT_EQ(TxCache()->Len(), 0u);
}

}  // namespace
}  // namespace types
