/*
 * Checks Base58 encoding, address text and the public-key cache against fixed vectors. The cache
 * tests share the process-wide cache built by Init, so they go through StartAddresses and start
 * with Purge.
 */
#include "framework/common/address/address.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "framework/common/address/address_internal.h"
#include "framework/common/hex.h"

namespace address {
namespace {

// Runs Init once for the whole test binary, whichever test reaches it first.
void StartAddresses() {
  static std::once_flag once;
  std::call_once(once, [] { Init(); });
}

std::string Unhex(std::string_view hex) { return common::FromHex(hex).bytes; }

// RIPEMD-160(SHA-256("abc")).
constexpr std::string_view kAbcHash160 = "bb1be98c142444d7a56aa3981c3942a978e4dc33";

TEST(Base58, Vectors) {
  struct Case {
    std::string in_hex;
    const char* want;
  };
  // Covers empty input, runs of zero bytes that become only '1's, and inputs with and without a
  // leading zero byte.
  const Case kCases[] = {
      {"", ""},
      {"00", "1"},
      {"00000000000000000000", "1111111111"},
      {"61", "2g"},
      {"626262", "a3gV"},
      {"516b6fcd0f", "ABnLTmg"},
      {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
      {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in_hex);
    EXPECT_EQ(internal::Base58Encode(Unhex(c.in_hex)), c.want);
  }
}

TEST(PubKeyToAddr, Vectors) {
  StartAddresses();
  EXPECT_EQ(PubKeyToAddr(""), "1HT7xU2Ngenf7D4yocz2SAcnNLW7rK8d4E");
  EXPECT_EQ(PubKeyToAddr("abc"), "1J4LoFeFctabK8tMJcPiAjg8sEbvEKfcpE");
  // The repeat of "abc" is served from the cache and must give the same text.
  EXPECT_EQ(PubKeyToAddr("abc"), "1J4LoFeFctabK8tMJcPiAjg8sEbvEKfcpE");
  // Every key gives text starting with '1' because version byte NormalVer is a zero byte, which
  // Base58Encode writes as '1'.
  for (int i = 0; i < 64; ++i) {
    std::string key(33, static_cast<char>(i));
    EXPECT_EQ(PubKeyToAddr(key).substr(0, 1), "1") << i;
  }
}

TEST(PubKeyToAddr, CacheHitsAndEviction) {
  StartAddresses();
  internal::Cache& cache = internal::PubKey2AddrCache();
  cache.Purge();
  // A cached text is returned as it is, without hashing.
  cache.Add("planted", "not-an-address");
  EXPECT_EQ(PubKeyToAddr("planted"), "not-an-address");

  cache.Purge();
  PubKeyToAddr("first");
  // Fills the cache to exactly kCacheEntries, with "first" the oldest entry.
  for (int i = 0; i < kCacheEntries - 1; ++i) PubKeyToAddr("key" + std::to_string(i));
  EXPECT_EQ(cache.Len(), static_cast<size_t>(kCacheEntries));
  PubKeyToAddr("first");  // now the most recently used
  // This add goes over capacity and evicts the least recently used entry, which is "key0" because
  // "first" was just touched.
  PubKeyToAddr("one more");
  EXPECT_EQ(cache.Len(), static_cast<size_t>(kCacheEntries));
  EXPECT_TRUE(cache.Contains("first"));
  EXPECT_FALSE(cache.Contains("key0"));
  EXPECT_TRUE(cache.Contains("key1"));
}

TEST(Address, StringWithPresetFields) {
  struct Case {
    const char* name;
    std::optional<std::string> checksum;
    const char* want;
  };
  // The preset cases pin how String pads a short Checksum with zero bytes and cuts a long one to
  // four.
  const Case kCases[] = {
      {"computed", std::nullopt, "1J4LoFeFctabK8tMJcPiAjg8sEbvEKfcpE"},
      {"two bytes preset", std::string("\x01\x02"), "1J4LoFeFctabK8tMJcPiAjg8sEbvDawbNw"},
      {"five bytes preset", std::string("\x01\x02\x03\x04\x05"),
       "1J4LoFeFctabK8tMJcPiAjg8sEbvDawbcF"},
      {"empty preset", std::string(), "1J4LoFeFctabK8tMJcPiAjg8sEbvDZSw8j"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Address a = HashToAddress(NormalVer, "abc");
    EXPECT_EQ(a.Pubkey, "abc");
    EXPECT_EQ(std::string(a.Hash160.begin(), a.Hash160.end()), Unhex(kAbcHash160));
    // Set after HashToAddress and before String, so the preset takes the place of the computed
    // checksum.
    a.Checksum = c.checksum;
    EXPECT_EQ(a.String(), c.want);
    EXPECT_EQ(a.Enc58str, c.want);
    // The computed case must have filled Checksum; the others keep their preset.
    ASSERT_TRUE(a.Checksum.has_value());
    // Once made, the text stays whatever changes later.
    a.Hash160[0] ^= 1;
    EXPECT_EQ(a.String(), c.want);
  }
  Address multi = HashToAddress(MultiSignVer, "abc");
  EXPECT_EQ(multi.String(), "3JkMio8hAntyQJanRi4JbN351ktdqXExzB");
  // A preset Enc58str is returned without any checksum being computed.
  Address preset;
  preset.Enc58str = "given";
  EXPECT_EQ(preset.String(), "given");
  EXPECT_FALSE(preset.Checksum.has_value());
}

TEST(Address, SetBytes) {
  Address a = HashToAddress(NormalVer, "abc");
  std::string before(a.Hash160.begin(), a.Hash160.end());
  // Of the 25 bytes, only the first 20 fit in Hash160.
  a.SetBytes(std::string(25, 'x'));
  EXPECT_EQ(std::string(a.Hash160.begin(), a.Hash160.end()), std::string(20, 'x'));
  a = HashToAddress(NormalVer, "abc");
  // A short input overwrites only its own length; the tail of the old hash stays.
  a.SetBytes("12345");
  EXPECT_EQ(std::string(a.Hash160.begin(), a.Hash160.end()), "12345" + before.substr(5));
  a.SetBytes("");
  EXPECT_EQ(std::string(a.Hash160.begin(), a.Hash160.end()), "12345" + before.substr(5));
  EXPECT_EQ(a.Version, NormalVer);
  EXPECT_EQ(a.Pubkey, "abc");
}

TEST(Address, ErrorTexts) {
  EXPECT_EQ(ErrCheckVersion.text, "check version error");
  EXPECT_EQ(ErrCheckChecksum.text, "Address Checksum error");
  EXPECT_EQ(ErrAddressChecksum.text, "address checksum error");
}

}  // namespace
}  // namespace address
