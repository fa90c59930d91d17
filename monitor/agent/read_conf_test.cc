/*
 * Table tests of ConfigDir, ParsePid and TakeConfig: directory resolution against a given working
 * directory, the strict pid grammar and its 32-bit bounds, the masked quoting in pid errors, and
 * that each missing text key is named.
 */
#include "monitor/agent/read_conf.h"

#include <gtest/gtest.h>

namespace monitor::agent {
namespace {

TEST(ConfigDirTest, Table) {
  struct Case {
    std::string_view command;
    std::string_view cwd;
    std::string_view want;
  };
  // "//opt//mon/./agent" with cwd "/" shows doubled slashes and "." dropped; an empty command has
  // no slash and gives cwd.
  constexpr Case kCases[] = {
      {"agent", "/home/u", "/home/u"},  // bare name, found through the search path
      {"./agent", "/home/u", "/home/u"},
      {"bin/agent", "/home/u", "/home/u/bin"},
      {"../x/agent", "/home/u", "/home/x"},
      {"/opt/mon/agent", "/home/u", "/opt/mon"},
      {"/agent", "/home/u", "/"},
      {"//opt//mon/./agent", "/", "/opt/mon"},
      {"", "/srv", "/srv"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(ConfigDir(c.command, c.cwd), c.want);
  }
}

TEST(ParsePidTest, Table) {
  struct Case {
    std::string_view in;
    bool ok;
    int32_t want;
  };
  // want is read only where ok is true. 4294968530 is 1234 above 2^32, so a parser cutting to 32
  // bits would accept it as 1234.
  constexpr Case kCases[] = {
      {"1234", true, 1234},
      {"+7", true, 7},
      {"-1", true, -1},
      {"0", true, 0},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},  // never cut to 32 bits
      {"4294968530", false, 0},
      {"99999999999999999999999999", false, 0},
      {"", false, 0},
      {"12 ", false, 0},
      {" 12", false, 0},
      {"12\r", false, 0},
      {"0x10", false, 0},
      {"+", false, 0},
      {"--1", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    auto got = ParsePid(c.in, "/d/corvanePid");
    // ASSERT stops the case before *got is read from a failed result.
    ASSERT_EQ(got.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_EQ(got.error(), ErrBadPid);
    }
  }
}

// The error quotes the line as it is, except a password in it.
TEST(ParsePidTest, QuotesTheLineWithoutItsPassword) {
  struct Case {
    std::string_view in, want;
  };
  // The second line has a user:password@ form; only the password is replaced by xxxxx in the
  // quote.
  constexpr Case kCases[] = {
      {"12 ", "parse /d/corvanePid: \"12 \" is not a decimal integer"},
      {"rpcuser:s3cret@127.0.0.1:8801/",
       "parse /d/corvanePid: \"rpcuser:xxxxx@127.0.0.1:8801/\" is not a decimal integer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    auto got = ParsePid(c.in, "/d/corvanePid");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(TakeConfigTest, NamesTheMissingKey) {
  ::monitor::common::ConfMap map = {
      {"agentServer", std::string("a:1")},   {"agentProxy", std::string("b:2")},
      {"chainID", std::string("c")},         {"corvanePid", int32_t{5}},
      {"jrpcURL", std::string("http://n")},  {"localAddress", std::string("l")},
      {"externalAddress", std::string("e")},
  };
  auto full = TakeConfig(map);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->agentProxy, "b:2");
  EXPECT_EQ(full->corvanePid, 5);
  // Each text key is removed in turn from an otherwise full map; corvanePid is left in, so the
  // failure comes from that key alone.
  for (const char* key :
       {"agentServer", "agentProxy", "chainID", "jrpcURL", "localAddress", "externalAddress"}) {
    SCOPED_TRACE(key);
    // A copy, so map stays complete for the next key.
    auto less = map;
    less.erase(key);
    auto got = TakeConfig(less);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), ErrMissingKey);
    EXPECT_NE(got.error().Text().find(key), std::string_view::npos);
  }
}

}  // namespace
}  // namespace monitor::agent
