/*
 * Checks the complete report line against the collector's expected text. It then varies one string
 * and one double at a time to pin down escaping and number formatting.
 */
#include "monitor/types/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace monitor::types {
namespace {

// A fully filled chain record with no host snapshot, so "node" is written null; Inbounds is -1 to
// show that signed values pass through.
Simple SampleReport() {
  Simple s;
  s.ChainID = "corvane-main";
  s.LocalAddress = "10.0.0.5:13802";
  s.ExternalAddress = "203.0.113.7:13802";
  Corvane c;
  c.BlockHeight = 120;
  c.BlockHash = "0xab";
  c.TxHash = "0xcd";
  c.BlockTxNum = 30;
  c.TotalTxCount = 9001;
  c.MempoolTxNum = 3;
  c.BlockOutAvlTime = 3;
  c.BlockTps = 2.86;
  c.StateHash = "0xef";
  c.IsSync = 1;
  c.ExternalAddr = "e";
  c.LocalAddr = "l";
  c.Service = 1;
  c.Outbounds = 8;
  c.Inbounds = -1;
  c.Process.Name = "node";
  c.Process.IsRunning = 1;
  c.Process.Pid = 42;
  c.Process.MemoryPercent = 0.5f;
  c.Process.CPUPercent = 25;
  c.Process.NumThreads = 7;
  c.Process.CreateTime = 1700000000000;
  s.Data.Corvane = c;
  return s;
}

TEST(ReportJsonTest, ExactLine) {
  // Member order and keys as the collector reads them; "lastBlocKHash" has a capital K.
  EXPECT_EQ(ToJson(SampleReport()),
            R"({"chainID":"corvane-main","localAddress":"10.0.0.5:13802",)"
            R"("externalAddress":"203.0.113.7:13802","data":{"node":null,"corvane":)"
            R"({"lastBlockHeight":120,"lastBlocKHash":"0xab","lastTxHash":"0xcd",)"
            R"("txsInLastBlock":30,"totalTxCount":9001,"txsInMempool":3,)"
            R"("blockOutAvlTime":3,"blockTps":2.86,"stateHash":"0xef","isSync":1,)"
            R"("externalAddr":"e","localAddr":"l","service":1,"outbounds":8,"inbounds":-1,)"
            R"("process":{"name":"node","isRunning":1,"pid":42,"memoryPercent":0.5,)"
            R"("cpuPercent":25,"numThreads":7,"createTime":1700000000000}}},"type":2})");
}

TEST(ReportJsonTest, TextsAndFloats) {
  struct Case {
    std::string chain_id;
    double tps;
    std::string_view want_chain;
    std::string_view want_tps;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"a<b>&c", 1e20, R"("a\u003cb\u003e\u0026c")", "100000000000000000000"},
      {"q\"\\/", 1e21, R"("q\"\\/")", "1e+21"},
      {"\n\r\t\b\x1f\x7f", 0.000001,
       R"("\n\r\t\u0008\u001f)"
       "\x7f"
       R"(")",
       "0.000001"},
      {"\xe2\x80\xa8\xe2\x80\xa9", 1e-7, R"("\u2028\u2029")", "1e-7"},
      {"bad\xff\xc3", 1.5e21, R"("bad\ufffd\ufffd")", "1.5e+21"},
      {"\xc3\xa9", -0.125, "\"\xc3\xa9\"", "-0.125"},
      {"", nan, R"("")", "0"},  // a report is never lost to a non-finite float
      {"", inf, R"("")", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_chain);
    // Starting each case from the sample keeps the Corvane optional engaged, so the arrow
    // dereference below is valid.
    Simple s = SampleReport();
    s.ChainID = c.chain_id;
    s.Data.Corvane->BlockTps = c.tps;
    const std::string json = ToJson(s);
    // The surrounding key and delimiter pin both the start and the end of the value within the
    // line.
    EXPECT_NE(json.find("{\"chainID\":" + std::string(c.want_chain) + ","), std::string::npos)
        << json;
    EXPECT_NE(json.find(",\"blockTps\":" + std::string(c.want_tps) + ","), std::string::npos)
        << json;
  }
}

TEST(ReportJsonTest, Float32MemoryPercentAtItsOwnWidth) {
  Simple s = SampleReport();
  // The expected "0.1" shows that the percentage is formatted at float width, not after it is
  // widened to double.
  s.Data.Corvane->Process.MemoryPercent = 0.1f;  // 0.100000001490116... as a double
  const std::string json = ToJson(s);
  EXPECT_NE(json.find("\"memoryPercent\":0.1,"), std::string::npos) << json;
}

}  // namespace
}  // namespace monitor::types
