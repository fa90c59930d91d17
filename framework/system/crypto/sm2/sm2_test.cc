/*
 * Tests the SM2 driver from end to end. D() brings up the crypto registry and the curve once and
 * then hands out a driver; keys are made from fixed or random bytes, and signatures are checked
 * through VerifyBytes with its standard-output lines captured. Case tables cover the public-key
 * encodings, the rejection lines, the certificate wrapper, the private-key ranges and the text
 * forms. Every test reaches keys through D(), because the curve exists only after Init.
 */
#include "framework/system/crypto/sm2/sm2.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "framework/common/crypto/crypto.h"
#include "framework/common/crypto/crypto_test_util.h"
#include "framework/common/crypto/der.h"
#include "framework/common/hex.h"

namespace sm2 {
namespace {

// call_once runs crypto::Init and then sm2::Init exactly once, even when tests run on several
// threads, so any key work done through the returned driver sees a made curve.
const crypto::Crypto& D() {
  static std::once_flag once;
  std::call_once(once, [] {
    crypto::Init();
    Init();
  });
  static const Driver driver;
  return driver;
}

std::string Unhex(std::string_view hex) { return common::FromHex(hex).bytes; }

using crypto::testing::ForeignSignature;

// The curve's base point (GB/T 32918.5); its Y is even. Private key 1 has it as public key.
constexpr std::string_view kGx = "32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7";
constexpr std::string_view kGy = "bc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0";
constexpr std::string_view kKeyOne =
    "0000000000000000000000000000000000000000000000000000000000000001";
constexpr std::string_view kOrderMinus1 =
    "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54122";
constexpr std::string_view kOrderPlus1 =
    "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54124";

// Joins up to three hex pieces so encodings can be built inline. For example, S("00", kGx) gives
// 66 hex digits, which are 33 compressed-key bytes.
std::string S(std::string_view a, std::string_view b = "", std::string_view c = "") {
  return std::string(a) + std::string(b) + std::string(c);
}

// Verifies and returns what VerifyBytes wrote to standard output.
std::string VerifyOutput(const crypto::PubKey& key, std::string_view msg,
                         const crypto::Signature& sig, bool* result) {
  // The capture must begin before VerifyBytes so that its rejection lines land in the returned
  // string; GetCapturedStdout ends the capture.
  testing::internal::CaptureStdout();
  *result = key.VerifyBytes(msg, sig);
  return testing::internal::GetCapturedStdout();
}

TEST(Sm2, SignVerifyRoundTrips) {
  auto gen = D().GenKey();
  ASSERT_TRUE(gen.ok());
  crypto::PrivKeyPtr priv = *gen;
  EXPECT_EQ(priv->Bytes().size(), 32u);
  crypto::PubKeyPtr pub = priv->PubKey();
  std::string pub_bytes = pub->Bytes();
  // The derived key is compressed: a parity byte of 0x00 or 0x01, then the 32 bytes of X.
  ASSERT_EQ(pub_bytes.size(), 33u);
  EXPECT_LE(static_cast<uint8_t>(pub_bytes[0]), 1);
  std::string key_string = pub->KeyString();
  // KeyString covers all 65 slot bytes, which is 130 digits. The 33 compressed bytes take the
  // first 66 digits, and the zeroed tail shows as 64 '0's.
  EXPECT_EQ(key_string.size(), 130u);
  EXPECT_EQ(key_string.substr(66), std::string(64, '0'));

  crypto::SignaturePtr a = priv->Sign("message");
  crypto::SignaturePtr b = priv->Sign("message");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(a->Equals(*b));  // a fresh nonce each time
  bool ok = false;
  // A valid signature writes nothing to standard output.
  EXPECT_EQ(VerifyOutput(*pub, "message", *a, &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(pub->VerifyBytes("message", *b));
  EXPECT_TRUE(pub->VerifyBytes("message", SignatureS(a)));
  EXPECT_FALSE(pub->VerifyBytes("messagf", *a));
  // A freshly drawn key's public point does not verify a signature made by another key.
  EXPECT_FALSE(D().GenKey().value()->PubKey()->VerifyBytes("message", *a));
  // Bytes after the DER signature are ignored.
  EXPECT_TRUE(pub->VerifyBytes("message", SignatureSM2(a->Bytes() + std::string(3, '\0'))));
  // Parsed back from its own bytes, the public key still verifies.
  EXPECT_TRUE(D().PubKeyFromBytes(pub_bytes).value()->VerifyBytes("message", *a));
}

TEST(Sm2, KeyOneAndItsEncodings) {
  auto priv = D().PrivKeyFromBytes(Unhex(kKeyOne));
  ASSERT_TRUE(priv.ok());
  // Key 1's public point is the base point, whose Y is even, so the parity byte is 0x00.
  EXPECT_EQ((*priv)->PubKey()->Bytes(), Unhex(S("00", kGx)));
  crypto::SignaturePtr sig = (*priv)->Sign("abc");
  ASSERT_NE(sig, nullptr);

  struct Case {
    const char* name;
    std::string key;
    size_t bytes_len;
    bool ok;
    const char* out;
  };
  // Every key is checked against key 1's signature over "abc". bytes_len is 65 only when the first
  // byte is 0x04; in the "33 bytes beginning 0x04" case the zeroed slot tail is read as Y, which
  // puts the point off the curve.
  const Case kCases[] = {
      {"compressed", Unhex(S("00", kGx)), 33, true, ""},
      {"compressed, other root", Unhex(S("01", kGx)), 33, false, ""},
      // Any other first byte differs from the root's lowest bit: p - root is taken.
      {"first byte 0x02", Unhex(S("02", kGx)), 33, false, ""},
      {"65 bytes, not 0x04: compressed", Unhex(S("00", kGx, std::string(64, 'e'))), 33, true, ""},
      {"uncompressed", Unhex(S("04", kGx, kGy)), 65, true, ""},
      {"uncompressed off the curve", Unhex(S("04", kGx, std::string(kGy).replace(63, 1, "1"))), 65,
       false, "parse pubkey failed\n"},
      {"uncompressed X above p", Unhex(S("04", std::string(64, 'f'), kGy)), 65, false,
       "parse pubkey failed\n"},
      {"33 bytes beginning 0x04", Unhex(S("04", kGx)), 65, false, "parse pubkey failed\n"},
      // 2^3 + 2a + b has no square root modulo p.
      {"compressed X without a point", Unhex(S("00", std::string(63, '0'), "2")), 33, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto key = D().PubKeyFromBytes(c.key);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ((*key)->Bytes().size(), c.bytes_len);
    // Keys beginning 0x04 come back padded with zeros to 65 bytes, and any other key is cut to its
    // first 33 bytes, so the 65-byte non-0x04 case loses its tail.
    EXPECT_EQ((*key)->Bytes(), c.key.substr(0, 1) == "\x04"
                                   ? (c.key + std::string(65, '\0')).substr(0, 65)
                                   : c.key.substr(0, 33));
    // ok starts opposite to the expected result, so the check only passes once VerifyBytes has set
    // it.
    bool ok = !c.ok;
    EXPECT_EQ(VerifyOutput(**key, "abc", *sig, &ok), c.out);
    EXPECT_EQ(ok, c.ok);
  }
}

// Each rejection has its own line. "unmarshal sign failed" carries no line end, so the expected
// strings must match it exactly.
TEST(Sm2, RejectionLines) {
  auto priv = D().PrivKeyFromBytes(Unhex(kKeyOne));
  crypto::PubKeyPtr pub = (*priv)->PubKey();
  std::string good = (*priv)->Sign("abc")->Bytes();
  struct Case {
    const char* name;
    std::shared_ptr<const crypto::Signature> sig;
    const char* out;
  };
  // VerifyBytes looks through only one SignatureS, so two nested wrappers leave an inner value
  // that is not an SM2 signature and print "convert failed".
  const Case kCases[] = {
      {"another scheme's value", std::make_shared<ForeignSignature>(good), "convert failed\n"},
      {"two wrappers deep",
       std::make_shared<SignatureS>(
           std::make_shared<SignatureS>(std::make_shared<SignatureSM2>(good))),
       "convert failed\n"},
      {"not DER", std::make_shared<SignatureSM2>("\x30\x06\x02\x01\x00\x02\x01\x01"),
       "unmarshal sign failed"},
      {"empty", std::make_shared<SignatureSM2>(""), "unmarshal sign failed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    EXPECT_EQ(VerifyOutput(*pub, "abc", *c.sig, &ok), c.out);
    EXPECT_FALSE(ok);
  }
}

// A wrapper with a non-empty certificate yields only its inner signature, and the bytes after the
// wrapper ("tail") are dropped.
TEST(Sm2, CertificateWrapper) {
  auto priv = D().PrivKeyFromBytes(Unhex(kKeyOne));
  crypto::PubKeyPtr pub = (*priv)->PubKey();
  std::string good = (*priv)->Sign("abc")->Bytes();

  std::string wrapped = crypto::EncodeCertSignature({good, "certificate"});
  auto inner = D().SignatureFromBytes(wrapped + "tail");
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ((*inner)->Bytes(), good);
  EXPECT_TRUE(pub->VerifyBytes("abc", **inner));

  // With an empty certificate the whole input is the signature, which is not DER (r, s).
  std::string no_cert = crypto::EncodeCertSignature({good, ""});
  auto whole = D().SignatureFromBytes(no_cert);
  EXPECT_EQ((*whole)->Bytes(), no_cert);
  bool ok = true;
  EXPECT_EQ(VerifyOutput(*pub, "abc", **whole, &ok), "unmarshal sign failed");
  EXPECT_FALSE(ok);

  // Neither a wrapper nor DER: kept as given.
  EXPECT_EQ((*D().SignatureFromBytes("\x30\x80"))->Bytes(), "\x30\x80");
  // SignatureFromBytes never fails, so empty input gives an empty, zero signature.
  EXPECT_TRUE((*D().SignatureFromBytes(""))->IsZero());
}

// The cases cover the length rule, rejection of values that are 0 modulo the order (zero and the
// order itself), n-1 (accepted, but it cannot sign), and values above the order, which are reduced
// and still sign and verify.
TEST(Sm2, PrivateKeyBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    bool signs;
  };
  const Case kCases[] = {
      {"31 bytes", std::string(31, '\x01'), false, false},
      {"33 bytes", std::string(33, '\x01'), false, false},
      {"zero", std::string(32, '\0'), false, false},
      {"the order", Unhex("fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123"),
       false, false},
      {"order - 1: no signature exists", Unhex(kOrderMinus1), true, false},
      {"order + 1", Unhex(kOrderPlus1), true, true},
      {"all ones", std::string(32, '\xff'), true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto key = D().PrivKeyFromBytes(c.bytes);
    ASSERT_EQ(key.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(key.error(), crypto::ErrInvalidPrivKeyByte);
      continue;
    }
    EXPECT_EQ((*key)->Bytes(), c.bytes);
    crypto::SignaturePtr sig = (*key)->Sign("m");
    // Among the accepted keys, only n-1 makes Sign return nullptr.
    EXPECT_EQ(sig != nullptr, c.signs);
    if (sig) {
      EXPECT_TRUE((*key)->PubKey()->VerifyBytes("m", *sig));
    }
  }
  // n + 1 stands for 1.
  EXPECT_EQ(D().PrivKeyFromBytes(Unhex(kOrderPlus1)).value()->PubKey()->Bytes(),
            Unhex(S("00", kGx)));

  // Any public-key length other than 33 or 65 fails with ErrInvalidPubKeyByte, whatever the
  // content.
  for (size_t len : {0, 32, 34, 64, 66}) {
    SCOPED_TRACE(len);
    auto key = D().PubKeyFromBytes(std::string(len, '\x01'));
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), crypto::ErrInvalidPubKeyByte);
  }
}

TEST(Sm2, Texts) {
  auto priv = D().PrivKeyFromBytes(Unhex(kKeyOne));
  EXPECT_EQ(dynamic_cast<const PrivKeySM2&>(**priv).String(), "PrivKeySM2{*****}");
  auto pub = D().PubKeyFromBytes(Unhex(S("00", kGx)));
  std::string want_hex =
      "0032C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7" + std::string(64, '0');
  EXPECT_EQ((*pub)->KeyString(), want_hex);
  EXPECT_EQ(dynamic_cast<const PubKeySM2&>(**pub).String(), "PubKeySM2{" + want_hex + "}");
  // A key parsed from 0x00 || Gx equals the one derived from key 1; changing only the parity byte
  // to 0x01 makes the keys unequal.
  EXPECT_TRUE((*pub)->Equals(*(*priv)->PubKey()));
  EXPECT_FALSE((*pub)->Equals(*D().PubKeyFromBytes(Unhex(S("01", kGx))).value()));
  // String puts the upper-case hex of the bytes between "/" and ".../".
  EXPECT_EQ(SignatureSM2("\x30\x01").String(), "/3001.../");
  EXPECT_TRUE(SignatureSM2("ab").Equals(SignatureSM2("ab")));
  EXPECT_FALSE(SignatureSM2("ab").Equals(SignatureSM2("a")));
}

}  // namespace
}  // namespace sm2
