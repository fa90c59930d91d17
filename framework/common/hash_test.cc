/*
 * Checks the hash functions against known digests and checks that the string and byte-span
 * overloads agree. The rimpHash test fills its output with a 0xEE marker before each call. That
 * way it can tell which bytes the call wrote, and it compares each written byte with the full
 * 20-byte digest.
 */
#include "framework/common/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/common/hex.h"

namespace common {
namespace {

std::string Hex(std::span<const uint8_t> b) { return ToHex(b); }

// Turns the test's hex constants into raw bytes. A malformed constant fails the test through
// EXPECT_TRUE instead of aborting it.
std::string Bytes(std::string_view hex) {
  std::string out;
  EXPECT_TRUE(FromHex(hex, &out).ok());
  return out;
}

// The compressed public key of the secp256k1 generator point, a widely published hash160 input.
constexpr std::string_view kGenPubKey =
    "0x0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";

TEST(Hash, KnownVectors) {
  EXPECT_EQ(Hex(Sha256("abc")),
            "0xba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(Sha256("")), "0xe3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha2Sum("")), "0x5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456");
  EXPECT_EQ(Hex(Sha2Sum("hello")),
            "0x9595c9df90075148eb06860365df33584b75bff782a510c6cd4883a419833d50");
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  // The span and string_view overloads must give identical digests for the same three bytes.
  EXPECT_EQ(Sha256(std::span<const uint8_t>(abc)), Sha256("abc"));
  EXPECT_EQ(Sha2Sum(std::span<const uint8_t>(abc)), Sha2Sum("abc"));
}

TEST(Hash, RimpHashFillsAtMostTwentyBytes) {
  struct Case {
    std::string in;
    size_t out_size;
    std::string want_digest;  // full 20-byte hash160
  };
  const Case cases[] = {
      {"", 20, "0xb472a266d0bd89c13706a4132ccfb16f7c3b9fcb"},
      {"", 8, "0xb472a266d0bd89c13706a4132ccfb16f7c3b9fcb"},
      {Bytes(kGenPubKey), 32, "0x751e76e8199196d454941c45d1b3a323f1433bd6"},
      {Bytes(kGenPubKey), 0, "0x751e76e8199196d454941c45d1b3a323f1433bd6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out_size);
    // The 0xEE marker shows which bytes were left alone. The sizes cover an exact fit (20), a
    // truncated copy (8), spare room (32) and no room at all (0).
    std::vector<uint8_t> out(c.out_size, 0xEE);
    rimpHash(c.in, out);
    const std::string digest = Bytes(c.want_digest);
    // Bytes below index 20 must equal the digest prefix, so an 8-byte out is checked against the
    // first 8 digest bytes. Every byte from index 20 up must still hold the marker.
    for (size_t i = 0; i < out.size(); ++i) {
      if (i < 20) {
        EXPECT_EQ(out[i], static_cast<uint8_t>(digest[i])) << i;
      } else {
        EXPECT_EQ(out[i], 0xEE) << "byte beyond the digest was touched: " << i;
      }
    }
    // The span overload, given the same input and a fresh marked buffer, must leave a
    // byte-identical buffer, marker bytes included.
    std::vector<uint8_t> out2(c.out_size, 0xEE);
    rimpHash(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size()),
             out2);
    EXPECT_EQ(out2, out);
  }
}

}  // namespace
}  // namespace common
