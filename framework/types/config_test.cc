/*
 * Exercises CorvaneConfig and ConfQuery through their public calls: typed plain and versioned
 * lookups, the title rules, write protection of "config." keys, fee settings, fork queries and
 * forced dapp fork heights. Error lines are caught with TlogCapture, so tests can check both the
 * text and the number of lines each miss writes. Fatal paths run as gtest death tests; each must
 * exit with code 2 and print exactly the expected text. A last test drives reads, writes and fork
 * checks from eight threads on one object, counting both wrong answers and log lines.
 */
#include "framework/types/config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/types/errors.h"
#include "framework/types/package.h"
#include "framework/types/tlog_test_util.h"

namespace types {
namespace {

using ::types::testing::Literal;
using ::types::testing::TlogCapture;

// Builds an object with coin symbol "cvn", the default empty fork registry and no versioned table.
// Any versioned lookup through it is therefore fatal.
std::unique_ptr<CorvaneConfig> MakeConfig(std::string title,
                                          std::map<std::string, Value, std::less<>> plain = {},
                                          std::shared_ptr<const Config> mcfg = nullptr) {
  CorvaneConfigParts parts;
  parts.title = std::move(title);
  parts.coinSymbol = "cvn";
  parts.chainConfig = std::move(plain);
  parts.mcfg = std::move(mcfg);
  return std::make_unique<CorvaneConfig>(std::move(parts));
}

void ExpectFatal(void (*run)(), std::string_view text) {
  // The pattern is anchored at both ends, so stderr must be exactly the text followed by one
  // newline.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(2), "^" + Literal(text) + "\n$");
}

TEST(CorvaneConfig, TypedLookups) {
  auto cfg = MakeConfig("corvane", {{"hex", "0x1f"},
                                    {"HEX", "0XFF"},
                                    {"dec", "31"},
                                    {"minus1", "0xffffffffffffffff"},
                                    {"prefix", "0x"},
                                    {"int", int64_t{31}},
                                    {"int32", int32_t{31}},
                                    {"double", 31.0},
                                    {"on", true},
                                    {"off", false},
                                    {"list", ValueList{"a", int64_t{1}, "b"}}});
  TlogCapture capture;
  struct IntCase {
    std::string_view key;
    int64_t want;
  };
  // GInt reads only an int64 or text with a lowercase "0x" prefix. Uppercase "0X", decimal text, a
  // bare "0x", int32, double and bool all give 0. "0xffffffffffffffff" wraps to -1.
  for (const IntCase& c : std::initializer_list<IntCase>{{"hex", 31},
                                                         {"HEX", 0},
                                                         {"dec", 0},
                                                         {"minus1", -1},
                                                         {"prefix", 0},
                                                         {"int", 31},
                                                         {"int32", 0},
                                                         {"double", 0},
                                                         {"on", 0}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(cfg->GInt(c.key), c.want);
  }
  EXPECT_EQ(cfg->GStr("hex"), "0x1f");
  // A text lookup of an int64 gives the empty text, not its digits.
  EXPECT_EQ(cfg->GStr("int"), "");
  EXPECT_TRUE(cfg->IsEnable("on"));
  EXPECT_FALSE(cfg->IsEnable("off"));
  // Items in a list that are not text are dropped: {"a", 1, "b"} reads as {"a", "b"}.
  EXPECT_EQ(cfg->GStrList("list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(cfg->GStrList("hex").empty());
  EXPECT_TRUE(cfg->HasConf("hex"));
  EXPECT_EQ(*cfg->G("int"), Value(int64_t{31}));
  // Every key looked up here is present, so no error line is written.
  EXPECT_TRUE(capture.lines().empty());
}

TEST(CorvaneConfig, MissesGiveEmptyValuesAfterOneLineEach) {
  auto cfg = MakeConfig("corvane");
  TlogCapture capture;
  EXPECT_EQ(cfg->G("a").error(), ErrNotFound);
  EXPECT_EQ(cfg->GStr("b"), "");
  EXPECT_EQ(cfg->GInt("c"), 0);
  EXPECT_FALSE(cfg->IsEnable("d"));
  EXPECT_TRUE(cfg->GStrList("e").empty());
  // IsTestNet reads the "TestNet" switch, so the miss it logs names that key.
  EXPECT_FALSE(cfg->IsTestNet());
  // HasConf adds no line, which is why seven calls produce six messages.
  EXPECT_FALSE(cfg->HasConf("f"));
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                    "chain config a not found", "chain config b not found",
                                    "chain config c not found", "chain config d not found",
                                    "chain config e not found", "chain config TestNet not found"}));
  for (const auto& l : capture.lines()) {
    EXPECT_EQ(l.level, logging::LvlError);
    EXPECT_EQ(l.ctx, (std::vector<std::string>{"module", "types"}));
  }
}

TEST(CorvaneConfigDeathTest, SwitchHoldingAnotherKindIsFatal) {
  ExpectFatal(
      [] {
        // The text "true" is not a boolean, so the switch is fatal rather than false.
        MakeConfig("corvane", {{"TestNet", "true"}})->IsTestNet();
      },
      "chain config TestNet is not a boolean");
  ExpectFatal(
      [] {
        MakeConfig("corvane", {{"quickIndex", int64_t{1}}})->IsEnable("quickIndex");
      },
      "chain config quickIndex is not a boolean");
}

TEST(CorvaneConfig, TitleRules) {
  struct Case {
    std::string_view title;
    bool local, para, test_para;
  };
  // A parallel title needs the "user.p." start and exactly three points in total. "user.p.alpha"
  // has two points; "user.p.a.b." and "user.p.test.x." have four; "user.p.." still counts. "Local"
  // fails because the comparison is case-sensitive.
  const Case kCases[] = {
      {"local", true, false, false},
      {"corvane", false, false, false},
      {"user.p.alpha.", false, true, false},
      {"user.p.a.b", false, true, false},  // three points in all: counts as parallel
      {"user.p.alpha", false, false, false},
      {"user.p.a.b.", false, false, false},
      {"user.p.mytest.", false, true, true},
      {"user.p.test.x.", false, false, false},
      {"user.p.test.", false, true, true},
      {"user.p..", false, true, false},
      {"x.user.p.", false, false, false},
      {"Local", false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    auto cfg = MakeConfig(std::string(c.title));
    EXPECT_EQ(cfg->IsLocal(), c.local);
    EXPECT_EQ(cfg->IsPara(), c.para);
    EXPECT_EQ(isTestPara(c.title), c.test_para);
    EXPECT_EQ(cfg->GetParaName(), c.para ? std::string(c.title) : "");
    EXPECT_EQ(cfg->GetTitle(), c.title);
  }
  auto cfg = MakeConfig("corvane");
  EXPECT_EQ(cfg->GetCoinSymbol(), "cvn");
  // Changing the title changes the IsPara answer at once.
  cfg->SetTitleOnlyForTest("user.p.beta.");
  EXPECT_TRUE(cfg->IsPara());
}

TEST(CorvaneConfig, ConfigKeysWritableOnlyOnLocalAndTestParallelChains) {
  // On both titles, the write of a "config." key is logged once and still stored.
  for (std::string_view title : {"local", "user.p.mytest."}) {
    SCOPED_TRACE(title);
    auto cfg = MakeConfig(std::string(title));
    TlogCapture capture;
    cfg->S("config.x", int64_t{5});
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"modify config.x is only for test"});
    EXPECT_EQ(cfg->GInt("config.x"), 5);
  }
  auto cfg = MakeConfig("corvane");
  TlogCapture capture;
  cfg->S("plain", "v");
  cfg->S("plain", "w");
  cfg->S("configx", "y");  // not under "config."
  // On the main chain, plain keys, overwrites and "configx" (with no point after "config") write
  // no line.
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(cfg->GStr("plain"), "w");
}

TEST(CorvaneConfigDeathTest, ConfigKeysReadOnlyElsewhere) {
  // A parallel chain whose title does not end in "test." is treated like the main chain.
  ExpectFatal([] { MakeConfig("user.p.alpha.")->S("config.x", int64_t{1}); },
              "prefix config. is readonly");
  ExpectFatal([] { MakeConfig("corvane")->S("config.x", int64_t{1}); },
              "prefix config. is readonly");
}

TEST(CorvaneConfig, FeeSettings) {
  auto cfg = MakeConfig("corvane");
  // 100000 x 100 = 10000000 and 100000 x 10000 = 1000000000; MinBalanceTransfer is min x 10 =
  // 1000000.
  cfg->SetMinFee(100000);
  EXPECT_EQ(cfg->GetMinTxFeeRate(), 100000);
  EXPECT_EQ(cfg->GetMaxTxFeeRate(), 10000000);
  EXPECT_EQ(cfg->GetMaxTxFee(), 1000000000);
  EXPECT_EQ(cfg->GInt("MinBalanceTransfer"), 1000000);

  // Equal bounds are allowed; MinBalanceTransfer becomes 7 x 10 = 70.
  cfg->SetTxFeeConfig(7, 7, 7);
  EXPECT_EQ(cfg->GetMinTxFeeRate(), 7);
  EXPECT_EQ(cfg->GetMaxTxFeeRate(), 7);
  EXPECT_EQ(cfg->GetMaxTxFee(), 7);
  EXPECT_EQ(cfg->GInt("MinBalanceTransfer"), 70);

  // Zero passes the fee >= 0 check and gives all-zero bounds.
  cfg->SetMinFee(0);
  EXPECT_EQ(cfg->GetMaxTxFee(), 0);
  // The largest fee whose x 10000 still fits.
  cfg->SetMinFee(INT64_MAX / 10000);
  // INT64_MAX / 10000 is 922337203685477; times 10000 that is 9223372036854770000, inside the
  // signed range.
  EXPECT_EQ(cfg->GetMaxTxFee(), INT64_MAX / 10000 * 10000);
}

TEST(CorvaneConfigDeathTest, FeeSettingsOutsideTheRulesAreFatal) {
  constexpr std::string_view kRule =
      "SetTxFee, tx fee must meet, minTxFeeRate <= maxTxFeeRate <= maxTxFee";
  // Here the min is above the max rate; the next case has the max rate above the max fee.
  ExpectFatal([] { MakeConfig("corvane")->SetTxFeeConfig(5, 4, 10); }, kRule);
  ExpectFatal([] { MakeConfig("corvane")->SetTxFeeConfig(1, 5, 4); }, kRule);
  ExpectFatal([] { MakeConfig("corvane")->SetTxFeeConfig(-1, 0, 0); },
              "minTxFeeRate less than zero");
  ExpectFatal([] { MakeConfig("corvane")->SetMinFee(-1); }, "minTxFeeRate less than zero");
  // One past the limit overflows fee x 10000, and the overflow is reported with the ordering text
  // rather than a text of its own.
  ExpectFatal([] { MakeConfig("corvane")->SetMinFee(INT64_MAX / 10000 + 1); }, kRule);
  ExpectFatal([] { MakeConfig("corvane")->SetMinFee(INT64_MAX); }, kRule);
  // min x 10 for the transfer minimum would wrap.
  ExpectFatal(
      [] { MakeConfig("corvane")->SetTxFeeConfig(INT64_MAX / 10 + 1, INT64_MAX, INT64_MAX); },
      kRule);
}

TEST(CorvaneConfig, VersionedLookupsAndChainParams) {
  CorvaneConfigParts parts;
  parts.title = "corvane";
  // With ForkChainParamV1 at height 100, the values under "mver.consensus.ForkChainParamV1." take
  // over from that height.
  parts.forks->SetFork("ForkChainParamV1", 100);
  CorvaneConfig cfg(std::move(parts));
  cfg.SetVersionedValues({{"mver.consensus.maxTxNumber", int64_t{1000}},
                          {"mver.consensus.ForkChainParamV1.maxTxNumber", int64_t{2000}},
                          {"mver.consensus.powLimitBits", int64_t{(int64_t{1} << 32) + 5}},
                          {"mver.consensus.ForkChainParamV1.powLimitBits", "0x1f00ffff"},
                          {"mver.consensus.fundKeyAddr", "base-addr"},
                          {"mver.consensus.ForkChainParamV1.fundKeyAddr", "new-addr"},
                          {"mver.consensus.list", ValueList{"a", true, "b"}},
                          {"mver.consensus.on", true}});
  // Below the fork height, the base values apply.
  EXPECT_EQ(cfg.GetP(0).MaxTxNumber, 1000);
  // (1 << 32) + 5 is cut to its low 32 bits.
  EXPECT_EQ(cfg.GetP(0).PowLimitBits, 5u);
  EXPECT_EQ(cfg.GetP(100).MaxTxNumber, 2000);
  // The integer lookup reads the text "0x1f00ffff" as hex.
  EXPECT_EQ(cfg.GetP(100).PowLimitBits, 0x1f00ffffu);
  // GetFundAddr always reads height 0, so it keeps the base address while a lookup at height 100
  // gives the fork's address.
  EXPECT_EQ(cfg.GetFundAddr(), "base-addr");
  EXPECT_EQ(cfg.MGStr("mver.consensus.fundKeyAddr", 100), "new-addr");
  EXPECT_TRUE(cfg.MIsEnable("mver.consensus.on", 5));
  EXPECT_EQ(cfg.MGStrList("mver.consensus.list", 5), (std::vector<std::string>{"a", "b"}));

  const ConfQuery q(&cfg, "mver.consensus");
  // Heights 99 and 100 sit on either side of the fork height.
  EXPECT_EQ(q.MGInt("maxTxNumber", 99), 1000);
  EXPECT_EQ(q.MGInt("maxTxNumber", 100), 2000);
  EXPECT_EQ(q.MGStr("fundKeyAddr", 0), "base-addr");
  EXPECT_EQ(*q.MG("fundKeyAddr", 0), Value("base-addr"));
  EXPECT_TRUE(q.MIsEnable("on", 0));
  EXPECT_EQ(q.MGStrList("list", 0), (std::vector<std::string>{"a", "b"}));

  TlogCapture capture;
  EXPECT_EQ(cfg.MGInt("mver.missing", 1), 0);
  EXPECT_FALSE(cfg.MIsEnable("mver.missing", 1));
  // Versioned misses write "mver config ..." lines, not the "chain config ..." text of plain
  // misses.
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{"mver config mver.missing not found",
                                                          "mver config mver.missing not found"}));
}

