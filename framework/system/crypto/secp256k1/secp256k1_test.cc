/*
 * Tests the secp256k1 driver against a known deterministic signing vector, the DER forms that
 * verification accepts or rejects, and public key bytes that parse but never verify. It also
 * covers the length and range rules for private keys, and the texts and equality of the values. D
 * starts the crypto registry and the driver once per process, and every test goes through it, so
 * the library context exists before any key is used.
 */
#include "framework/system/crypto/secp256k1/secp256k1.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "framework/common/crypto/crypto.h"
#include "framework/common/crypto/crypto_test_util.h"
#include "framework/common/hex.h"

namespace secp256k1 {
namespace {

// Init registers the driver by name, so start-up runs only once however many tests call D.
const crypto::Crypto& D() {
  static std::once_flag once;
  std::call_once(once, [] {
    crypto::Init();
    Init();
  });
  // This is a local Driver, not one looked up in the registry. Its methods still need the library
  // context that Init made, or Ctx ends the process.
  static const Driver driver;
  return driver;
}

std::string Unhex(std::string_view hex) { return common::FromHex(hex).bytes; }

using crypto::testing::ForeignSignature;

// kKeyOne is the scalar 1, so its public key is the generator point kGenerator.
constexpr std::string_view kKeyOne =
    "0000000000000000000000000000000000000000000000000000000000000001";
constexpr std::string_view kGenerator =
    "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
constexpr std::string_view kSatoshi = "Satoshi Nakamoto";
constexpr std::string_view kR = "934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8";
constexpr std::string_view kLowS =
    "2442ce9d2b916064108014783e923ec36b49743e2ffa1c4496f01a512aafd9e5";
// N - kLowS.
constexpr std::string_view kHighS =
    "dbbd3162d46e9f9bef7feb87c16dc13b4f6568a87f4e83f728e2443ba586675c";

// The DER layout is 0x30 0x45, a sequence of 69 bytes. Then comes 02 21 00 and r, padded to 33
// bytes because r's top bit is set (0x93), then 02 20 and the 32 bytes of s. That gives 35 + 34 =
// 69 bytes.
std::string LowSDer() {
  return Unhex("3045022100" + std::string(kR) + "0220" + std::string(kLowS));
}

// Sign is deterministic, so signing the same message twice must give an equal value.
TEST(Secp256k1, Rfc6979VectorAndItsAcceptedForms) {
  auto priv = D().PrivKeyFromBytes(Unhex(kKeyOne));
  ASSERT_TRUE(priv.ok());
  crypto::PubKeyPtr pub = (*priv)->PubKey();
  EXPECT_EQ(pub->Bytes(), Unhex(kGenerator));
  crypto::SignaturePtr sig = (*priv)->Sign(kSatoshi);
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(sig->Bytes(), LowSDer());
  EXPECT_TRUE((*priv)->Sign(kSatoshi)->Equals(*sig));

  struct Case {
    const char* name;
    std::string der;
    std::string_view msg;
    bool ok;
  };
  // The high S twin needs a 0x00 pad (0xdb has the top bit set), and it is accepted only because
  // VerifyBytes normalises S first. Bytes after the sequence are tolerated, but a non-minimal
  // integer is not.
  const Case kCases[] = {
      {"low S", LowSDer(), kSatoshi, true},
      {"high S twin", Unhex("3046022100" + std::string(kR) + "022100" + std::string(kHighS)),
       kSatoshi, true},
      {"two trailing bytes", LowSDer() + "\x01\x02", kSatoshi, true},
      {"other message", LowSDer(), "Satoshi Nakamotp", false},
      {"R with needless 0x00",
       Unhex("304602220000" + std::string(kR) + "0220" + std::string(kLowS)), kSatoshi, false},
      {"empty", "", kSatoshi, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // SignatureFromBytes never fails, even on empty input, so every case reaches VerifyBytes.
    auto value = D().SignatureFromBytes(c.der);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(pub->VerifyBytes(c.msg, **value), c.ok);
  }
}

TEST(Secp256k1, VerifyRejectsForeignValuesAndBadKeys) {
  auto priv = D().PrivKeyFromBytes(Unhex(kKeyOne));
  ASSERT_TRUE(priv.ok());
  crypto::SignaturePtr sig = (*priv)->Sign(kSatoshi);
  crypto::PubKeyPtr pub = (*priv)->PubKey();

  // One level of wrapper is looked through; two are not.
  EXPECT_TRUE(pub->VerifyBytes(kSatoshi, SignatureS(sig)));
  // The outer wrapper holds another SignatureS rather than a SignatureSecp256k1, so the one-level
  // look-through finds no usable value.
  EXPECT_FALSE(pub->VerifyBytes(kSatoshi, SignatureS(std::make_shared<SignatureS>(sig))));
  // Held returns null here, and the dynamic_cast of null gives null, so verification returns false
  // without touching the bytes.
  EXPECT_FALSE(pub->VerifyBytes(kSatoshi, SignatureS(nullptr)));
  // The bytes are the real signature, but the value's type is not this scheme's, and that alone
  // makes it fail.
  EXPECT_FALSE(pub->VerifyBytes(kSatoshi, ForeignSignature(sig->Bytes())));

  // The uncompressed form of the generator, made directly (the driver would refuse 65 bytes).
  EXPECT_FALSE(
      PubKeySecp256k1(Unhex("0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
                            "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8"))
          .VerifyBytes(kSatoshi, *sig));
  // Every key below is 33 bytes and is accepted by PubKeyFromBytes. The 0x03 key is a valid point,
  // but with the other Y, so it is the wrong key. The other keys fail to parse when verifying.
  struct Case {
    const char* name;
    std::string key;
  };
  const Case kKeys[] = {
      {"0x03 prefix: the other Y", Unhex("03" + std::string(kGenerator).substr(2))},
      {"0x04 prefix", Unhex("04" + std::string(kGenerator).substr(2))},
      {"0x00 prefix", Unhex("00" + std::string(kGenerator).substr(2))},
      {"X = field prime",
       Unhex("02fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f")},
      // X = 5: 125 + 7 = 132 is not a square modulo the field prime.
      {"X not on the curve",
       Unhex("020000000000000000000000000000000000000000000000000000000000000005")},
  };
  for (const Case& c : kKeys) {
    SCOPED_TRACE(c.name);
    auto key = D().PubKeyFromBytes(c.key);
    ASSERT_TRUE(key.ok());  // no curve check when parsing
    EXPECT_FALSE((*key)->VerifyBytes(kSatoshi, *sig));
  }
}

TEST(Secp256k1, KeyParsing) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  };
  // The order reduces to 0 and is refused. Order + 1 reduces to 1, and all ones reduces to a
  // nonzero value, so both are accepted.
  const Case kPriv[] = {
      {"empty", "", false},
      {"31 bytes", std::string(31, '\x01'), false},
      {"33 bytes", std::string(33, '\x01'), false},
      {"zero", std::string(32, '\0'), false},
      {"the order", Unhex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"),
       false},
      {"order + 1", Unhex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142"),
       true},
      {"all ones", std::string(32, '\xff'), true},
  };
  for (const Case& c : kPriv) {
    SCOPED_TRACE(c.name);
    auto key = D().PrivKeyFromBytes(c.bytes);
    ASSERT_EQ(key.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(key.error(), crypto::ErrInvalidPrivKeyByte);
      continue;
    }
    // Bytes returns the input as given, not the reduced scalar.
    EXPECT_EQ((*key)->Bytes(), c.bytes);
    crypto::SignaturePtr sig = (*key)->Sign("m");
    EXPECT_TRUE((*key)->PubKey()->VerifyBytes("m", *sig));
  }
  // A key above the order is the same scalar as its reduction.
  auto reduced = D().PrivKeyFromBytes(
      Unhex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142"));
  ASSERT_TRUE(reduced.ok());
  // Order + 1 reduces to the scalar 1, so its public key equals the generator, just as kKeyOne's
  // does.
  EXPECT_EQ((*reduced)->PubKey()->Bytes(), Unhex(kGenerator));

  // Only 33 bytes are accepted; 65 bytes are refused even though that is the uncompressed length.
  for (size_t len : {0, 32, 34, 65}) {
    SCOPED_TRACE(len);
    auto key = D().PubKeyFromBytes(std::string(len, '\x02'));
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), crypto::ErrInvalidPubKeyByte);
  }
}

