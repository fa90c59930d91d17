/*
 * Tests both line formats on hand-made records, then the logger tree, level filtering, lazy
 * values, handler wrappers, writers and terminal detection. Records from MakeRecord carry a fixed
 * UTC instant, and the fixture sets the zone to UTC, so most expected lines can be built with
 * Line(). CaptureHandler stands in for a real handler. It keeps each record and its key=value text
 * with the time pinned, so tests can check both the raw record and the rendered line. The last
 * test redirects standard output before Init so that the process-wide root logger writes to a
 * file.
 */
#include "framework/common/log/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "framework/common/log/alloc_count_test_util.h"

namespace logging {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The value the logger writes under the error key when a call or prefix has an odd count; the
// missing last value becomes nil first.
constexpr std::string_view kOddText = "Normalized odd number of arguments by adding nil";

// setenv alone does not make the C library reread TZ; tzset does, so the local-time conversions in
// both formats see the new zone at once.
void SetZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

// 2026-03-04 05:06:07 UTC.
Value::TimePoint FixedTime() {
  using namespace std::chrono;
  // Built from sys_days, so it is the same instant whatever TZ is set.
  return sys_days{year{2026} / 3 / 4} + hours(5) + minutes(6) + seconds(7);
}

// Ctx goes in exactly as given, without a logger's normalisation, so format tests can feed bad
// keys or odd counts straight to the format.
Record MakeRecord(Lvl lvl, std::string msg, std::vector<Value> ctx) {
  Record r;
  r.Time = FixedTime();
  r.Lvl = lvl;
  r.Msg = std::move(msg);
  r.Ctx = std::move(ctx);
  return r;
}

// Keeps every record (with its text rendered by the key=value format minus the time) and
// reports a chosen maximum level.
class CaptureHandler final : public Handler {
 public:
  explicit CaptureHandler(int max_level = LvlDebug) : max_level_(max_level) {}
  // Keeps the real record (with its real time) and a second rendering with the time pinned, so
  // lines compare with Line() while RecordCarriesTimeAndCallSite can still check the stamped time.
  common::Error Log(const Record& r) override {
    records.push_back(r);
    Record fixed = r;
    fixed.Time = FixedTime();
    lines.push_back(LogfmtFormat()(fixed));
    return common::Error();
  }
  // A plain int is enough here: each test drives the handler from one thread.
  int MaxLevel() const override { return max_level_; }
  void SetMaxLevel(int level) override { max_level_ = level; }

  std::vector<Record> records;
  std::vector<std::string> lines;