TEST(CorvaneConfigDeathTest, VersionedLookupWithoutTableIsFatal) {
  // MakeConfig never sets a versioned table, so both calls stop at "mver is nil".
  ExpectFatal([] { (void)MakeConfig("corvane")->MG("mver.x", 0); }, "mver is nil");
  ExpectFatal([] { (void)MakeConfig("corvane")->GetFundAddr(); }, "mver is nil");
}

TEST(ConfQuery, PlainLookupsUnderThePrefix) {
  auto cfg = MakeConfig("corvane", {{"config.consensus.name", "ticket"},
                                    {"config.consensus.n", "0x10"},
                                    {"config.consensus.on", true},
                                    {"config.consensus.list", ValueList{"x", int64_t{2}, "y"}}});
  const ConfQuery q(cfg.get(), "config.consensus");
  EXPECT_EQ(q.GStr("name"), "ticket");
  EXPECT_EQ(*q.G("name"), Value("ticket"));
  // The text "0x10" reads as 16.
  EXPECT_EQ(q.GInt("n"), 16);
  EXPECT_TRUE(q.IsEnable("on"));
  EXPECT_EQ(q.GStrList("list"), (std::vector<std::string>{"x", "y"}));
  TlogCapture capture;
  EXPECT_EQ(q.GStr("absent"), "");
  // The miss line names the joined key, prefix included.
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"chain config config.consensus.absent not found"});
}

