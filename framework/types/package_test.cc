/*
 * Checks the package tables and start-up of the core types: the error value list and how errors
 * compare, the event name table, the derived key constants, the start-up order and its empty
 * registries, the clock offset that Now adds, and the logger's line context. The registries and
 * the clock offset are process-wide. The clock test expects the offset to be 0 on entry and sets
 * it back to 0 once it has read the clock.
 */
#include "framework/types/package.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "framework/types/chaincfg/chaincfg.h"
#include "framework/types/errors.h"
#include "framework/types/event_names.h"
#include "framework/types/tlog.h"
#include "framework/types/tlog_test_util.h"

namespace types {
namespace {

// Every error value's text equals its name, except nine whose texts are listed here. The first
// loop checks those nine texts, and the second checks that names are unique, start with "Err", and
// otherwise match their texts.
TEST(ErrorValues, CountsNamesAndTheNineOtherTexts) {
  ASSERT_EQ(kAllErrorValues.size(), 176u);
  EXPECT_EQ(kAllErrorValues.front(), &ErrSequenceNotMatch);
  EXPECT_EQ(kAllErrorValues.back(), &ErrPushNotSubscribed);
  EXPECT_EQ(kAllErrorValues[12], &ErrNotFound);

  struct Case {
    const common::ErrorValue* value;
    std::string_view text;
  };
  const Case kOtherTexts[] = {
      {&ErrBlockHeightNoMatch, "ErrBlockHeightNoEqual"},
      {&ErrInsufficientTokenBal, "ErrInsufficientTokenBalance"},
      {&ErrInsuffSellOrder, "ErrInsufficientSellOrder2buy"},
      {&ErrPubKeyLen, "ErrPublicKeyLen"},
      {&ErrPrivKeyFromBytes, "ErrFromHex"},
      {&ErrPing, "ErrPingSignature"},
      {&ErrVersion, "ErrVersionNoSupport"},
      {&ErrP2PChannel, "ErrIllegalP2PChannel"},
      {&ErrNotSetInTransaction, "can not set kvs not in transaction"},
  };
  std::set<std::string_view> names;
  std::set<const common::ErrorValue*> others;
  for (const Case& c : kOtherTexts) {
    SCOPED_TRACE(c.value->name);
    EXPECT_EQ(c.value->text, c.text);
    others.insert(c.value);
  }
  for (const common::ErrorValue* v : kAllErrorValues) {
    SCOPED_TRACE(v->name);
    EXPECT_TRUE(names.insert(v->name).second) << "duplicate name";
    EXPECT_TRUE(v->name.starts_with("Err"));
    if (!others.count(v)) {
      EXPECT_EQ(v->text, v->name);
    }
  }
  // Nine distinct pointers confirm that the exception table names no value twice.
  EXPECT_EQ(others.size(), 9u);
}

// The error names are pinned exactly as they are spelled. ErrCoinbaseReward uses a lowercase b
// while ErrCoinBaseExecer uses a capital B, and no ErrCoinBaseReward exists, so renaming either
// one would break this test.
TEST(ErrorValues, SpellingsKeptAsMade) {
  auto has = [](std::string_view name) {
    for (const common::ErrorValue* v : kAllErrorValues) {
      if (v->name == name) return true;
    }
    return false;
  };
  for (std::string_view name : {"ErrMinerIsStared", "ErrLocalDBPerfix", "ErrNomalTx",
                                "ErrUnknowDriver", "ErrUnRegistedDriver", "ErrQueryThistIsNotSet",
                                "ErrInValidFileHeader", "ErrCoinbaseReward", "ErrCoinBaseExecer"}) {
    EXPECT_TRUE(has(name)) << name;
  }
  EXPECT_FALSE(has("ErrCoinBaseReward"));
}

// ErrFromHex and ErrPrivKeyFromBytes share the same text yet compare unequal, because equality
// goes by which value an Error was made from. An Error carrying extra detail text still equals its
// value.
TEST(ErrorValues, ComparedByIdentityNotText) {
  const common::Error from_hex = ErrFromHex;
  const common::Error priv_key = ErrPrivKeyFromBytes;
  EXPECT_EQ(from_hex.Text(), priv_key.Text());
  EXPECT_FALSE(from_hex == priv_key);
  EXPECT_TRUE(from_hex == ErrFromHex);
  EXPECT_TRUE(common::Error(ErrNotFound, "detail") == ErrNotFound);
}

// The table has 147 entries and ends at 356. Numbers with no entry, such as 0, 37, 357 and
// EventReExecBlock's 142, give no name. Every entry must round-trip through EventName.
TEST(EventNames, TableShape) {
  const auto table = EventNameTable();
  ASSERT_EQ(table.size(), 147u);
  EXPECT_EQ(table.back().number, 356);
  EXPECT_EQ(table.back().name, "EventNetProtocols");
  EXPECT_FALSE(EventName(EventReExecBlock).has_value());
  EXPECT_EQ(EventReExecBlock, 142);
  EXPECT_FALSE(EventName(0).has_value());
  EXPECT_FALSE(EventName(37).has_value());
  EXPECT_FALSE(EventName(357).has_value());
  std::set<std::string_view> names;
  for (const EventNameEntry& e : table) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_EQ(EventName(e.number), e.name);
  }
  // The list is written by hand: each number once, ascending, each name an event constant's.
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_TRUE(table[i].name.starts_with("Event"));
    if (i > 0) {
      EXPECT_LT(table[i - 1].number, table[i].number);
    }
  }
}

