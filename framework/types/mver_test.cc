/*
 * Checks that mversion resolves a key to the value in force at a height, for system and dapp forks
 * alike. Every test first builds an mversion from a key table, then runs UpdateFork against a fork
 * registry before reading, since lookups depend on the lists it builds. Log output is captured to
 * pin down exactly which misses and tie-breaks write lines, and at what level. The tie cases cover
 * both addItem directly and the key order UpdateFork visits.
 */
#include "framework/types/mver.h"

#include <gtest/gtest.h>

#include "framework/types/errors.h"
#include "framework/types/package.h"
#include "framework/types/tlog_test_util.h"

namespace types {
namespace {

using ::types::testing::TlogCapture;

// Registers two system forks at the same height 200, which the tie tests rely on, and a dapp fork
// for "token" at 150.
Forks SomeForks() {
  Forks f;
  f.SetFork("ForkA", 100);
  f.SetFork("ForkB", 200);
  f.SetFork("ForkSame", 200);
  f.SetDappFork("token", "ForkX", 150);
  return f;
}

TEST(Mversion, ValueInForceAtAHeight) {
  mversion m({{"mver.consensus.maxTxNumber", int64_t{1000}},
              {"mver.consensus.ForkA.maxTxNumber", int64_t{2000}},
              {"mver.consensus.ForkB.maxTxNumber", int64_t{3000}},
              {"mver.exec.token.fee", int64_t{1}},
              {"mver.exec.token.ForkX.fee", int64_t{2}},
              {"mver.plain", "p"},
              {"mver.consensus.ForkUnknown.other", "u"}});
  m.UpdateFork(SomeForks());
  struct Case {
    std::string_view key;
    int64_t height;
    Value want;
  };
  // A fork applies from its own height on: 99 still reads the base value and 100 reads ForkA's.
  // MaxHeight shows the last fork stays in force at the top of the range.
  const Case kCases[] = {
      {"mver.consensus.maxTxNumber", 0, int64_t{1000}},
      {"mver.consensus.maxTxNumber", 99, int64_t{1000}},
      {"mver.consensus.maxTxNumber", 100, int64_t{2000}},
      {"mver.consensus.maxTxNumber", 199, int64_t{2000}},
      {"mver.consensus.maxTxNumber", 200, int64_t{3000}},
      {"mver.consensus.maxTxNumber", MaxHeight, int64_t{3000}},
      {"mver.exec.token.fee", 149, int64_t{1}},
      {"mver.exec.token.fee", 150, int64_t{2}},
      {"mver.plain", 500, "p"},
      // An unregistered fork part makes a plain value of the whole key.
      {"mver.consensus.ForkUnknown.other", 0, "u"},
  };
  TlogCapture capture;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.height));
    auto got = m.Get(c.key, c.height);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, c.want);
  }
  // No lookup above may log, so every case must hit a stored key.
  EXPECT_TRUE(capture.lines().empty());
}

TEST(Mversion, ForkNamesOfTheLists) {
  mversion m({{"mver.consensus.ForkA.maxTxNumber", int64_t{2000}},
              {"mver.exec.token.ForkX.fee", int64_t{2}},
              {"a.ForkA", "two parts"}});
  m.UpdateFork(SomeForks());
  const versionList* list = m.List("mver.consensus.maxTxNumber");
  ASSERT_NE(list, nullptr);
  // This table has no base value, yet the name is still given. GetForkName only builds key names
  // and never checks that they exist.
  EXPECT_EQ(list->GetForkName(99), "mver.consensus.maxTxNumber");
  EXPECT_EQ(list->GetForkName(100), "mver.consensus.ForkA.maxTxNumber");
  const versionList* dapp = m.List("mver.exec.token.fee");
  ASSERT_NE(dapp, nullptr);
  EXPECT_EQ(dapp->GetForkName(150), "mver.exec.token.ForkX.fee");
  // "a.ForkA" has only two parts, so UpdateFork skips it and builds a list neither under "a" nor
  // under the full key.
  EXPECT_EQ(m.List("a"), nullptr);
  EXPECT_EQ(m.List("a.ForkA"), nullptr);
}

TEST(Mversion, MissesLogTheKeyLookedUp) {
  // Only the fork-specific value exists: below the fork the base key is looked up and missing.
  mversion m({{"mver.consensus.ForkA.maxTxNumber", int64_t{2000}}});
  m.UpdateFork(SomeForks());
  TlogCapture capture;
  // Height 50 is below ForkA's 100, so GetForkName falls back to the base key, which has no value
  // here.
  auto below = m.Get("mver.consensus.maxTxNumber", 50);
  EXPECT_EQ(below.error(), ErrNotFound);
  auto missing = m.Get("mver.nothing", 50);
  EXPECT_EQ(missing.error(), ErrNotFound);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"mver config mver.consensus.maxTxNumber not found",
                                      "mver config mver.nothing not found"}));
  for (const auto& l : capture.lines()) EXPECT_EQ(l.level, logging::LvlError);
}