TEST(Secp256k1, ValuesAndTexts) {
  auto priv = D().PrivKeyFromBytes(Unhex(kKeyOne));
  ASSERT_TRUE(priv.ok());
  auto* typed = dynamic_cast<const PrivKeySecp256k1*>(priv->get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->String(), "PrivKeySecp256k1{*****}");
  crypto::PubKeyPtr pub = (*priv)->PubKey();
  EXPECT_EQ(pub->KeyString(), "0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798");
  EXPECT_EQ(dynamic_cast<const PubKeySecp256k1&>(*pub).String(),
            "PubKeySecp256k1{0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798}");
  // String prints every byte in upper-case hex between "/" and ".../".
  EXPECT_EQ(SignatureSecp256k1("\x01\xab").String(), "/01AB.../");
  // IsZero is true only for empty bytes; a single zero byte does not count.
  EXPECT_TRUE(SignatureSecp256k1("").IsZero());
  EXPECT_FALSE(SignatureSecp256k1(std::string(1, '\0')).IsZero());
  EXPECT_TRUE(SignatureSecp256k1("ab").Equals(SignatureSecp256k1("ab")));
  EXPECT_FALSE(SignatureSecp256k1("ab").Equals(SignatureSecp256k1("abc")));
  // Equals also needs the other value to be a SignatureSecp256k1, so equal bytes of a foreign type
  // are unequal.
  EXPECT_FALSE(SignatureSecp256k1("ab").Equals(ForeignSignature("ab")));

  auto other = D().PrivKeyFromBytes(Unhex(kKeyOne));
  EXPECT_TRUE((*priv)->Equals(**other));
  EXPECT_TRUE(pub->Equals(*(*other)->PubKey()));
  auto gen = D().GenKey();
  ASSERT_TRUE(gen.ok());
  EXPECT_EQ((*gen)->Bytes().size(), 32u);
  // The test expects a freshly drawn random key to differ from the scalar 1.
  EXPECT_FALSE((*gen)->Equals(**priv));
  crypto::SignaturePtr sig = (*gen)->Sign("hello");
  EXPECT_TRUE((*gen)->PubKey()->VerifyBytes("hello", *sig));
  EXPECT_FALSE(pub->VerifyBytes("hello", *sig));
}

}  // namespace
}  // namespace secp256k1