TEST(ConfQueryDeathTest, PrefixMustBeConfigOrMver) {
  // The prefix is checked before cfg_ is used, so nullptr is enough. "config" fails because the
  // point after it is required.
  ExpectFatal([] { ConfQuery(nullptr, "consensus"); },
              "ConfQuery must init buy prefix config. or mver.");
  ExpectFatal([] { ConfQuery(nullptr, ""); }, "ConfQuery must init buy prefix config. or mver.");
  ExpectFatal([] { ConfQuery(nullptr, "config"); },
              "ConfQuery must init buy prefix config. or mver.");
}

TEST(CorvaneConfig, ForkOperations) {
  CorvaneConfigParts parts;
  parts.title = "corvane";
  parts.forks->SetFork("ForkA", 100);
  CorvaneConfig cfg(std::move(parts));
  // SetDappFork and RegisterDappFork both store dapp forks; on a main-chain title the given
  // heights are kept.
  cfg.SetDappFork("token", "ForkX", 50);
  cfg.RegisterDappFork("token", "ForkBlockHash", 70);
  EXPECT_EQ(cfg.GetDappFork("token", "ForkX"), 50);
  EXPECT_EQ(cfg.GetDappFork("token", "ForkBlockHash"), 70);
  EXPECT_TRUE(cfg.IsDappFork(50, "token", "ForkX"));
  EXPECT_FALSE(cfg.IsDappFork(49, "token", "ForkX"));
  EXPECT_TRUE(cfg.HasFork("ForkA"));
  EXPECT_EQ(cfg.GetFork("ForkA"), 100);
  EXPECT_TRUE(cfg.IsFork(100, "ForkA"));
  EXPECT_FALSE(cfg.IsFork(99, "ForkA"));
  EXPECT_TRUE(cfg.IsEnableFork(100, "ForkA", true));
  EXPECT_FALSE(cfg.IsEnableFork(100, "ForkA", false));
  auto all = cfg.GetForks();
  ASSERT_TRUE(all.ok());
  // The count is ForkA plus the two token forks.
  EXPECT_EQ(all->size(), 3u);

  cfg.EnableCheckFork(true);
  // The argument is ignored, so the check stays off.
  EXPECT_FALSE(cfg.CheckForkEnabled());

  CorvaneConfigParts none;
  none.title = "corvane";
  none.forks = nullptr;
  CorvaneConfig without(std::move(none));
  EXPECT_EQ(without.GetForks().error(), ErrNotFound);
  TlogCapture capture;
  EXPECT_FALSE(without.IsFork(0, "ForkA"));
  // Fork queries then go to an empty registry, which logs one line for the unknown name.
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"get fork key not exisit -> ForkA"});
}

