#include "monitor/agent/send_msg.h"

#include <gtest/gtest.h>

namespace monitor::agent {
namespace {

TEST(TwoDecimalsTest, RoundsTheStoredValue) {
  struct Case {
    double in;
    double want;
  };
  constexpr Case kCases[] = {
      {2.675, 2.67},  // stored just below 2.675
      {0.125, 0.12},  // exact tie: to the even digit
      {0.375, 0.38},  // exact tie: to the even digit
      {2.857142857142857, 2.86},
      {1.75, 1.75},
      {3, 3},
      {0, 0},
      {-1.005, -1},  // stored just above -1.005
      {1e300, 1e300},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TwoDecimals(c.in), c.want);
  }
}

TEST(CalcTpsTest, Sequences) {
  constexpr int64_t kStart = 1700000000;
  struct Step {
    int64_t block_time;
    int64_t height;
    int64_t txs;
    double want_avg;
    double want_tps;
  };
  struct Case {
    const char* name;
    int64_t last_height;  // state before the first step
    std::vector<Step> steps;
    int64_t last_time = kStart;
  };
  constexpr int64_t kMin = INT64_MIN;
  constexpr int64_t kMax = INT64_MAX;
  const Case cases[] = {
      {"12 blocks in 36 s", 100, {{kStart + 36, 112, 30, 3, 10}}},
      {"7 blocks in 20 s, divisor not rounded", 100, {{kStart + 20, 107, 5, 2.86, 1.75}}},
      // The first report: the block is older than the agent, so dt is 0 and dh the height.
      {"first report, old block", 0, {{kStart - 500, 42, 9, 0, 9}}},
      {"same block twice", 0, {{kStart + 30, 10, 4, 3, 1.33}, {kStart + 30, 10, 4, 0, 4}}},
      {"height went down, time went back", 50, {{kStart - 10, 40, 6, 0, 6}}},
      {"height went down, time went on", 50, {{kStart + 15, 40, 6, 15, 0.4}}},
      {"tie at 0.125", 0, {{kStart + 1, 8, 1, 0.12, 8}}},
      {"chain",
       0,
       {{kStart + 10, 5, 2, 2, 1}, {kStart + 20, 6, 3, 10, 0.3}, {kStart + 23, 9, 3, 1, 3}}},
      // Differences wrap around in 64 bits: -2^63 - 1 is 2^63 - 1, 2^63 - 1 - (-2^63) is -1.
      {"time -2^63 after 1", 10, {{kMin, 11, 4, 0x1p63, 0}}, 1},
      {"time 2^63-1 after -2^63", 10, {{kMax, 11, 4, 0, 4}}, kMin},
      {"time -2^63 after 2^63-1", 10, {{kMin, 11, 4, 1, 4}}, kMax},
      {"height -2^63 after 1", 1, {{kStart + 30, kMin, 3, 0, 0x1p63 / 10}}},
      {"height 2^63-1 after -2^63", kMin, {{kStart + 30, kMax, 3, 30, 0.1}}},
      {"height -2^63 after 2^63-1", kMax, {{kStart + 30, kMin, 3, 30, 0.1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitThroughput(c.last_time);
    throughput.lastBlockHeight = c.last_height;
    for (const Step& s : c.steps) {
      ::monitor::types::Corvane rec;
      throughput.currentBlockTime = s.block_time;
      rec.BlockHeight = s.height;
      rec.BlockTxNum = s.txs;
      calcTps(&rec);
      EXPECT_EQ(rec.BlockOutAvlTime, s.want_avg);
      EXPECT_EQ(rec.BlockTps, s.want_tps);
      EXPECT_EQ(throughput.lastBlockHeight, s.height);
      EXPECT_EQ(throughput.lastBlockTime, s.block_time);
    }
  }
}

TEST(CalcTpsTest, ExtremeValuesDoNotOverflow) {
  InitThroughput(0);
  throughput.lastBlockHeight = INT64_MIN + 1;
  throughput.currentBlockTime = INT64_MAX;
  ::monitor::types::Corvane rec;
  rec.BlockHeight = INT64_MAX;
  rec.BlockTxNum = INT64_MAX;
  calcTps(&rec);  // dh does not fit: counted as 1
  EXPECT_EQ(rec.BlockOutAvlTime, static_cast<double>(INT64_MAX));
}

}  // namespace
}  // namespace monitor::agent