TEST(VersionList, EqualHeightsKeepTheForkThatSortsLater) {
  const std::string warn =
      "mver.k.v same fork height is set: old name is 'ForkB' new name is 'ForkSame'";
  struct Case {
    std::vector<std::string_view> order;
    std::vector<std::string> want_lines;
  };
  // Either order keeps "ForkSame". Only the order where it replaces "ForkB" warns, and an
  // identical name neither warns nor adds a second height.
  const Case kCases[] = {
      {{"ForkB", "ForkSame"}, {warn}},
      {{"ForkSame", "ForkB"}, {}},
      {{"ForkSame", "ForkSame"}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.order[0]) + " then " + std::string(c.order[1]));
    versionList list("mver.k.v", "mver.k", "v");
    TlogCapture capture;
    for (std::string_view fork : c.order) EXPECT_TRUE(list.addItem(200, "mver.k.v", fork).ok());
    list.Sort();
    // The repeated height 200 appears once, because addItem appends a height only the first time
    // it is seen.
    EXPECT_EQ(list.heights(), std::vector<int64_t>{200});
    EXPECT_EQ(list.GetForkName(200), "mver.k.ForkSame.v");
    EXPECT_EQ(capture.messages(), c.want_lines);
    for (const auto& l : capture.lines()) EXPECT_EQ(l.level, logging::LvlWarn);
  }
  versionList list("mver.k.v", "mver.k", "v");
  // The text is checked rather than the error identity. That text is what UpdateFork would pass to
  // its fatal stop.
  EXPECT_EQ(list.addItem(1, "mver.other.v", "ForkA").Text(), "version list key not the same");
}

TEST(Mversion, EqualHeightsFromTheTableWhateverTheOrder) {
  // "ForkB" and "ForkSame" share height 200; in key order ForkB's key is visited first.
  mversion m({{"mver.k.ForkB.v", "b"}, {"mver.k.ForkSame.v", "same"}, {"mver.k.v", "base"}});
  TlogCapture capture;
  m.UpdateFork(SomeForks());
  // Exactly one warning: "ForkSame", visited after "ForkB" in key order, replaces it.
  EXPECT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(*m.Get("mver.k.v", 200), Value("same"));

  // A dapp fork part ("token.ForkX", visited first) sorts after a system one ("ForkZ") at the same
  // height: it stays, silently.
  Forks f;
  f.SetFork("ForkZ", 150);
  f.SetDappFork("token", "ForkX", 150);
  mversion d(
      {{"mver.exec.token.ForkX.fee", int64_t{2}}, {"mver.exec.token.ForkZ.fee", int64_t{3}}});
  TlogCapture quiet;
  d.UpdateFork(f);
  // No warning, since the later name, which sorts lower byte-wise, is the one dropped.
  EXPECT_TRUE(quiet.lines().empty());
  EXPECT_EQ(d.List("mver.exec.token.fee")->GetForkName(150), "mver.exec.token.ForkX.fee");
}

TEST(Mversion, HeightsSortedAscending) {
  Forks f;
  f.SetFork("ForkC", 30);
  f.SetFork("ForkA", 10);
  f.SetFork("ForkB", 20);
  // Key order visits ForkA (10), ForkB (20), ForkC (30); register heights out of key order too.
  f.SetFork("ForkAA", 40);
  mversion m({{"mver.x.ForkAA.v", int64_t{4}},
              {"mver.x.ForkC.v", int64_t{3}},
              {"mver.x.ForkA.v", int64_t{1}},
              {"mver.x.ForkB.v", int64_t{2}}});
  m.UpdateFork(f);
  // Map order visits ForkA, ForkAA, ForkB, ForkC, because '.' sorts before 'A'. The heights
  // therefore arrive as 10, 40, 20, 30, and only Sort puts them in order.
  EXPECT_EQ(m.List("mver.x.v")->heights(), (std::vector<int64_t>{10, 20, 30, 40}));
  // Height 35 lies between ForkC's 30 and ForkAA's 40, so ForkC's value is in force.
  EXPECT_EQ(*m.Get("mver.x.v", 35), Value(int64_t{3}));
  EXPECT_EQ(*m.Get("mver.x.v", 40), Value(int64_t{4}));
}

}  // namespace
}  // namespace types
