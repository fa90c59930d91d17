#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/common/crypto/crypto.h"
#include "framework/common/crypto/rand_internal.h"

namespace crypto::internal {
namespace {

// A scripted operating-system source: each MixEntropy takes the next counter block, every other
// read is filled with `g_fill`.
std::vector<std::string> g_counters;
size_t g_next_counter = 0;
uint8_t g_fill = 0;
bool g_fail = false;

std::pair<size_t, common::Error> ScriptedOs(uint8_t* buf, size_t n) {
  if (g_fail) return {0, common::Error(ErrOsRandom, "device gone")};
  if (n == RandInfo::kCounterBlockBytes && g_next_counter < g_counters.size()) {
    std::memcpy(buf, g_counters[g_next_counter++].data(), n);
  } else {
    std::memset(buf, g_fill, n);
  }
  return {n, common::Error()};
}

std::pair<size_t, common::Error> FailingOs(uint8_t*, size_t n) {
  return {n / 2, common::Error(ErrOsRandom, "device gone")};
}

std::string Unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

std::string Counter(uint8_t first) {
  std::string c(16, '\0');
  for (int i = 0; i < 16; ++i) c[i] = static_cast<char>(first + i);
  return c;
}

std::string ReadN(RandInfo& r, size_t n) {
  std::string out(n, '\0');
  auto [count, err] = r.Read(reinterpret_cast<uint8_t*>(out.data()), n);
  EXPECT_EQ(count, n);
  EXPECT_FALSE(err);
  return out;
}

// Key stream of AES-256-CTR, key SHA-256("seed-one"), counter block 00 01 .. 0f (computed with
// the openssl command-line tool).
constexpr std::string_view kStreamSeedOne =
    "ac9dd70186c5e3d8272d764606ae4c064535905c9a28d3aac1918ef5bc1c6775";

TEST(RandInfo, OsBytesXorKeyStreamContinuingAcrossReads) {
  g_counters = {Counter(0x00)};
  g_next_counter = 0;
  g_fill = 0;
  RandInfo r(ScriptedOs);
  r.MixEntropy("seed-one");
  // 10 then 22 bytes: the second read goes on where the first stopped, across a block boundary.
  std::string got = ReadN(r, 10);
  got += ReadN(r, 22);
  EXPECT_EQ(got, Unhex(kStreamSeedOne));
}

TEST(RandInfo, NonZeroOsBytesAreXored) {
  g_counters = {Counter(0x00)};
  g_next_counter = 0;
  g_fill = 0x5a;
  RandInfo r(ScriptedOs);
  r.MixEntropy("seed-one");
  std::string want = Unhex(kStreamSeedOne);
  for (char& c : want) c = static_cast<char>(c ^ 0x5a);
  EXPECT_EQ(ReadN(r, 32), want);
}

TEST(RandInfo, SecondMixXorsDigestsAndRestartsAtFreshCounter) {
  g_counters = {Counter(0x00), Counter(0xf0)};
  g_next_counter = 0;
  g_fill = 0;
  RandInfo r(ScriptedOs);
  r.MixEntropy("seed-one");
  ReadN(r, 5);
  r.MixEntropy("seed-two");
  // Key SHA-256("seed-one") XOR SHA-256("seed-two"), counter block f0 .. ff (openssl tool).
  EXPECT_EQ(ReadN(r, 16), Unhex("926800834c0fae657131f343332e4447"));
}

TEST(RandInfo, FailingSourceEndsProcess) {
  g_counters = {Counter(0x00)};
  g_next_counter = 0;
  RandInfo ok(ScriptedOs);
  ok.MixEntropy("x");
  EXPECT_EXIT(
      {
        g_fail = true;
        CRandBytesFrom(ok, 8);
      },
      testing::ExitedWithCode(2), "^Panic on a Crisisdevice gone");
  EXPECT_EXIT(RandBytes(FailingOs, 16), testing::ExitedWithCode(2),
              "^Panic on a Crisisdevice gone");
  EXPECT_EXIT(
      {
        RandInfo r(FailingOs);
        r.MixEntropy("seed");
      },
      testing::ExitedWithCode(2), "^Panic on a Crisisdevice gone");
}

TEST(RandInfo, ReadOsRandomFillsLargeBuffers) {
  std::string buf(1 << 20, '\0');
  auto [count, err] = ReadOsRandom(reinterpret_cast<uint8_t*>(buf.data()), buf.size());
  EXPECT_EQ(count, buf.size());
  EXPECT_FALSE(err);
  // The last KiB being all zero would mean the tail was never written.
  EXPECT_NE(buf.substr(buf.size() - 1024), std::string(1024, '\0'));
}

TEST(CRandBytes, LengthsAndFreshness) {
  crypto::Init();
  EXPECT_EQ(crypto::CRandBytes(0), "");
  std::string a = crypto::CRandBytes(32);
  std::string b = crypto::CRandBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(crypto::CRandBytes(1000).size(), 1000u);
}

}  // namespace
}  // namespace crypto::internal
