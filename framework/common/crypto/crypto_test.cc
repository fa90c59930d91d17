/*
 * Tests the scheme registry, the quoting in the unknown-driver error and the digest and hex
 * helpers. The fixture calls Init in SetUp, so each test starts from empty tables holding one
 * plain "ed25519" driver and three type ids. Death tests check that each conflicting registration
 * ends the process with exit code 2 and a fixed message.
 */
#include "framework/common/crypto/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace crypto {
namespace {

// Lower-case hex, for comparing digests with published vectors. Each byte gives its high nibble
// and then its low one, so 0x0a gives "0a".
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// A driver that makes nothing; only its identity matters here.
class FakeDriver : public Crypto {
 public:
  common::Result<PrivKeyPtr> GenKey() const override { return ErrNotSupportAggr; }
  common::Result<PrivKeyPtr> PrivKeyFromBytes(std::string_view) const override {
    return ErrNotSupportAggr;
  }
  common::Result<PubKeyPtr> PubKeyFromBytes(std::string_view) const override {
    return ErrNotSupportAggr;
  }
  common::Result<SignaturePtr> SignatureFromBytes(std::string_view) const override {
    return ErrNotSupportAggr;
  }
};

// native_ is created but not registered in SetUp, so a test can add it to the native table itself.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    Init();
    Register("ed25519", plain_, false);
    RegisterType("secp256k1", 1);
    RegisterType("ed25519", 2);
    RegisterType("sm2", 3);
  }
  CryptoPtr plain_ = std::make_shared<FakeDriver>();
  CryptoPtr native_ = std::make_shared<FakeDriver>();
};

TEST_F(RegistryTest, SetUpFailuresEndTheProcess) {
  struct Case {
    const char* name;
    void (*call)();
    const char* message_regex;
  };
  const Case kCases[] = {
      {"same name twice in one table",
       [] { Register("ed25519", std::make_shared<FakeDriver>(), false); },
       "^crypto: Register called twice for driver ed25519\n"},
      {"id already paired with another name", [] { RegisterType("x", 2); },
       "^crypto: Register Conflict, exist=\\(ed25519,2\\), register=\\(x, 2\\)\n"},
      {"name already paired with another id", [] { RegisterType("ed25519", 5); },
       "^crypto: Register Conflict, exist=\\(ed25519,2\\), register=\\(ed25519, 5\\)\n"},
  };
  // EXPECT_EXIT runs each call in a child process, so the registrations that end it leave the
  // parent's tables untouched. The expected messages have no space in exist=(ed25519,2) but one in
  // register=(x, 2).
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(2), c.message_regex);
  }
}

TEST_F(RegistryTest, SameNameOnceInEachTableAndNativeFirst) {
  auto before = New("ed25519");
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(before.value(), plain_);
  // The same name may sit once in each table; from here New returns the native entry.
  Register("ed25519", native_, true);
  auto after = New("ed25519");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value(), native_);
}

TEST_F(RegistryTest, IdenticalTypePairIsNoOp) {
  // Registering the identical pair again must not end the process. Ids never registered, zero and
  // negative ones included, map to "unknown".
  RegisterType("sm2", 3);
  EXPECT_EQ(GetName(3), "sm2");
  EXPECT_EQ(GetName(1), "secp256k1");
  EXPECT_EQ(GetName(2), "ed25519");
  EXPECT_EQ(GetName(7), "unknown");
  EXPECT_EQ(GetName(0), "unknown");
  EXPECT_EQ(GetName(-1), "unknown");
}

TEST_F(RegistryTest, UnknownDriverQuotesName) {
  struct Case {
    std::string name;
    std::string want;
  };
  const Case kCases[] = {
      {"rsa", R"(unknown driver "rsa")"},
      {"", R"(unknown driver "")"},
      {"a\"b\\c", R"(unknown driver "a\"b\\c")"},
      {"tab\there\nnl", R"(unknown driver "tab\there\nnl")"},
      {std::string("nul\0x\x7f", 6), R"(unknown driver "nul\x00x\x7f")"},
      {"bad\xff", R"(unknown driver "bad\xff")"},
      {"caf\xc3\xa9", "unknown driver \"caf\xc3\xa9\""},
      {"c1\xc2\x85", R"(unknown driver "c1\u0085")"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    auto got = New(c.name);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), ErrUnknownDriver);
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(RegistryInit, StartsEmpty) {
  // Runs without the fixture and must leave both tables and the type ids empty, whatever earlier
  // tests registered.
  Init();
  EXPECT_FALSE(New("ed25519").ok());
  EXPECT_EQ(GetName(2), "unknown");
  EXPECT_EQ(ErrNotSupportAggr.text, "AggregateCrypto not support");
}

TEST(Digests, KnownVectors) {
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(UpperHex(std::string("\x00\x0a\xff", 3)), "000AFF");
  EXPECT_EQ(UpperHex(""), "");
  // GB/T 32905 example 1.
  EXPECT_EQ(Hex(Sm3Hash("abc")),
            "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
}

}  // namespace
}  // namespace crypto