TEST(EventNames, NumbersOfSomeEvents) {
  struct Case {
    int number;
    int constant;
    std::string_view name;
  };
  // 141 and 143 are both named, while 142 between them is not.
  const Case kCases[] = {
      {1, EventTx, "EventTx"},
      {38, EventWalletAccountList, "EventWalletAccountList"},
      {141, EventReplyProperFee, "EventReplyProperFee"},
      {143, EventTxListByHash, "EventTxListByHash"},
      {212, EventBlockChainQuery, "EventBlockChainQuery"},
      {300, EventGetLastBlockMainSequence, "EventGetLastBlockMainSequence"},
      {318, EventAddChunkRecord, "EventAddChunkRecord"},
      {350, EventSubTopic, "EventSubTopic"},
      {355, EventReceiveSubData, "EventReceiveSubData"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.constant, c.number);
    EXPECT_EQ(EventName(c.number), c.name);
  }
}

// ReduceLocaldbHeight is the 18-byte flag plus ":H", 20 bytes in all, and its data pointer differs
// from the flag's because it is built in an array of its own. TxHeightFlag is 1 << 62.
TEST(PackageValues, ReduceLocaldbHeightIsANewByteString) {
  EXPECT_EQ(FlagReduceLocaldb, "FLAG:ReduceLocaldb");
  EXPECT_EQ(FlagReduceLocaldb.size(), 18u);
  EXPECT_EQ(ReduceLocaldbHeight, "FLAG:ReduceLocaldb:H");
  EXPECT_EQ(ReduceLocaldbHeight.size(), 20u);
  EXPECT_NE(static_cast<const void*>(ReduceLocaldbHeight.data()),
            static_cast<const void*>(FlagReduceLocaldb.data()));
  EXPECT_EQ(TxHeightFlag, 4611686018427387904);
  EXPECT_EQ(MaxHeight, 10000000000000000);
}

// Runs the first start-up steps in the order package.h gives. Nothing in this test registers
// anything, so every registry should be empty afterwards.
TEST(PackageValues, StartUpLeavesRegistriesEmpty) {
  chaincfg::Init();
  InitTables();
  EXPECT_TRUE(chaincfg::ConfigMap().empty());
  EXPECT_TRUE(CliSysParam().empty());
  EXPECT_TRUE(RegModuleInit().empty());
  EXPECT_TRUE(RegExecInit().empty());
  EXPECT_TRUE(ExecutorMap().empty());
  ASSERT_NE(Tlog(), nullptr);
  SeedRandom();
}

// With no offset, Now falls between two wall-clock reads. An offset of 3600 × 10^9 ns moves Now
// one hour ahead; the ten seconds allow for the time between the two reads.
TEST(Clock, NowAddsTheOffset) {
  ASSERT_EQ(DeltaTimeNanos(), 0);
  auto before = std::chrono::system_clock::now();
  auto now = Now();
  auto after = std::chrono::system_clock::now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);

  SetDeltaTimeNanos(int64_t{3600} * 1000000000);
  before = std::chrono::system_clock::now();
  now = Now();
  SetDeltaTimeNanos(0);
  EXPECT_GE(now - before, std::chrono::hours(1));
  EXPECT_LT(now - before, std::chrono::hours(1) + std::chrono::seconds(10));
}

// The capture collects logged lines. Each line's context starts with the pair module, types,
// followed by the caller's own pairs. TlogWarn adds no pairs of its own and logs at warn level.
TEST(Tlog, LinesCarryTheModulePairFirst) {
  testing::TlogCapture capture;
  Tlog()->Error("boom", "k", "v");
  TlogWarn("careful");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, logging::LvlError);
  EXPECT_EQ(lines[0].msg, "boom");
  EXPECT_EQ(lines[0].ctx, (std::vector<std::string>{"module", "types", "k", "v"}));
  EXPECT_EQ(lines[1].level, logging::LvlWarn);
  EXPECT_EQ(lines[1].ctx, (std::vector<std::string>{"module", "types"}));
}

}  // namespace
}  // namespace types
