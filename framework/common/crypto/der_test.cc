/*
 * Table tests for the DER helpers. Each signature case is decoded under two group orders, so one
 * table covers both the form rules and the range bound; the serializer and the certificate wrapper
 * are checked against hand-built bytes.
 */
#include "framework/common/crypto/der.h"

#include <gtest/gtest.h>

#include <string>

namespace crypto {
namespace {

// Two hex digits make one byte; a final odd digit is dropped.
std::string Unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Copies the first 32 decoded bytes, so the text needs 64 hex digits.
Order OrderFromHex(std::string_view hex) {
  Order o{};
  std::string b = Unhex(hex);
  for (size_t i = 0; i < 32; ++i) o[i] = static_cast<uint8_t>(b[i]);
  return o;
}

const Order kSecp256k1N =
    OrderFromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
const Order kSm2N =
    OrderFromHex("fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123");

// R values of 33 content bytes (a 0x00 in front of a top-bit-set first byte).
#define R33(hex32) \
  "30260221"       \
  "00" hex32 "020101"

// Traced cases: second byte 0x81 gives L = 131, more than the 10 bytes given; "R length past L-7"
// asks for 2 bytes of R when L = 8 allows 1; "lengths not filling L" fills 6 + 1 + 1 = 8 of L = 9.
// The R33 length 0x26 is 38 = 2 + 33 for R + 3 for S. SM2 n's fourth byte is 0xfe where N has
// 0xff, so SM2 n lies below N and passes only under secp256k1.
TEST(DeserializeSignature, StrictRulesOverBothOrders) {
  struct Case {
    const char* name;
    const char* hex;
    bool secp_ok;
    bool sm2_ok;
  };
  const Case kCases[] = {
      {"minimal r=1 s=1", "3006020101020101", true, true},
      {"trailing bytes ignored", "3006020101020101ffff", true, true},
      {"seven bytes", "30050201010201", false, false},
      {"wrong header", "3106020101020101", false, false},
      {"length past input", "3007020101020101", false, false},
      {"second byte 0xfe wraps to 0", "30fe020101020101", false, false},
      {"second byte 0xff wraps to 1", "30ff020101020101", false, false},
      {"long length form", "30810602010102010100", false, false},
      {"no first int marker", "3006030101020101", false, false},
      {"zero R length", "3006020002010100", false, false},
      {"R length past L-7", "300602020101020101", false, false},
      {"negative R", "3006020181020101", false, false},
      {"needlessly padded R", "300702020001020101", false, false},
      {"padding needed by R", "300702020081020101", true, true},
      {"no second int marker", "3006020101030101", false, false},
      {"zero S length", "3006020101020000", false, false},
      {"S length past L-6-rLen", "3006020101020201", false, false},
      {"negative S", "3006020101020181", false, false},
      {"needlessly padded S", "300702010102020001", false, false},
      {"lengths not filling L", "300702010102010100", false, false},
      {"R zero", "3006020100020101", false, false},
      {"S zero", "3006020101020100", false, false},
      {"R above 2^256", "302602210100000000000000000000000000000000000000000000000000000000020101",
       false, false},
      {"R = secp256k1 N", R33("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"),
       false, false},
      {"R = secp256k1 N-1", R33("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140"),
       true, false},
      {"R = SM2 n", R33("fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123"), true,
       false},
      {"R = SM2 n-1", R33("fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54122"), true,
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string sig = Unhex(c.hex);
    // Only the SM2 result's error value is checked; the secp256k1 call is checked only for
    // success.
    EXPECT_EQ(DeserializeSignature(sig, kSecp256k1N).ok(), c.secp_ok);
    auto sm2 = DeserializeSignature(sig, kSm2N);
    EXPECT_EQ(sm2.ok(), c.sm2_ok);
    if (!sm2.ok()) {
      EXPECT_EQ(sm2.error(), ErrMalformedSignature);
    }
  }
}

TEST(DeserializeSignature, GivesPaddedIntegers) {
  // The R content 00 81 loses its padding byte and is right-aligned: 0x81 last, zeros before it.
  auto got = DeserializeSignature(Unhex("300702020081020105"), kSecp256k1N);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->r[31], 0x81);
  EXPECT_EQ(got->r[30], 0x00);
  EXPECT_EQ(got->s[31], 0x05);
}

TEST(SerializeSignature, MinimalIntegers) {
  struct Case {
    const char* r;
    const char* s;
    const char* want;
  };
  // An empty r and a zero s both become the single byte 00; 00000005 strips to 05; 80 and 0080
  // each get one 00 in front. The 32-byte r starting with ff grows to 33 bytes (0x21), and 33 + 1
  // + 4 gives the length 0x26.
  const Case kCases[] = {
      {"01", "01", "3006020101020101"},
      {"", "00", "3006020100020100"},
      {"00000005", "80", "300702010502020080"},
      {"0080", "7f", "30070202008002017f"},
      {"ff000000000000000000000000000000000000000000000000000000000000ff", "01",
       "3026022100ff000000000000000000000000000000000000000000000000000000000000ff020101"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(SerializeSignature(Unhex(c.r), Unhex(c.s)), Unhex(c.want));
  }
}

TEST(CertSignature, EncodeByHand) {
  EXPECT_EQ(EncodeCertSignature({"ab", "cd"}), Unhex("3008040261620402"
                                                     "6364"));
  // 200 is at least 0x80, so the string's length and the SEQUENCE's length both take the long
  // form.
  CertSignature big{std::string(200, 'x'), "c"};
  std::string der = EncodeCertSignature(big);
  // 206 content bytes: 04 81 c8 <200> 04 01 63.
  EXPECT_EQ(der.substr(0, 6), Unhex("3081ce0481c8"));
  auto back = DecodeCertSignature(der);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->signature, big.signature);
  EXPECT_EQ(back->cert, "c");
}

TEST(CertSignature, DecodeStrictness) {
  struct Case {
    const char* name;
    const char* hex;
    bool ok;
    const char* sig;
    const char* cert;
  };
  // Spaces in the hex are removed before decoding. The rejects: tags 24 and 02 are not 04; 30 80
  // is the indefinite form; 30 81 08 spells 8 in the long form, which must be short; an inner
  // length of 3 runs past the 2 bytes left in the SEQUENCE. In the extra-element case the length
  // 0b takes in a third string, which is ignored.
  const Case kCases[] = {
      {"plain", "300804026162040263 64", true, "ab", "cd"},
      {"bytes after the sequence", "30080402616204026364ffff", true, "ab", "cd"},
      {"extra element inside", "300b04026162040263640401 7a", true, "ab", "cd"},
      {"empty cert", "3006040261620400", true, "ab", ""},
      {"one string only", "300404026162", false, "", ""},
      {"constructed string", "30082402616204026364", false, "", ""},
      {"integer instead of string", "30080202616204026364", false, "", ""},
      {"indefinite length", "308004026162040263640000", false, "", ""},
      {"non-minimal long length", "3081080402616204026364", false, "", ""},
      {"length past input", "30090402616204026364", false, "", ""},
      {"inner length past sequence", "30080402616204036364", false, "", ""},
      {"empty input", "", false, "", ""},
      {"bare DER signature", "3006020101020101", false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string hex;
    for (const char* p = c.hex; *p; ++p) {
      if (*p != ' ') hex.push_back(*p);
    }
    auto got = DecodeCertSignature(Unhex(hex));
    // ASSERT ends the whole test at the first case whose success differs; failed cases have no
    // fields to compare.
    ASSERT_EQ(got.ok(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(got->signature, c.sig);
    EXPECT_EQ(got->cert, c.cert);
  }
}

}  // namespace
}  // namespace crypto