 private:
  int max_level_;
};

// The key=value line of a fixed-time record at info level with the message "m".
std::string Line(std::string_view pairs) {
  // Matches only while the zone is UTC, as the fixture sets it: 05:06:07 UTC renders with offset
  // +0000.
  std::string s = "t=2026-03-04T05:06:07+0000 lvl=info msg=m";
  if (!pairs.empty()) {
    s += ' ';
    s += pairs;
  }
  s += '\n';
  return s;
}

class LogTest : public ::testing::Test {
 protected:
  // Tests that change the zone leave TZ changed; resetting it here keeps every later test in UTC.
  void SetUp() override { SetZone("UTC0"); }
};

struct Stringer {
  std::string String() const { return "S(1)"; }
};
struct Streamed {
  int a;
};
std::ostream& operator<<(std::ostream& os, const Streamed& s) { return os << "{a:" << s.a << "}"; }

constexpr common::ErrorValue ErrSample{"ErrSample", "ErrSample"};

TEST_F(LogTest, ValueFormsAndEscaping) {
  struct Case {
    const char* name;
    Value v;
    std::string_view want;
  };
  const Stringer stringer;
  const Stringer* null_stringer = nullptr;
  const std::shared_ptr<Stringer> shared_stringer = std::make_shared<Stringer>();
  const char* null_text = nullptr;
  // Each case is converted by Value's implicit constructor. Floats get three decimals (2/3 gives
  // 0.667) in fixed notation, even for 1e20. Quoting and escaping are separate: a backslash alone
  // is escaped but not quoted. Byte 0x01 forces quotes but is not escaped. An invalid byte with no
  // blank is left raw, while "\xff b" is quoted, so the 0xFF becomes the U+FFFD bytes EF BF BD. A
  // list or map is quoted because its text holds blanks.
  const Case cases[] = {
      {"nil", nullptr, "k=nil"},
      {"true", true, "k=true"},
      {"false", false, "k=false"},
      {"int", -42, "k=-42"},
      {"int64 min", INT64_MIN, "k=-9223372036854775808"},
      {"uint64 max", UINT64_MAX, "k=18446744073709551615"},
      {"uint8 is a number", static_cast<uint8_t>(7), "k=7"},
      {"char is a text", 'x', "k=x"},
      {"double", 1.5, "k=1.500"},
      {"double rounds", 2.0 / 3.0, "k=0.667"},
      {"negative", -0.25, "k=-0.250"},
      {"float32", 0.125f, "k=0.125"},
      {"big", 1e20, "k=100000000000000000000.000"},
      {"nan", std::nan(""), "k=NaN"},
      {"plain text", "abc", "k=abc"},
      {"empty text", "", "k="},
      {"null char pointer", null_text, "k=nil"},
      {"std::string", std::string("a b"), "k=\"a b\""},
      {"blank", "a b", "k=\"a b\""},
      {"equals", "a=b", "k=\"a=b\""},
      {"quote", "a\"b", "k=\"a\\\"b\""},
      {"backslash only escaped", "a\\b", "k=a\\\\b"},
      {"line feed", "a\nb", "k=\"a\\nb\""},
      {"carriage return and tab", "\r\t", "k=\"\\r\\t\""},
      {"other control quoted raw", "a\x01", "k=\"a\x01\""},
      {"valid utf-8 unchanged", "h\xc3\xa9", "k=h\xc3\xa9"},
      {"invalid utf-8 alone unchanged", "a\xff", "k=a\xff"},
      {"invalid utf-8 replaced when escaping", "\xff b", "k=\"\xef\xbf\xbd b\""},
      {"error text escaped", common::Error(ErrSample, "bad \"x\""), "k=\"bad \\\"x\\\"\""},
      {"no error is nil", common::Error(), "k=nil"},
      {"error value", ErrSample, "k=ErrSample"},
      {"stringer", stringer, "k=S(1)"},
      {"null stringer pointer", null_stringer, "k=nil"},
      {"shared stringer", shared_stringer, "k=S(1)"},
      {"streamable", Streamed{3}, "k={a:3}"},
      {"level", LvlWarn, "k=warn"},
      {"time", FixedTime(), "k=2026-03-04T05:06:07+0000"},
      {"list", std::vector<Value>{1, "x y", nullptr}, "k=\"[1 x y nil]\""},
      {"map among other values", Ctx{{"b", 2}, {"a", "z"}}, "k=\"map[a:z b:2]\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each value is the only pair, under key "k", so Line(c.want) is the whole expected line.
    EXPECT_EQ(LogfmtFormat()(MakeRecord(LvlInfo, "m", {"k", c.v})), Line(c.want));
  }
}

TEST_F(LogTest, LogfmtLine) {
  // The message holds a blank, so it is quoted like a value; the error level's text is "eror".
  EXPECT_EQ(LogfmtFormat()(MakeRecord(LvlError, "not found", {"module", "types", "k", 1.5})),
            "t=2026-03-04T05:06:07+0000 lvl=eror msg=\"not found\" module=types k=1.500\n");
  // A record without pairs; every level's text.
  const std::pair<Lvl, std::string_view> levels[] = {{LvlCrit, "crit"},
                                                     {LvlError, "eror"},
                                                     {LvlWarn, "warn"},
                                                     {LvlInfo, "info"},
                                                     {LvlDebug, "dbug"}};
  for (const auto& [lvl, text] : levels) {
    EXPECT_EQ(LogfmtFormat()(MakeRecord(lvl, "x", {})),
              "t=2026-03-04T05:06:07+0000 lvl=" + std::string(text) + " msg=x\n");
    EXPECT_EQ(String(lvl), text);
  }
  // Keys are written as given; a key that is not a text becomes the error key, with the
  // offending key as its value; a missing last value is nil.
  EXPECT_EQ(LogfmtFormat()(MakeRecord(LvlInfo, "m", {7, "x", "a b", 1, "last"})),
            Line("LOG_ERROR=7 a b=1 last=nil"));
}

// POSIX TZ offsets count west as positive. "<+0530>-5:30" is 5:30 east, so 05:06:07 UTC becomes
// 10:36:07 +0530. "<-08>8" is 8 hours west, giving 21:06:07 on the previous day, 03-03. The
// terminal form has neither year nor offset, and it ends the message with a blank even without
// pairs.
TEST_F(LogTest, TimeUsesLocalZone) {
  struct Case {
    const char* tz;
    std::string_view logfmt_time;
    std::string_view term_time;
  };
  const Case cases[] = {
      {"UTC0", "2026-03-04T05:06:07+0000", "03-04|05:06:07"},
      {"<+0530>-5:30", "2026-03-04T10:36:07+0530", "03-04|10:36:07"},
      {"<-08>8", "2026-03-03T21:06:07-0800", "03-03|21:06:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    SetZone(c.tz);
    EXPECT_EQ(LogfmtFormat()(MakeRecord(LvlInfo, "m", {})),
              "t=" + std::string(c.logfmt_time) + " lvl=info msg=m\n");
    EXPECT_EQ(TerminalFormat()(MakeRecord(LvlInfo, "m", {})),
              "\x1b[32mINFO\x1b[0m[" + std::string(c.term_time) + "] m \n");
  }
}

// After the message and one blank, the terminal format pads with blanks up to termMsgJust (40)
// only when there are pairs. A 10-byte message gets 30 blanks; the 5-byte a "q" gets 35. A 40-byte
// message gets none. Keys take the level's colour, and the message is never quoted. A non-text key
// such as 1.5 shows as LOG_ERROR with the bad key as its value, and its own value 2 is not
// written.
TEST_F(LogTest, TerminalLine) {
  const std::string ten(10, 'a');
  const std::string forty(40, 'b');
  const std::string forty_five(45, 'c');
  struct Case {
    const char* name;
    Record r;
    std::string want;
  };
  const Case cases[] = {
      {"no pairs: no padding", MakeRecord(LvlError, ten, {}),
       "\x1b[31mEROR\x1b[0m[03-04|05:06:07] " + ten + " \n"},
      {"short message padded to column 40", MakeRecord(LvlWarn, ten, {"k", "v w"}),
       "\x1b[33mWARN\x1b[0m[03-04|05:06:07] " + ten + " " + std::string(30, ' ') +
           "\x1b[33mk\x1b[0m=\"v w\"\n"},
      {"40 bytes: not padded", MakeRecord(LvlInfo, forty, {"k", 1}),
       "\x1b[32mINFO\x1b[0m[03-04|05:06:07] " + forty + " \x1b[32mk\x1b[0m=1\n"},
      {"long message: not padded", MakeRecord(LvlCrit, forty_five, {"a", 1, "b", 2.5}),
       "\x1b[35mCRIT\x1b[0m[03-04|05:06:07] " + forty_five +
           " \x1b[35ma\x1b[0m=1 \x1b[35mb\x1b[0m=2.500\n"},
      {"message written as given", MakeRecord(LvlDebug, "a \"q\"", {"k", "x=y"}),
       "\x1b[36mDBUG\x1b[0m[03-04|05:06:07] a \"q\" " + std::string(35, ' ') +
           "\x1b[36mk\x1b[0m=\"x=y\"\n"},
      {"bad key coloured error key", MakeRecord(LvlInfo, forty, {1.5, 2}),
       "\x1b[32mINFO\x1b[0m[03-04|05:06:07] " + forty + " \x1b[32mLOG_ERROR\x1b[0m=1.500\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalFormat()(c.r), c.want);
  }
}

TEST_F(LogTest, LevelFilteringAndPairs) {
  auto root = Logger::MakeRoot();
  // SetHandler makes the root adopt the handler's LvlWarn, so Debug and Info below are dropped
  // before any record is built.
  auto capture = std::make_shared<CaptureHandler>(LvlWarn);
  root->SetHandler(capture);
  root->Debug("m", "n", 4);
  root->Info("m", "n", 3);
  root->Warn("m", "n", 2);
  root->Error("m", "n", 1);
  root->Crit("m", "n", 0);
  ASSERT_EQ(capture->records.size(), 3u);
  EXPECT_EQ(capture->records[0].Lvl, LvlWarn);
  EXPECT_EQ(capture->records[1].Lvl, LvlError);
  EXPECT_EQ(capture->records[2].Lvl, LvlCrit);

  root->SetMaxLevel(LvlDebug);
  // Only the lines are cleared; the three records above stay.
  capture->lines.clear();
  // The expected lines below trace normalisation. A lone "a" gets nil and the odd-count error
  // pair. A non-text key 5 becomes LOG_ERROR=5, and its "x" is not written. A Ctx as the only
  // argument expands to its pairs in key order (a before b). A Ctx used as a value is the single
  // text map[a:1], unquoted because it has no blank.
  root->Info("m", "a");
  root->Info("m", 5, "x");
  root->Info("m", Ctx{{"b", 2}, {"a", 1}});
  root->Info("m", "k", Ctx{{"a", 1}});
  root->Info("m");
  const std::vector<std::string> want = {
      Line("a=nil LOG_ERROR=\"" + std::string(kOddText) + "\""),
      Line("LOG_ERROR=5"),
      Line("a=1 b=2"),
      Line("k=map[a:1]"),
      Line(""),
  };
  EXPECT_EQ(capture->lines, want);
}

TEST_F(LogTest, ChildrenAndSetHandler) {
  auto root = Logger::MakeRoot();
  auto first = std::make_shared<CaptureHandler>(LvlDebug);
  root->SetHandler(first);
  auto child = root->New("module", "types");
  // The odd prefix is normalised when the child is made. The grandchild's lines therefore carry
  // odd=nil and the error pair before each call's own pairs.
  auto grandchild = child->New("sub", 1, "odd");
  child->Info("m", "k", 1);
  grandchild->Info("m", "k", 2);
  EXPECT_EQ(first->lines, (std::vector<std::string>{Line("module=types k=1"),
                                                    Line("module=types sub=1 odd=nil LOG_ERROR=\"" +
                                                         std::string(kOddText) + "\" k=2")}));

  // A new handler on the root reaches the child at once (through the root's cell) and gives
  // the child the new handler's level; the grandchild's level is left alone.
  auto second = std::make_shared<CaptureHandler>(LvlWarn);
  // SetHandler pushes LvlWarn only to direct children. The child now drops Info, while the
  // grandchild keeps LvlDebug and still reaches the new handler through the cells above it.
  root->SetHandler(second);
  EXPECT_EQ(root->GetHandler(), second);
  child->Info("dropped");
  child->Warn("m", "k", 3);
  grandchild->Info("m", "k", 4);  // still at level 4, written through the chain
  EXPECT_EQ(
      second->lines,
      (std::vector<std::string>{
          "t=2026-03-04T05:06:07+0000 lvl=warn msg=m module=types k=3\n",
          Line("module=types sub=1 odd=nil LOG_ERROR=\"" + std::string(kOddText) + "\" k=4")}));
  // Nothing more reached the first handler after the swap.
  EXPECT_EQ(first->lines.size(), 2u);

  // A child made later adopts the level of the handler in its parent's cell.
  auto late = root->New("late", true);
  // Made after the swap, the late child starts at the LvlWarn of the handler in the root's cell,
  // so this Info is dropped.
  late->Info("dropped");
  late->Warn("m");
  EXPECT_EQ(second->lines.back(), "t=2026-03-04T05:06:07+0000 lvl=warn msg=m late=true\n");
}

TEST_F(LogTest, RecordCarriesTimeAndCallSite) {
  auto root = Logger::MakeRoot();
  auto capture = std::make_shared<CaptureHandler>();
  root->SetHandler(capture);
  const auto before = std::chrono::system_clock::now();
  // Msg's default argument captures the call site on the line of the call itself, hence the next
  // line.
  const int line = __LINE__ + 1;
  root->Info("here");
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(capture->records.size(), 1u);
  const Record& r = capture->records[0];
  EXPECT_EQ(r.Call.line(), static_cast<uint32_t>(line));
  EXPECT_TRUE(std::string_view(r.Call.file_name()).ends_with("log_test.cc"));
  // The stamp falls between the two clock readings, so it is taken during the call.
  EXPECT_GE(r.Time, before);
  EXPECT_LE(r.Time, after);
  EXPECT_EQ(r.KeyNames.Time, "t");
  EXPECT_EQ(r.KeyNames.Lvl, "lvl");
  EXPECT_EQ(r.KeyNames.Msg, "msg");
}

// Debug is below the adopted LvlInfo, so the call returns after the level check. No argument is
// converted to a Value: the text is never copied, the lazy function never runs, and the allocation
// counter stays put. The text is long enough that a copy would have to allocate.
TEST_F(LogTest, FilteredCallBuildsNothing) {
  auto root = Logger::MakeRoot();
  auto capture = std::make_shared<CaptureHandler>(LvlInfo);
  root->SetHandler(capture);
  int evaluated = 0;
  const Lazy lazy{[&] { return Value(++evaluated); }};
  const std::string text = "a long text value that would need a heap buffer to copy";
  const long before = g_allocations.load();
  root->Debug("filtered", "k", text, "n", 1.5, "lazy", lazy);
  EXPECT_EQ(g_allocations.load(), before);
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(capture->records.empty());
  root->Info("emitted", "k", text);
  EXPECT_EQ(capture->records.size(), 1u);
#ifndef LOG_NO_ALLOCATION_COUNT
  // The positive check shows the counter works at all, so the equality above is meaningful; it is
  // skipped when the build defines LOG_NO_ALLOCATION_COUNT.
  EXPECT_GT(g_allocations.load(), before);  // the counter does see a written record's allocations
#endif
}

TEST_F(LogTest, LazyValues) {
  auto root = Logger::MakeRoot();
  std::vector<std::string> out;
  // A real StreamHandler over an in-memory writer, with the time pinned inside the format, runs
  // the lazy wrapper as production code does.
  root->SetHandler(StreamHandler(
      [&](std::string_view line) {
        out.emplace_back(line);
        return common::Error();
      },
      [](const Record& r) {
        Record fixed = r;
        fixed.Time = FixedTime();
        return LogfmtFormat()(fixed);
      }));
  int calls = 0;
  // The first lazy runs once. The second returns a list, which stays one value, [1 2], rather than
  // adding pairs.
  root->Info("m", "a", Lazy{[&] { return Value(++calls); }}, "b", Lazy{[] {
               return Value(std::vector<Value>{1, 2});
             }});
  // Both empty Lazy values get the failure text, but the "bad lazy" error pair is added once,
  // after all pairs.
  root->Info("m", "a", Lazy{}, "b", 2, "c", Lazy{});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out, (std::vector<std::string>{
                     Line("a=1 b=\"[1 2]\""),
                     Line("a=\"INVALID_LAZY, not func: {Fn:nil}\" b=2 "
                          "c=\"INVALID_LAZY, not func: {Fn:nil}\" LOG_ERROR=\"bad lazy\"")}));
}

TEST_F(LogTest, HandlerLevels) {
  auto capture = std::make_shared<CaptureHandler>(LvlWarn);
  // Both wrappers copy the wrapped handler's level when they are made.
  EXPECT_EQ(SyncHandler(capture)->MaxLevel(), LvlWarn);
  EXPECT_EQ(LazyHandler(capture)->MaxLevel(), LvlWarn);
  auto stream = StreamHandler(FdWriter(-1), LogfmtFormat());
  EXPECT_EQ(stream->MaxLevel(), LvlDebug);
  // This changes only the outermost wrapper's own level, which is the one a logger would adopt.
  stream->SetMaxLevel(LvlError);
  EXPECT_EQ(stream->MaxLevel(), LvlError);

  SwapHandler swap;
  EXPECT_EQ(swap.MaxLevel(), LvlDebug);
  // With an empty cell, Log returns success and the level reads LvlDebug.
  EXPECT_TRUE(swap.Log(MakeRecord(LvlInfo, "m", {})).ok());  // empty cell drops
  swap.Swap(capture);
  EXPECT_EQ(swap.Get(), capture);
  EXPECT_EQ(swap.MaxLevel(), LvlWarn);
  // The cell forwards SetMaxLevel to the handler it holds.
  swap.SetMaxLevel(LvlCrit);
  EXPECT_EQ(capture->MaxLevel(), LvlCrit);

  // A failed write is the handler's result.
  const common::Error err = stream->Log(MakeRecord(LvlInfo, "m", {}));
  EXPECT_EQ(err, ErrLogWrite);
}

TEST_F(LogTest, StreamLinesNeverInterleave) {
  auto root = Logger::MakeRoot();
  // Writes are serialised by the handler's mutex, so the string needs no lock of its own.
  // Interleaved output would break a line's regex match or the count of 4 × 200 = 800 lines.
  std::string out;  // unguarded: the stream handler's own mutex serialises writes
  root->SetHandler(StreamHandler(
      [&](std::string_view line) {
        out.append(line);
        return common::Error();
      },
      LogfmtFormat()));
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&root, t] {
      for (int i = 0; i < kLines; ++i) root->Info("line", "thread", t, "i", i);
    });
  }
  for (auto& th : threads) th.join();
  const std::regex line_re(R"(t=\S+ lvl=info msg=line thread=\d i=\d+)");
  size_t count = 0;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(out.substr(start, end - start), line_re));
    ++count;
    start = end + 1;
  }
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
}