TEST(CorvaneConfig, ForcedDappForks) {
  auto with_system = std::make_shared<Config>();
  with_system->Fork.emplace();
  with_system->Fork->System.emplace();  // present, even if empty
  auto fork_without_system = std::make_shared<Config>();
  fork_without_system->Fork.emplace();
  auto para_fork = std::make_shared<Config>();
  para_fork->EnableParaFork = true;
  struct Case {
    const char* name;
    std::string title;
    std::shared_ptr<const Config> mcfg;
    bool forced;
  };
  // A local chain is forced even with a system section. A parallel chain is forced unless its
  // module record has Fork->System present, even empty, or has EnableParaFork set. A Fork section
  // without System is not enough.
  const Case kCases[] = {
      {"local", "local", nullptr, true},
      {"local with system forks", "local", with_system, true},
      {"main chain", "corvane", nullptr, false},
      {"parallel chain without module config", "user.p.alpha.", nullptr, true},
      {"parallel chain, no fork section", "user.p.alpha.", std::make_shared<Config>(), true},
      {"parallel chain, fork section without system table", "user.p.alpha.", fork_without_system,
       true},
      {"parallel chain, empty system table", "user.p.alpha.", with_system, false},
      {"parallel chain with EnableParaFork", "user.p.alpha.", para_fork, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cfg = MakeConfig(c.title, {}, c.mcfg);
    cfg->SetDappFork("token", "ForkX", 500);
    cfg->SetDappFork("token", "ForkBlockHash", 500);
    EXPECT_EQ(cfg->GetDappFork("token", "ForkX"), c.forced ? 0 : 500);
    // Forced heights are 0 for ForkX and 1 for ForkBlockHash, whatever height was asked for.
    EXPECT_EQ(cfg->GetDappFork("token", "ForkBlockHash"), c.forced ? 1 : 500);
  }
}

// Run under ThreadSanitizer: lookups, versioned lookups, fork checks and writes of plain values
// from many threads on one object.
TEST(CorvaneConfig, ConcurrentLookupsAndForkChecks) {
  CorvaneConfigParts parts;
  parts.title = "corvane";
  parts.chainConfig = {{"MinTxFeeRate", int64_t{100000}}, {"TestNet", true}};
  // Loads the test-net fork heights. The checks below expect ForkBlockHash to start at 209186 and
  // ForkChainParamV1 to be active by height 110000.
  parts.forks->SetTestNetFork();
  CorvaneConfig cfg(std::move(parts));
  cfg.SetVersionedValues({{"mver.consensus.maxTxNumber", int64_t{1000}},
                          {"mver.consensus.ForkChainParamV1.maxTxNumber", int64_t{2000}},
                          {"mver.consensus.powLimitBits", int64_t{7}}});
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> wrong{0};
  TlogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (cfg.GetMinTxFeeRate() != 100000) ++wrong;
        if (!cfg.IsTestNet()) ++wrong;
        if (cfg.IsFork(209185, "ForkBlockHash") || !cfg.IsFork(209186, "ForkBlockHash")) ++wrong;
        if (cfg.GetP(110000).MaxTxNumber != 2000) ++wrong;
        if (cfg.IsPara()) ++wrong;
        // Every hundredth round asks for an unregistered fork, which logs one line. All other keys
        // are present, so these are the only lines.
        if (i % 100 == 0 && cfg.IsFork(5, "ForkUnregistered")) ++wrong;
        // Each thread writes its own key, so reading it back must give this round's value.
        cfg.S("thread" + std::to_string(t), int64_t{i});
        if (cfg.GInt("thread" + std::to_string(t)) != i) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // 8 threads x 2000 rounds / 100 = 160 lines.
  EXPECT_EQ(capture.lines().size(), static_cast<size_t>(kThreads * kRounds / 100));
}

}  // namespace
}  // namespace types
