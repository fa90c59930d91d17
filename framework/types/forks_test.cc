/*
 * Checks the fork registry: activation exactly at the registered height, the MaxHeight reading and
 * error line of an unregistered key, the test-net table, replacement and SetAllFork, and the fatal
 * exits of set-up faults. TlogCapture collects the log output, so each test can count the error
 * lines it causes.
 */
#include "framework/types/forks.h"

#include <gtest/gtest.h>

#include "framework/types/package.h"
#include "framework/types/tlog_test_util.h"

namespace types {
namespace {

using ::types::testing::Literal;
using ::types::testing::TlogCapture;

TEST(Forks, IsForkAtBelowAndAboveTheHeight) {
  Forks f;
  f.SetFork("ForkA", 100);
  f.SetFork("ForkZero", 0);
  f.SetDappFork("token", "ForkX", 50);
  struct Case {
    int64_t height;
    std::string_view key;
    bool want;
  };
  // Boundary cases around each height, plus -1 (always true), -2 against a height of 0 (false) and
  // MaxHeight - 1 against 100 (true).
  const Case kCases[] = {
      {99, "ForkA", false},       {100, "ForkA", true},      {101, "ForkA", true},
      {-1, "ForkA", true},        {0, "ForkZero", true},     {-2, "ForkZero", false},
      {49, "token.ForkX", false}, {50, "token.ForkX", true}, {MaxHeight - 1, "ForkA", true},
  };
  TlogCapture capture;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.height));
    EXPECT_EQ(f.IsFork(c.height, c.key), c.want);
  }
  EXPECT_TRUE(f.IsDappFork(50, "token", "ForkX"));
  EXPECT_FALSE(f.IsDappFork(49, "token", "ForkX"));
  EXPECT_EQ(f.GetDappFork("token", "ForkX"), 50);
  // Every key read here is registered, so no line may be written.
  EXPECT_TRUE(capture.lines().empty());
}

TEST(Forks, UnregisteredKeyReadsAsMaxHeightWithOneLine) {
  Forks f;
  TlogCapture capture;
  EXPECT_EQ(f.GetFork("ForkNone"), MaxHeight);
  EXPECT_FALSE(f.HasFork("ForkNone"));
  EXPECT_FALSE(f.IsFork(0, "ForkNone"));
  EXPECT_FALSE(f.IsFork(MaxHeight - 1, "ForkNone"));
  EXPECT_TRUE(f.IsFork(-1, "ForkNone"));
  EXPECT_FALSE(f.IsDappFork(5, "token", "ForkNone"));
  const auto lines = capture.lines();
  // Five lines come from GetFork, the three IsFork calls and IsDappFork; HasFork writes none, and
  // lines[3] comes from the -1 call, whose answer is still true.
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& l : lines) EXPECT_EQ(l.level, logging::LvlError);
  EXPECT_EQ(lines[0].msg, "get fork key not exisit -> ForkNone");
  EXPECT_EQ(lines[3].msg, "get fork key not exisit -> ForkNone");
  EXPECT_EQ(lines[4].msg, "get fork key not exisit -> token.ForkNone");
}

TEST(Forks, TestNetHeights) {
  Forks f;
  f.SetTestNetFork();
  EXPECT_EQ(f.GetAll().size(), 23u);
  // The capture starts after SetTestNetFork, so only the reads below are checked for silence.
  TlogCapture capture;
  EXPECT_FALSE(f.IsFork(209185, "ForkBlockHash"));
  EXPECT_TRUE(f.IsFork(209186, "ForkBlockHash"));
  EXPECT_EQ(f.GetFork("ForkChainParamV1"), 110000);
  EXPECT_EQ(f.GetFork("ForkCheckTxDup"), 75260);
  EXPECT_EQ(f.GetFork("ForkTxHeight"), 806578);
  EXPECT_EQ(f.GetFork("ForkBlockCheck"), 1560000);
  EXPECT_EQ(f.GetFork("ForkTxGroupPara"), 1687250);
  EXPECT_EQ(f.GetFork("ForkExecKey"), 408400);
  EXPECT_EQ(f.GetFork("ForkEnableParaRegExec"), 0);
  EXPECT_EQ(f.GetFork("ForkRootHash"), 4500000);
  EXPECT_TRUE(capture.lines().empty());
}

TEST(Forks, ReplaceAndSetAll) {
  Forks f;
  f.SetFork("ForkA", 10);
  // A dapp name may hold a point, since only the fork name is checked; the key becomes "a.b.F".
  f.SetDappFork("a.b", "F", 20);
  EXPECT_TRUE(f.HasFork("a.b.F"));
  f.ReplaceFork("ForkA", 11);
  f.ReplaceDappFork("a.b", "F", 21);
  EXPECT_EQ(f.GetFork("ForkA"), 11);
  EXPECT_EQ(f.GetFork("a.b.F"), 21);
  f.SetAllFork(7);
  EXPECT_EQ(f.GetAll(), (Forks::Map{{"ForkA", 7}, {"a.b.F", 7}}));
}

TEST(ForksDeathTest, SetUpFaultsAreFatal) {
  struct Case {
    const char* name;
    void (*run)();
    const char* text;
  };
  // Each case builds a fresh Forks inside its own callable, so EXPECT_EXIT can run it in a child
  // process.
  const Case kCases[] = {
      {"fork name with a point", [] { Forks().SetFork("a.b", 1); }, "name must not have dot"},
      {"dapp fork name with a point", [] { Forks().SetDappFork("token", "F.x", 1); },
       "name must not have dot"},
      {"replace unregistered", [] { Forks().ReplaceFork("ForkA", 1); },
       "replace a not exist key  ForkA"},
      {"replace unregistered dapp", [] { Forks().ReplaceDappFork("token", "ForkA", 1); },
       "replace a not exist key  token.ForkA"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fatal must exit with code 2, and the child's standard error must be exactly the message
    // followed by one newline.
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(2), "^" + Literal(c.text) + "\n$");
  }
}

}  // namespace
}  // namespace types