TEST_F(LogTest, FdWriterAndIsTty) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Neither a pipe end nor an invalid descriptor answers the terminal-attributes query.
  EXPECT_FALSE(IsTty(fds[0]));
  EXPECT_FALSE(IsTty(-1));
  auto h = StreamHandler(FdWriter(fds[1]), LogfmtFormat());
  ASSERT_TRUE(h->Log(MakeRecord(LvlInfo, "m", {"k", "v"})).ok());
  // Closing the write end before reading makes read return whatever arrived, rather than wait for
  // more.
  close(fds[1]);
  char buf[256];
  const ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), Line("k=v"));

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal";
  // The slave side can only be opened after grantpt and unlockpt. Hosts without pseudo-terminals
  // skip this half.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(IsTty(slave));
  close(slave);
  close(master);
}

// The root logger writes key=value lines to standard output when it is not a terminal. Runs
// with standard output moved to a file before the package starts.
TEST_F(LogTest, RootWritesToStandardOutput) {
  // The file is unlinked at once; the descriptor keeps it readable until it is closed.
  char path[] = "/tmp/log_test_stdout_XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  // Flushing first sends any buffered stdio output to the real standard output before the
  // descriptor is swapped.
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(file, STDOUT_FILENO), STDOUT_FILENO);
  // Init must see the redirected descriptor. A file is not a terminal, so the standard output
  // handler writes key=value lines. The test relies on nothing in this process having started the
  // package before.
  Init();
  Init();  // a second start-up changes nothing
  const std::shared_ptr<Logger> root = Root();
  EXPECT_EQ(root->GetHandler(), StdoutHandler());
  EXPECT_NE(StderrHandler(), nullptr);
  auto child = New("module", "types");
  child->Error("not found", "k", 1.5);
  // The root took StdoutHandler's LvlDebug, so the child also writes debug records.
  child->Debug("debug is written");
  ASSERT_EQ(dup2(saved, STDOUT_FILENO), STDOUT_FILENO);
  close(saved);
  std::string got(512, '\0');
  // The writes left the file offset at the end, so pread reads from offset 0 without moving it.
  const ssize_t n = pread(file, got.data(), got.size(), 0);
  close(file);
  got.resize(n > 0 ? n : 0);
  // Only the first line checks the full time pattern; the second accepts any time text.
  const std::regex want(
      R"(t=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} lvl=eror msg="not found" module=types k=1\.500
t=\S+ lvl=dbug msg="debug is written" module=types
)");
  EXPECT_TRUE(std::regex_match(got, want)) << got;
}

}  // namespace
}  // namespace logging
