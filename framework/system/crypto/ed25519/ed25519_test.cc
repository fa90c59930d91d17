/*
 * Tests the Ed25519 driver directly, without registry lookups. They cover the RFC 8032 vector, the
 * scalar forms VerifyBytes accepts or rejects, and public-key encodings whose handling is left to
 * the library. They also check the length rules and the padding and formatting of keys and
 * signatures.
 */
#include "framework/system/crypto/ed25519/ed25519.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "framework/common/crypto/crypto.h"
#include "framework/common/crypto/crypto_test_util.h"
#include "framework/common/hex.h"

namespace ed25519 {
namespace {

// crypto::Init runs once across tests before the driver is first used, since GenKey draws from
// crypto::CRandBytes; the local static Driver is built once, thread-safely.
const crypto::Crypto& D() {
  static std::once_flag once;
  std::call_once(once, [] { crypto::Init(); });
  static const Driver driver;
  return driver;
}

std::string Unhex(std::string_view hex) { return common::FromHex(hex).bytes; }

using crypto::testing::ForeignSignature;

// RFC 8032 section 7.1, test 1 (empty message).
constexpr std::string_view kSeed =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr std::string_view kPub =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr std::string_view kR = "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155";
constexpr std::string_view kS = "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";
// S + L and S + 2L, little-endian (the latter has bits above 2^253 set).
constexpr std::string_view kSPlusL =
    "4c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b";
constexpr std::string_view kSPlus2L =
    "39606ecfc469605c735828b6d9ec7295d25bf5f0595bbe24655141438e7a102b";

// Joins the two 32-byte hex halves, R first, and decodes them to a 64-byte signature.
std::string Sig(std::string_view r, std::string_view s) {
  return Unhex(std::string(r) + std::string(s));
}

TEST(Ed25519, Rfc8032Test1AndScalarForms) {
  auto priv = D().PrivKeyFromBytes(Unhex(kSeed));
  ASSERT_TRUE(priv.ok());
  EXPECT_EQ((*priv)->Bytes(), Unhex(std::string(kSeed) + std::string(kPub)));
  crypto::PubKeyPtr pub = (*priv)->PubKey();
  EXPECT_EQ(pub->Bytes(), Unhex(kPub));
  crypto::SignaturePtr sig = (*priv)->Sign("");
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(sig->Bytes(), Sig(kR, kS));
  // Ed25519 signing is deterministic, so a second signature of the same message equals the first.
  EXPECT_TRUE((*priv)->Sign("")->Equals(*sig));

  std::string last_byte_0x20 = Sig(kR, kS);
  // 0x20 lies inside the 0xE0 mask, so this case fails the top-bit check before any arithmetic.
  last_byte_0x20[63] = 0x20;
  struct Case {
    const char* name;
    std::string sig;
    std::string_view msg;
    bool ok;
  };
  // S + L passes through the single reduction, while S + 2L is stopped by the top-bit check first;
  // the last two cases fail the equation itself.
  const Case kCases[] = {
      {"S", Sig(kR, kS), "", true},
      {"S + L", Sig(kR, kSPlusL), "", true},
      {"S + 2L: top bits set", Sig(kR, kSPlus2L), "", false},
      {"last byte 0x20", last_byte_0x20, "", false},
      {"other message", Sig(kR, kS), "x", false},
      {"R changed", Sig("f5" + std::string(kR).substr(2), kS), "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto value = D().SignatureFromBytes(c.sig);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(pub->VerifyBytes(c.msg, **value), c.ok);
  }
  EXPECT_TRUE(pub->VerifyBytes("", SignatureS(sig)));
  EXPECT_FALSE(pub->VerifyBytes("", SignatureS(std::make_shared<SignatureS>(sig))));
  // A signature class other than the Ed25519 one or its wrapper is rejected without any bytes
  // being checked.
  EXPECT_FALSE(pub->VerifyBytes("", ForeignSignature(sig->Bytes())));
}

// Encodings the scheme leaves to the curve arithmetic: decoding and the equation (no cofactor,
// no small-order check) are the library's.
TEST(Ed25519, KeyEncodingClasses) {
  // With R encoding the identity and S zero, the equation reduces to whether [h]A is the identity,
  // which is what each key case probes.
  const std::string identity_r = Unhex("01" + std::string(62, '0'));
  const std::string zero_s(32, '\0');
  struct Case {
    const char* name;
    std::string key;
    std::string_view msg;
    bool ok;
  };
  const Case kCases[] = {
      // [0]B - [h]O = O for every message.
      {"identity key", Unhex("01" + std::string(62, '0')), "anything", true},
      // (0, -1) has order 2: [h]A is the identity exactly when h is even (h is even for "b",
      // odd for "a").
      {"order-2 key, h even", Unhex("ec" + std::string(60, 'f') + "7f"), "b", true},
      {"order-2 key, h odd", Unhex("ec" + std::string(60, 'f') + "7f"), "a", false},
      // y = p + 1 is taken modulo p: a second encoding of the identity.
      {"y above the field prime", Unhex("ee" + std::string(60, 'f') + "7f"), "anything", true},
      // x = 0 with the sign bit set decodes as x = 0: a third encoding of the identity.
      {"negative zero x", Unhex("01" + std::string(60, '0') + "80"), "anything", true},
      // y = 2 is not the y of any point.
      {"not a point", Unhex("02" + std::string(62, '0')), "anything", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // PubKeyFromBytes checks only the length, so every case reaches the library's decoding in
    // VerifyBytes.
    auto key = D().PubKeyFromBytes(c.key);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ((*key)->VerifyBytes(c.msg, SignatureEd25519(identity_r + zero_s)), c.ok);
  }
}

TEST(Ed25519, LengthsAndValues) {
  struct Case {
    size_t len;
    bool ok;
  };
  for (Case c : {Case{0, false}, Case{31, false}, Case{32, true}, Case{33, false}, Case{63, false},
                 Case{64, true}, Case{65, false}}) {
    SCOPED_TRACE(c.len);
    // Private keys accept 32 and 64 bytes only; public keys accept exactly 32.
    auto priv = D().PrivKeyFromBytes(std::string(c.len, '\x07'));
    EXPECT_EQ(priv.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(priv.error(), crypto::ErrInvalidPrivKeyByte);
    }
    auto pub = D().PubKeyFromBytes(std::string(c.len, '\x07'));
    EXPECT_EQ(pub.ok(), c.len == 32);
    if (!pub.ok()) {
      EXPECT_EQ(pub.error(), crypto::ErrInvalidPubKeyByte);
    }
  }
  // The second half of a 64-byte key is derived again, not taken.
  auto wrong_half = D().PrivKeyFromBytes(Unhex(std::string(kSeed) + std::string(64, '0')));
  ASSERT_TRUE(wrong_half.ok());
  // The all-zero second half is discarded, and the real public key is derived from the seed in its
  // place.
  EXPECT_EQ((*wrong_half)->Bytes(), Unhex(std::string(kSeed) + std::string(kPub)));

  auto short_sig = D().SignatureFromBytes("0123456789");
  ASSERT_TRUE(short_sig.ok());
  // 10 input bytes plus 54 zero bytes make the fixed 64.
  EXPECT_EQ((*short_sig)->Bytes(), std::string("0123456789") + std::string(54, '\0'));
  EXPECT_FALSE((*short_sig)->IsZero());
  // Even an all-zero signature from empty input is not IsZero.
  EXPECT_FALSE((*D().SignatureFromBytes(""))->IsZero());
  auto long_sig = D().SignatureFromBytes(std::string(70, 'z'));
  EXPECT_EQ((*long_sig)->Bytes(), std::string(64, 'z'));
  std::string want = "/";
  for (int i = 0; i < 64; ++i) want += "AB";
  want += ".../";
  // Each 0xab byte renders as "AB" between the "/" and ".../" markers.
  EXPECT_EQ((*D().SignatureFromBytes(std::string(64, '\xab')))->String(), want);

  auto priv = D().PrivKeyFromBytes(Unhex(kSeed));
  EXPECT_EQ((*priv)->PubKey()->KeyString(),
            "D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A");
  auto gen = D().GenKey();
  ASSERT_TRUE(gen.ok());
  EXPECT_EQ((*gen)->Bytes().size(), 64u);
  crypto::SignaturePtr sig = (*gen)->Sign("hello");
  EXPECT_TRUE((*gen)->PubKey()->VerifyBytes("hello", *sig));
  // A random key's signature must fail under the RFC key's public half.
  EXPECT_FALSE((*priv)->PubKey()->VerifyBytes("hello", *sig));
  EXPECT_FALSE((*gen)->Equals(**priv));
  EXPECT_TRUE((*priv)->Equals(**D().PrivKeyFromBytes(Unhex(kSeed))));
}

}  // namespace
}  // namespace ed25519
