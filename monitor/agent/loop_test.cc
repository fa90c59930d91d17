/*
 * Checks two timing helpers of the report loop: ReportPeriod must accept the test-period variable
 * only as plain nonzero decimal digits the clock can hold, and otherwise give kReportPeriod, and
 * DeadlineAfter must saturate at the clock's last time point.
 */
#include "monitor/agent/loop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

namespace monitor::agent {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(ReportPeriodTest, TakesDigitsOnlyWithinTheClock) {
  struct Case {
    const char* text;  // nullptr: unset
    milliseconds want;
  };
  // As nanoseconds, 9223372036854 ms is 9223372036854000000, under the int64 limit
  // 9223372036854775807, while 9223372036855 ms would be 9223372036855000000, over it. Leading
  // zeros count for nothing.
  const Case kCases[] = {
      {nullptr, kReportPeriod},
      {"", kReportPeriod},
      {"500", milliseconds(500)},
      {"0500", milliseconds(500)},
      {"1", milliseconds(1)},
      {"0", kReportPeriod},
      {"-500", kReportPeriod},
      {"+500", kReportPeriod},
      {" 500", kReportPeriod},
      {"500 ", kReportPeriod},
      {"5e2", kReportPeriod},
      {"0x10", kReportPeriod},
      {"abc", kReportPeriod},
      // The most milliseconds the clock holds, and one more, whose nanoseconds would wrap.
      {"9223372036854", milliseconds(9223372036854)},
      {"9223372036855", kReportPeriod},
      {"000000000000000000000009223372036854", milliseconds(9223372036854)},
      {"99999999999999999999999999999999999999", kReportPeriod},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
    // A null text stands for the variable being absent, not set empty.
    if (c.text == nullptr) {
      ::unsetenv(kTestPeriodEnv);
    } else {
      ::setenv(kTestPeriodEnv, c.text, 1);
    }
    EXPECT_EQ(ReportPeriod(), c.want);
  }
  ::unsetenv(kTestPeriodEnv);
}

TEST(DeadlineAfterTest, NeverComesBeforeNow) {
  const Clock::time_point now = Clock::now();
  EXPECT_EQ(DeadlineAfter(now, milliseconds(500)), now + milliseconds(500));
  EXPECT_EQ(DeadlineAfter(now, kTestPeriodLimit), Clock::time_point::max());
  const Clock::time_point near_end = Clock::time_point::max() - milliseconds(10);
  // 10 ms remain before the end: 9 ms fits exactly, and 11 ms would pass max and is clamped to it.
  EXPECT_EQ(DeadlineAfter(near_end, milliseconds(9)), near_end + milliseconds(9));
  EXPECT_EQ(DeadlineAfter(near_end, milliseconds(11)), Clock::time_point::max());
  EXPECT_EQ(DeadlineAfter(Clock::time_point::max(), milliseconds(1)), Clock::time_point::max());
}

}  // namespace
}  // namespace monitor::agent
