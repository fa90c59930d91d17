// Tests of the message JSON writer over generated records and small hand-made record types.
#include "framework/types/msgjson/msgjson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/common/small_stack_test_util.h"
#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace msgjson {
namespace {

using types::FieldInfo;
using types::FieldKind;
using types::FieldLabel;
using types::testing::Unhex;

// Each test starts with types::testing::RegisterOnce, so the tests that resolve Any type URLs
// through the type registry (AnyByRegistry) run after it in any test order.
class MsgJsonTest : public ::testing::Test {
 protected:
  void SetUp() override { types::testing::RegisterOnce(); }
};

// A failed call is recorded as a non-fatal expectation with its error text, and the empty string
// is returned instead of reading the failed result, so the caller's EXPECT_EQ also fails and shows
// what was wanted.
std::string Write(const Marshaler& m, const types::Message& rec) {
  auto out = m.MarshalToString(&rec);
  EXPECT_TRUE(out.ok()) << out.error().Text();
  return out.ok() ? *out : std::string();
}

// Only EmitDefaults differs from a zero Marshaler, so outputs from Defaults() show zero-valued and
// absent members that a plain Marshaler() leaves out.
Marshaler Defaults() {
  Marshaler m;
  m.EmitDefaults = true;
  return m;
}

// ----- hand-made record types ------------------------------------------------------------------

// Every scalar width, a text and two lists: what the generated records spread over many types.
struct Scalars final : types::Message {
  const types::MessageInfo& Info() const override { return kInfo; }
  int64_t i64 = 0;
  uint64_t u64 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  bool flag = false;
  types::List<int32_t> a;
  types::List<int64_t> b;
  types::RepeatedPtr<types::LeafNode> nodes;
  static const FieldInfo kFields[];
  static const uint16_t kOrder[];
  static const types::MessageInfo kInfo;
};
// In each entry the first two names are the schema name and the proto3 JSON name, as
// IntegersQuotedByWidth shows by writing "b_list" with OrigName and "bList" without. The offsetof
// value points the writer at the member, and the nodes entry carries LeafNode's info, so its
// elements are written as LeafNode records.
const FieldInfo Scalars::kFields[] = {
    {"i64",
     "i64",
     "I64",
     1,
     FieldKind::kInt64,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Scalars, i64),
     0,
     nullptr,
     nullptr,
     1,
     {0x08}},
    {"u64",
     "u64",
     "U64",
     2,
     FieldKind::kUint64,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Scalars, u64),
     0,
     nullptr,
     nullptr,
     1,
     {0x10}},
    {"i32",
     "i32",
     "I32",
     3,
     FieldKind::kInt32,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Scalars, i32),
     0,
     nullptr,
     nullptr,
     1,
     {0x18}},
    {"u32",
     "u32",
     "U32",
     4,
     FieldKind::kUint32,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Scalars, u32),
     0,
     nullptr,
     nullptr,
     1,
     {0x20}},
    {"flag",
     "flag",
     "Flag",
     5,
     FieldKind::kBool,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Scalars, flag),
     0,
     nullptr,
     nullptr,
     1,
     {0x28}},
    {"a",
     "a",
     "A",
     6,
     FieldKind::kInt32,
     FieldLabel::kRepeated,
     true,
     -1,
     offsetof(Scalars, a),
     0,
     nullptr,
     nullptr,
     1,
     {0x32}},
    {"b_list",
     "bList",
     "BList",
     7,
     FieldKind::kInt64,
     FieldLabel::kRepeated,
     true,
     -1,
     offsetof(Scalars, b),
     0,
     nullptr,
     nullptr,
     1,
     {0x3a}},
    {"nodes",
     "nodes",
     "Nodes",
     8,
     FieldKind::kMessage,
     FieldLabel::kRepeated,
     false,
     -1,
     offsetof(Scalars, nodes),
     0,
     &types::LeafNode::kInfo,
     nullptr,
     1,
     {0x42}},
};
// An identity order over the eight entries, so the member order of the expected outputs equals the
// table order.
const uint16_t Scalars::kOrder[] = {0, 1, 2, 3, 4, 5, 6, 7};
// Unlike Clock and WireAny, this info carries no by-number index (the nullptr after kOrder); these
// tests only build Scalars in memory and never decode one from bytes.
const types::MessageInfo Scalars::kInfo = {"test.Scalars",
                                           "Scalars",
                                           nullptr,
                                           0,
                                           kFields,
                                           8,
                                           kOrder,
                                           nullptr,
                                           8,
                                           nullptr,
                                           0,
                                           &types::internal::MakeRecord<Scalars>,
                                           &types::internal::CopyRecord<Scalars>,
                                           &types::internal::DefaultRecord<Scalars>};

// Duration and Timestamp: seconds (int64, 1) and nanos (int32, 2), decodable from bytes.
template <WellKnownKind K>
struct Clock final : types::Message, WellKnown {
  // One template serves both Duration and Timestamp: only K, returned by WellKnownType, tells them
  // apart, and that kind alone chooses the duration or timestamp text. Seconds and Nanos read the
  // members that kFields lets the decoder fill, so a Duration decoded from an Any payload reaches
  // the writer through these accessors.
  const types::MessageInfo& Info() const override { return kInfo; }
  WellKnownKind WellKnownType() const override { return K; }
  int64_t Seconds() const override { return seconds; }
  int32_t Nanos() const override { return nanos; }
  int64_t seconds = 0;
  int32_t nanos = 0;
  static const FieldInfo kFields[];
  static const uint16_t kOrder[];
  static const int16_t kByNumber[];
  static const types::MessageInfo kInfo;
};
template <WellKnownKind K>
const FieldInfo Clock<K>::kFields[] = {
    {"seconds",
     "seconds",
     "Seconds",
     1,
     FieldKind::kInt64,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Clock, seconds),
     0,
     nullptr,
     nullptr,
     1,
     {0x08}},
    {"nanos",
     "nanos",
     "Nanos",
     2,
     FieldKind::kInt32,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Clock, nanos),
     0,
     nullptr,
     nullptr,
     1,
     {0x10}},
};
template <WellKnownKind K>
const uint16_t Clock<K>::kOrder[] = {0, 1};
// Maps a field number to its index in kFields: number 0 has no field (-1), and numbers 1 and 2 map
// to entries 0 and 1.
template <WellKnownKind K>
const int16_t Clock<K>::kByNumber[] = {-1, 0, 1};
// Both instantiations share this full name. Each still gets its own text, because the writer goes
// by WellKnownType: a duration prints as "1.500s", a timestamp as an RFC 3339 time.
template <WellKnownKind K>
const types::MessageInfo Clock<K>::kInfo = {"google.protobuf.Clock",
                                            "Clock",
                                            nullptr,
                                            0,
                                            kFields,
                                            2,
                                            kOrder,
                                            kByNumber,
                                            2,
                                            nullptr,
                                            0,
                                            &types::internal::MakeRecord<Clock>,
                                            &types::internal::CopyRecord<Clock>,
                                            &types::internal::DefaultRecord<Clock>};
using Duration = Clock<WellKnownKind::kDuration>;
using Timestamp = Clock<WellKnownKind::kTimestamp>;

// The well-known kinds read through their accessors only: no fields of their own.
constexpr types::MessageInfo kNoFields = {"google.protobuf.Other",
                                          "Other",
                                          nullptr,
                                          0,
                                          nullptr,
                                          0,
                                          nullptr,
                                          nullptr,
                                          0,
                                          nullptr,
                                          0,
                                          nullptr,
                                          nullptr,
                                          nullptr};
// The writer sees this record only through WellKnown, because its info has no fields. url is
// returned as TypeUrl, and value holds the encoded payload that Marshal decodes into the resolved
// type.
struct Any final : types::Message, WellKnown {
  const types::MessageInfo& Info() const override { return kNoFields; }
  WellKnownKind WellKnownType() const override { return WellKnownKind::kAny; }
  std::string_view TypeUrl() const override { return url; }
  std::string_view AnyBytes() const override { return value; }
  std::string url, value;
};
// Held returns a copy of held on each call; a default HeldValue has kind kNothing, which Marshal
// rejects with "nil Value".
struct Value final : types::Message, WellKnown {
  const types::MessageInfo& Info() const override { return kNoFields; }
  WellKnownKind WellKnownType() const override { return WellKnownKind::kValue; }
  HeldValue Held() const override { return held; }
  HeldValue held;
};
// Entries are kept in insertion order. The test shows that the writer sorts them by key, and that
// a null value pointer is written as JSON null.
struct Struct final : types::Message, WellKnown {
  const types::MessageInfo& Info() const override { return kNoFields; }
  WellKnownKind WellKnownType() const override { return WellKnownKind::kStruct; }
  std::vector<std::pair<std::string, const types::Message*>> StructFields() const override {
    return fields;
  }
  std::vector<std::pair<std::string, const types::Message*>> fields;
};
struct ListValue final : types::Message, WellKnown {
  const types::MessageInfo& Info() const override { return kNoFields; }
  WellKnownKind WellKnownType() const override { return WellKnownKind::kListValue; }
  std::vector<const types::Message*> ListValues() const override { return values; }
  std::vector<const types::Message*> values;
};
// One type stands for all nine wrapper kinds. The kind picks which WrappedValue member the writer
// reads: Int32Value reads i64, UInt32Value reads u64, and StringValue and BytesValue both read
// text.
struct Wrapper final : types::Message, WellKnown {
  Wrapper(WellKnownKind k, WrappedValue v) : kind(k), value(std::move(v)) {}
  const types::MessageInfo& Info() const override { return kNoFields; }
  WellKnownKind WellKnownType() const override { return kind; }
  WrappedValue Wrapped() const override { return value; }
  WellKnownKind kind;
  WrappedValue value;
};

// ----- generated records -------------------------------------------------------------------

TEST_F(MsgJsonTest, ByteStringsAbsentPresentAndText) {
  // A fresh LeafNode has its byte strings absent: with EmitDefaults they are written as null and
  // the numbers as 0, and without it nothing is written, giving "{}".
  types::LeafNode empty;
  EXPECT_EQ(Write(Defaults(), empty), R"({"key":null,"value":null,"height":0,"size":0})");
  EXPECT_EQ(Write(Marshaler(), empty), "{}");

  struct Case {
    const char* name;
    std::string key;
    bool utf8;
    const char* want;
  };
  // "text as hex" shows that without EnableUTF8BytesToString even printable bytes become hex ('a'
  // and 'b' are 0x61 and 0x62). The 0xff byte is never valid UTF-8, so that key stays hex even
  // with the option on. A present empty key is written as "" in both modes, not as "0x" or null.
  const Case cases[] = {
      {"hex", Unhex("01ab"), false, R"({"key":"0x01ab","value":null,"height":0,"size":0})"},
      {"text as hex", "ab", false, R"({"key":"0x6162","value":null,"height":0,"size":0})"},
      {"text as text", "ab", true, R"({"key":"ab","value":null,"height":0,"size":0})"},
      {"invalid utf8 stays hex", Unhex("01ff"), true,
       R"({"key":"0x01ff","value":null,"height":0,"size":0})"},
      {"present empty", "", false, R"({"key":"","value":null,"height":0,"size":0})"},
      {"present empty, text", "", true, R"({"key":"","value":null,"height":0,"size":0})"},
      {"escaped text", "<&>\x01", true,
       R"({"key":"\u003c\u0026\u003e\u0001","value":null,"height":0,"size":0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    types::LeafNode n;
    n.SetKey(c.key);
    Marshaler m = Defaults();
    m.EnableUTF8BytesToString = c.utf8;
    EXPECT_EQ(Write(m, n), c.want);
  }

  // Presence, not the zero value, decides: an empty but present key is still written by a plain
  // Marshaler, while the absent value stays out.
  types::LeafNode present_empty;
  present_empty.SetKey("");
  EXPECT_EQ(Write(Marshaler(), present_empty), R"({"key":""})");
}

// 64-bit members, and each element of the 64-bit list, are written as quoted decimals ("-5", the
// full uint64 maximum), while 32-bit ones stay bare numbers, even 4294967295.
TEST_F(MsgJsonTest, IntegersQuotedByWidth) {
  Scalars s;
  s.i64 = -5;
  s.u64 = std::numeric_limits<uint64_t>::max();
  s.i32 = -7;
  s.u32 = 4294967295u;
  s.flag = true;
  s.b.push_back(1);
  s.b.push_back(2);
  s.a.push_back(-1);
  EXPECT_EQ(Write(Marshaler(), s),
            R"({"i64":"-5","u64":"18446744073709551615","i32":-7,"u32":4294967295,)"
            R"("flag":true,"a":[-1],"bList":["1","2"]})");

  // OrigName changes only b_list, because every other member's schema name equals its JSON name.
  Marshaler orig;
  orig.OrigName = true;
  EXPECT_EQ(Write(orig, s), R"({"i64":"-5","u64":"18446744073709551615","i32":-7,"u32":4294967295,)"
                            R"("flag":true,"a":[-1],"b_list":["1","2"]})");

  // An all-zero Scalars writes nothing by default. With EmitDefaults, numbers come out as "0" or 0
  // by width, the bool as false, and each list, the record list included, as [].
  Scalars zero;
  EXPECT_EQ(Write(Marshaler(), zero), "{}");
  EXPECT_EQ(Write(Defaults(), zero),
            R"({"i64":"0","u64":"0","i32":0,"u32":0,"flag":false,"a":[],"bList":[],"nodes":[]})");

  // A null element of a record list is written as null. The second element has only height set, so
  // only height appears.
  Scalars present;
  present.nodes.set_present(true);
  present.nodes.push_back(nullptr);
  present.nodes.Add()->SetHeight(1);
  EXPECT_EQ(Write(Marshaler(), present), R"({"nodes":[null,{"height":1}]})");
}

// Nothing in the oneof is set: only headers appears with EmitDefaults, as null. Once an
// alternative is set it is written even at its zero value ("0"). Setting ReqBlocks replaces
// healthyHeight, and its empty record is written as {}.
TEST_F(MsgJsonTest, OneofWrittenByItsAlternative) {
  types::P2PRequest req;
  EXPECT_EQ(Write(Marshaler(), req), "{}");
  EXPECT_EQ(Write(Defaults(), req), R"({"headers":null})");
  req.SetHealthyHeight(0);
  EXPECT_EQ(Write(Marshaler(), req), R"({"healthyHeight":"0"})");
  req.MutableReqBlocks();
  EXPECT_EQ(Write(Marshaler(), req), R"({"reqBlocks":{}})");
}

// Keys are sorted by their bytes, whatever the insertion order: '<' (0x3c) comes before 'B'
// (0x42), and upper case before lower case. '<' is also escaped inside the key.
TEST_F(MsgJsonTest, MapKeysInByteOrderAndEscaped) {
  types::PushSubscribeReq req;
  req.PutContract("b", true);
  req.PutContract("a", false);
  req.PutContract("B", true);
  req.PutContract("<", true);
  EXPECT_EQ(Write(Marshaler(), req), R"({"contract":{"\u003c":true,"B":true,"a":false,"b":true}})");

  // A present empty map is written as {} even without EmitDefaults.
  types::PushSubscribeReq empty_map;
  empty_map.MutableContract();
  EXPECT_EQ(Write(Marshaler(), empty_map), R"({"contract":{}})");
}

TEST_F(MsgJsonTest, TextEscapes) {
  types::PushSubscribeReq req;
  req.SetName(std::string("a<\n\"\\\t\x7f\xe2\x80\xa8\xff", 11));
  EXPECT_EQ(Write(Marshaler(), req), "{\"name\":\"a\\u003c\\n\\\"\\\\\\t\x7f\\u2028\\ufffd\"}");
}

// Each nesting level adds one Indent unit, names are followed by ": ", and every list element sits
// on its own line.
TEST_F(MsgJsonTest, Indented) {
  Marshaler m;
  m.Indent = "  ";
  Scalars s;
  s.i32 = 1;
  s.a.push_back(1);
  s.a.push_back(2);
  EXPECT_EQ(Write(m, s), "{\n  \"i32\": 1,\n  \"a\": [\n    1,\n    2\n  ]\n}");

  // An empty record under indentation becomes an open brace, an empty line and a close brace, not
  // "{}".
  EXPECT_EQ(Write(m, types::LeafNode()), "{\n\n}");

  // A present empty list gets a line feed and its closing bracket at the member's own indentation.
  Scalars empty_list;
  empty_list.a.set_present(true);
  EXPECT_EQ(Write(m, empty_list), "{\n  \"a\": [\n  ]\n}");

  // A record inside a list is indented two units beyond the member. Its byte-string log "ab" is
  // written as hex "0x6162".
  types::ReceiptData rd;
  rd.SetTy(2);
  types::ReceiptLog* log = rd.AddLogs();
  log->SetTy(1);
  log->SetLog("ab");
  EXPECT_EQ(Write(m, rd),
            "{\n  \"ty\": 2,\n  \"logs\": [\n    {\n      \"ty\": 1,\n      \"log\": \"0x6162\"\n"
            "    }\n  ]\n}");

  // A nested record member opens a deeper level, and its 64-bit balance is quoted. An empty nested
  // record (reqBlocks) prints the empty line at the inner level and its brace at the member's
  // level.
  types::ReceiptAccountTransfer transfer;
  transfer.MutablePrev()->SetBalance(5);
  EXPECT_EQ(Write(m, transfer), "{\n  \"prev\": {\n    \"balance\": \"5\"\n  }\n}");
  types::P2PRequest held;
  held.MutableReqBlocks();
  EXPECT_EQ(Write(m, held), "{\n  \"reqBlocks\": {\n\n  }\n}");

  types::PushSubscribeReq req;
  req.PutContract("x", true);
  EXPECT_EQ(Write(m, req), "{\n  \"contract\": {\n    \"x\": true\n  }\n}");
}

// ----- well-known types --------------------------------------------------------------------

TEST_F(MsgJsonTest, DurationAndTimestamp) {
  // Nanos appear as 3, 6 or 9 fractional digits: 500000000 gives ".500", 1000 gives ".000001" and
  // 1 gives ".000000001". A negative duration under one second keeps its sign ("-0.500s"). Nanos
  // must lie strictly between -1e9 and 1e9 and share the sign of a non-zero seconds value.
  struct Case {
    int64_t s;
    int32_t n;
    const char* want;  // empty: an error
    const char* error;
  };
  const Case durations[] = {
      {1, 0, R"("1s")", ""},
      {1, 500000000, R"("1.500s")", ""},
      {-1, -500000000, R"("-1.500s")", ""},
      {0, -500000000, R"("-0.500s")", ""},
      {0, 1, R"("0.000000001s")", ""},
      {0, 1000, R"("0.000001s")", ""},
      {0, 0, R"("0s")", ""},
      {1, -1, "", "signs of seconds and nanos do not match"},
      {0, 1000000000, "", "ns out of range (-1000000000, 1000000000)"},
      {0, -1000000000, "", "ns out of range (-1000000000, 1000000000)"},
  };
  for (const Case& c : durations) {
    SCOPED_TRACE(c.want);
    Duration d;
    d.seconds = c.s;
    d.nanos = c.n;
    auto out = Marshaler().MarshalToString(&d);
    if (*c.want) {
      ASSERT_TRUE(out.ok()) << out.error().Text();
      EXPECT_EQ(*out, c.want);
    } else {
      ASSERT_FALSE(out.ok());
      EXPECT_EQ(out.error().Text(), c.error);
    }
  }
  // 951782400 seconds is 946684800 (2000-01-01) plus 31 and 28 days, which lands on the leap day
  // 2000-02-29. Timestamp nanos must lie in [0, 1e9), so -1 fails even though a Duration would
  // accept it, and both failures are ErrTimestampRange.
  const Case stamps[] = {
      {0, 0, R"("1970-01-01T00:00:00Z")", ""},
      {0, 1000000, R"("1970-01-01T00:00:00.001Z")", ""},
      {1, 123456789, R"("1970-01-01T00:00:01.123456789Z")", ""},
      {951782400, 0, R"("2000-02-29T00:00:00Z")", ""},
      {-1, 0, R"("1969-12-31T23:59:59Z")", ""},
      {0, -1, "", "ns out of range [0, 1000000000)"},
      {0, 1000000000, "", "ns out of range [0, 1000000000)"},
  };
  for (const Case& c : stamps) {
    SCOPED_TRACE(c.want);
    Timestamp t;
    t.seconds = c.s;
    t.nanos = c.n;
    auto out = Marshaler().MarshalToString(&t);
    if (*c.want) {
      ASSERT_TRUE(out.ok()) << out.error().Text();
      EXPECT_EQ(*out, c.want);
    } else {
      ASSERT_FALSE(out.ok());
      EXPECT_EQ(out.error(), ErrTimestampRange);
      EXPECT_EQ(out.error().Text(), c.error);
    }
  }
}

// With no AnyResolver, the name after the last "/" is looked up in the registry. The decoded
// payload's members are written after "@type" in the same object, under the same indentation
// rules.
TEST_F(MsgJsonTest, AnyByRegistry) {
  Any any;
  any.url = "type.example.com/x/types.LeafNode";
  any.value = Unhex("0a 01 01 18 03");  // key 01, height 3
  EXPECT_EQ(Write(Marshaler(), any),
            R"({"@type":"type.example.com/x/types.LeafNode","key":"0x01","height":3})");
  Marshaler ind;
  ind.Indent = " ";
  EXPECT_EQ(Write(ind, any),
            "{\n \"@type\": \"type.example.com/x/types.LeafNode\",\n \"key\": \"0x01\",\n"
            " \"height\": 3\n}");

  struct Case {
    const char* url;
    const char* error;
  };
  // The looked-up name is the text after the last "/" (empty for "a/b/"), or the whole URL when
  // there is no "/". The registry here does not resolve the map-entry type, and each failure is
  // ErrUnknownMessageType with the name quoted.
  const Case unknown[] = {
      {"type.example.com/types.Nope", R"(unknown message type "types.Nope")"},
      {"types.Nope", R"(unknown message type "types.Nope")"},
      {"a/b/", R"(unknown message type "")"},
      {"x/types.PushSubscribeReq.ContractEntry",
       R"(unknown message type "types.PushSubscribeReq.ContractEntry")"},
  };
  for (const Case& c : unknown) {
    SCOPED_TRACE(c.url);
    Any bad;
    bad.url = c.url;
    auto out = Marshaler().MarshalToString(&bad);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), ErrUnknownMessageType);
    EXPECT_EQ(out.error().Text(), c.error);
  }

  // The payload's declared length runs past its end: the decoder's ErrRecordMalformed comes back
  // from Marshal.
  Any broken;
  broken.url = "/types.LeafNode";
  broken.value = Unhex("0a 05 01");  // length past the end
  auto out = Marshaler().MarshalToString(&broken);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), types::ErrRecordMalformed);
}

// It matches by URL suffix and creates a fresh empty Duration. Any other URL gets
// ErrRecordUnknownType with "no " and the URL, which the test expects back unchanged.
struct DurationResolver final : AnyResolver {
  common::Result<std::unique_ptr<types::Message>> Resolve(std::string_view url) const override {
    if (url.ends_with("/google.protobuf.Duration"))
      return std::unique_ptr<types::Message>(new Duration);
    return common::Error(types::ErrRecordUnknownType, "no " + std::string(url));
  }
};

// A payload of a well-known kind keeps its special form under a "value" member next to "@type",
// instead of having its members merged as LeafNode's were.
TEST_F(MsgJsonTest, AnyWithWellKnownPayload) {
  DurationResolver resolver;
  Marshaler m;
  m.AnyResolver = &resolver;
  Any any;
  any.url = "type.googleapis.com/google.protobuf.Duration";
  any.value = Unhex("08 01 10 80 ca b5 ee 01");  // 1 s, 500000000 ns
  EXPECT_EQ(Write(m, any),
            R"({"@type":"type.googleapis.com/google.protobuf.Duration","value":"1.500s"})");
  m.Indent = "  ";
  EXPECT_EQ(Write(m, any),
            "{\n  \"@type\": \"type.googleapis.com/google.protobuf.Duration\",\n"
            "  \"value\": \"1.500s\"\n}");

  // With a resolver set, the registry is not consulted: a LeafNode URL, which resolves by registry
  // in AnyByRegistry, fails here with the resolver's own error.
  Any other;
  other.url = "x/types.LeafNode";
  auto out = m.MarshalToString(&other);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), types::ErrRecordUnknownType);
  EXPECT_EQ(out.error().Text(), "no x/types.LeafNode");
}

// An Any that decodes from bytes through its field tables: type_url (string, 1), value (bytes, 2).
struct WireAny final : types::Message, WellKnown {
  // Unlike the in-memory Any, it decodes from bytes through kFields, so chains built by AnyChain
  // decode into it. An absent value reads as an empty payload.
  const types::MessageInfo& Info() const override { return kInfo; }
  WellKnownKind WellKnownType() const override { return WellKnownKind::kAny; }
  std::string_view TypeUrl() const override { return type_url; }
  std::string_view AnyBytes() const override { return value ? *value : std::string_view(); }
  std::string type_url;
  types::Bytes value;
  static const FieldInfo kFields[];
  static const uint16_t kOrder[];
  static const int16_t kByNumber[];
  static const types::MessageInfo kInfo;
};
// The key bytes 0x0a and 0x12 here are the ones AnyChain writes before type_url and value.
const FieldInfo WireAny::kFields[] = {
    {"type_url",
     "typeUrl",
     "TypeUrl",
     1,
     FieldKind::kString,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(WireAny, type_url),
     0,
     nullptr,
     nullptr,
     1,
     {0x0a}},
    {"value",
     "value",
     "Value",
     2,
     FieldKind::kBytes,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(WireAny, value),
     0,
     nullptr,
     nullptr,
     1,
     {0x12}},
};
const uint16_t WireAny::kOrder[] = {0, 1};
const int16_t WireAny::kByNumber[] = {-1, 0, 1};
const types::MessageInfo WireAny::kInfo = {"google.protobuf.Any",
                                           "Any",
                                           nullptr,
                                           0,
                                           kFields,
                                           2,
                                           kOrder,
                                           kByNumber,
                                           2,
                                           nullptr,
                                           0,
                                           &types::internal::MakeRecord<WireAny>,
                                           &types::internal::CopyRecord<WireAny>,
                                           &types::internal::DefaultRecord<WireAny>};

// A record with an Any member (field 1), built in memory.
struct AnyHolder final : types::Message {
  // It adds one record level above a WireAny, so every depth in the nesting-limit cases shifts by
  // one.
  const types::MessageInfo& Info() const override { return kInfo; }
  types::Ptr<WireAny> any;
  static const FieldInfo kFields[];
  static const uint16_t kOrder[];
  static const types::MessageInfo kInfo;
};
const FieldInfo AnyHolder::kFields[] = {
    {"any",
     "any",
     "Any",
     1,
     FieldKind::kMessage,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(AnyHolder, any),
     0,
     &WireAny::kInfo,
     nullptr,
     1,
     {0x0a}},
};
const uint16_t AnyHolder::kOrder[] = {0};
const types::MessageInfo AnyHolder::kInfo = {"test.AnyHolder",
                                             "AnyHolder",
                                             nullptr,
                                             0,
                                             kFields,
                                             1,
                                             kOrder,
                                             nullptr,
                                             1,
                                             nullptr,
                                             0,
                                             &types::internal::MakeRecord<AnyHolder>,
                                             &types::internal::CopyRecord<AnyHolder>,
                                             &types::internal::DefaultRecord<AnyHolder>};

// WireAnyResolver compares these URLs exactly, and the expected output repeats them as the "@type"
// texts.
constexpr std::string_view kWireAnyUrl = "x/test.WireAny";
constexpr std::string_view kLeafUrl = "x/types.LeafNode";
constexpr std::string_view kTransferUrl = "x/types.ReceiptAccountTransfer";

// Each match returns a fresh empty record. Any other URL fails with ErrRecordUnknownType and the
// URL as text.
struct WireAnyResolver final : AnyResolver {
  common::Result<std::unique_ptr<types::Message>> Resolve(std::string_view url) const override {
    if (url == kWireAnyUrl) return std::unique_ptr<types::Message>(new WireAny);
    if (url == kLeafUrl) return std::unique_ptr<types::Message>(new types::LeafNode);
    if (url == kTransferUrl)
      return std::unique_ptr<types::Message>(new types::ReceiptAccountTransfer);
    return common::Error(types::ErrRecordUnknownType, std::string(url));
  }
};

// Writes seven bits per byte, lowest group first, with the high bit set on every byte but the
// last. For 300: 300|0x80 converted to char keeps the low byte 0xac, then 300>>7 is 2, which is
// written as 0x02.
void AppendVarint(std::string* out, uint64_t v) {
  for (; v >= 0x80; v >>= 7) *out += static_cast<char>(v | 0x80);
  *out += static_cast<char>(v);
}

// The encoding of `levels` WireAny records, each the value of the one outside it; the innermost
// holds `leaf`, of type `leaf_url`. Put together from the wire form (a key byte and a length before
// each member) so that a long chain costs time linear in its size.
std::string AnyChain(int levels, std::string_view leaf_url, const std::string& leaf) {
  // Heads are built from the innermost level outward. Each head's value length is `inner`, the
  // size of everything nested inside it, and `inner` then grows by that head. For two levels with
  // an L-byte leaf: heads[1] declares L, and heads[0] declares L plus the size of heads[1].
  std::vector<std::string> heads(levels);  // heads[0] opens the outermost record
  size_t inner = leaf.size();
  for (int k = levels - 1; k >= 0; --k) {
    // Only the innermost level names the leaf's type; every outer level names WireAny, so each
    // payload decodes as yet another Any.
    const std::string_view url = k == levels - 1 ? leaf_url : kWireAnyUrl;
    std::string& head = heads[k];
    head += '\x0a';
    AppendVarint(&head, url.size());
    head += url;
    head += '\x12';
    AppendVarint(&head, inner);
    inner += head.size();
  }
  std::string out;
  // `inner` has become the total size of all heads plus the leaf, so one reservation covers the
  // result.
  out.reserve(inner);
  for (const std::string& head : heads) out += head;
  return out + leaf;
}

using common::testing::OnSmallStack;

TEST_F(MsgJsonTest, AnyInsideAnyStopsAtTheNestingLimit) {
  WireAnyResolver resolver;
  Marshaler m;
  m.AnyResolver = &resolver;
  types::LeafNode leaf;
  leaf.SetHeight(3);
  types::ReceiptAccountTransfer transfer;  // holds a record of its own
  transfer.MutablePrev()->SetBalance(5);
  const std::string leaf_bytes = *types::Encode(leaf);
  const std::string transfer_bytes = *types::Encode(transfer);

  WireAny inner, outer;  // the chain's encoding against the encoder's
  inner.type_url = kLeafUrl;
  inner.value = leaf_bytes;
  outer.type_url = kWireAnyUrl;
  outer.value = *types::Encode(inner);
  // Checks on a two-level chain that the hand-built bytes equal what the encoder produces for
  // nested WireAny records.
  ASSERT_EQ(AnyChain(2, kLeafUrl, leaf_bytes), *types::Encode(outer));

  // The outermost Any of an n-level chain, given to Marshal, stands at depth 0 and the innermost
  // at n - 1; so the leaf stands at n and the transfer's member at n + 1. In a holder, all of
  // them stand one deeper.
  struct Case {
    const char* name;
    bool held;
    bool transfer;  // the leaf is the transfer, else the leaf node
    int levels;
    bool ok;
  };
  // The boundary lies between depth 100 and depth 101. The transfer cases use one level fewer
  // because the transfer's prev member sits one deeper than the leaf: 99 levels put prev at 100.
  // The held cases also use one level fewer, for the holder.
  const Case cases[] = {
      {"leaf at 100", false, false, 100, true},
      {"leaf at 101", false, false, 101, false},
      {"leaf's member at 100", false, true, 99, true},
      {"leaf's member at 101", false, true, 100, false},
      {"held, leaf at 100", true, false, 99, true},
      {"held, leaf at 101", true, false, 100, false},
      {"20000 levels", false, false, 20000, false},
  };
  OnSmallStack([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      WireAny any;
      const std::string chain = c.transfer ? AnyChain(c.levels, kTransferUrl, transfer_bytes)
                                           : AnyChain(c.levels, kLeafUrl, leaf_bytes);
      // Decoding the outermost WireAny leaves its value as raw bytes, so even the 20000-level
      // chain must decode without error. Depth is only counted when Marshal decodes each payload
      // in turn.
      ASSERT_FALSE(types::Decode(chain, &any));
      AnyHolder holder;
      holder.any = types::Ptr<WireAny>(std::make_unique<WireAny>(std::move(any)));
      auto out = c.held ? m.MarshalToString(&holder) : m.MarshalToString(holder.any.get());
      if (!c.ok) {
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error(), types::ErrRecordMalformed);
        EXPECT_EQ(out.error().Text(), "records nested too deep");
        continue;
      }
      ASSERT_TRUE(out.ok()) << out.error().Text();
      // Each outer level writes an "@type" of WireAny and opens "value", because a WireAny payload
      // is itself a well-known Any. The closing braces count those levels-1 objects plus one for
      // the holder.
      std::string want = c.held ? R"({"any":)" : "";
      for (int k = 1; k < c.levels; ++k) want += R"({"@type":"x/test.WireAny","value":)";
      want += c.transfer ? R"({"@type":"x/types.ReceiptAccountTransfer","prev":{"balance":"5"}})"
                         : R"({"@type":"x/types.LeafNode","height":3})";
      want += std::string(c.levels - 1 + (c.held ? 1 : 0), '}');
      EXPECT_EQ(*out, want);
    }
  });
}

TEST_F(MsgJsonTest, ValueStructListAndWrappers) {
  auto number = [](double d) {
    Value v;
    v.held.kind = HeldValue::Kind::kNumber;
    v.held.number = d;
    return v;
  };
  struct NumCase {
    double d;
    const char* want;
  };
  // Non-finite numbers become the quoted texts "NaN", "Infinity" and "-Infinity". Finite ones use
  // exponent forms such as "1e+21" and "1e-7", and negative zero keeps its sign as "-0".
  const NumCase nums[] = {
      {std::nan(""), R"("NaN")"},
      {std::numeric_limits<double>::infinity(), R"("Infinity")"},
      {-std::numeric_limits<double>::infinity(), R"("-Infinity")"},
      {1.5, "1.5"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {-0.0, "-0"},
  };
  for (const NumCase& c : nums) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Write(Marshaler(), number(c.d)), c.want);
  }

  // A Value with kind kNothing fails with "nil Value" instead of being written as null.
  Value nothing;
  auto err = Marshaler().MarshalToString(&nothing);
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.error().Text(), "nil Value");

  Value null_v, text_v, bool_v;
  null_v.held.kind = HeldValue::Kind::kNull;
  text_v.held.kind = HeldValue::Kind::kString;
  text_v.held.text = "<x>";
  bool_v.held.kind = HeldValue::Kind::kBool;
  bool_v.held.boolean = true;
  ListValue list;
  list.values = {&null_v, &text_v};
  Value list_v;
  list_v.held.kind = HeldValue::Kind::kList;
  list_v.held.record = &list;
  Struct st;
  // The entries are given as z, b, a and are written sorted as a, b, z. The a entry has a null
  // pointer and becomes null, and b nests a ListValue through a Value of kind kList.
  st.fields = {{"z", &bool_v}, {"b", &list_v}, {"a", nullptr}};
  EXPECT_EQ(Write(Marshaler(), st), R"({"a":null,"b":[null,"\u003cx\u003e"],"z":true})");
  Marshaler ind;
  ind.Indent = "  ";
  EXPECT_EQ(Write(ind, list), "[\n    null,\n    \"\\u003cx\\u003e\"\n  ]");

  struct WrapCase {
    WellKnownKind kind;
    WrappedValue v;
    const char* want;
  };
  // The 64-bit wrappers are quoted and the 32-bit ones bare, matching plain members. Int32Value
  // reads i64 and UInt32Value reads u64. FloatValue 0.1f prints as "0.1", not the longer text of
  // its double value, and BytesValue is written in hex.
  const WrapCase wraps[] = {
      {WellKnownKind::kInt64Value, {.i64 = -5}, R"("-5")"},
      {WellKnownKind::kUInt64Value, {.u64 = 7}, R"("7")"},
      {WellKnownKind::kInt32Value, {.i64 = -3}, "-3"},
      {WellKnownKind::kUInt32Value, {.u64 = 3}, "3"},
      {WellKnownKind::kBoolValue, {.boolean = true}, "true"},
      {WellKnownKind::kDoubleValue, {.f64 = std::nan("")}, R"("NaN")"},
      {WellKnownKind::kFloatValue, {.f32 = 0.1f}, "0.1"},
      {WellKnownKind::kStringValue, {.text = "a&b"}, R"("a\u0026b")"},
      {WellKnownKind::kBytesValue, {.text = "\x01\x02"}, R"("0x0102")"},
  };
  for (const WrapCase& c : wraps) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Write(Marshaler(), Wrapper(c.kind, c.v)), c.want);
  }
}

// A record that writes its own JSON text.
struct Custom final : types::Message, CustomJson {
  const types::MessageInfo& Info() const override { return kNoFields; }
  common::Result<std::string> MarshalJSONPB(const Marshaler&) const override { return text; }
  static inline std::string text;
};

struct CustomResolver final : AnyResolver {
  common::Result<std::unique_ptr<types::Message>> Resolve(std::string_view) const override {
    return std::unique_ptr<types::Message>(new Custom);
  }
};

TEST_F(MsgJsonTest, CustomJsonAloneAndInAny) {
  // Written alone, the text comes out verbatim, with no reindenting. Inside an Any it is parsed,
  // compacted, merged after "@type" with its members sorted by name bytes, and its '<' escaped.
  Custom::text = R"({"z": 1, "a":"<"})";
  Marshaler m;
  m.Indent = "  ";
  EXPECT_EQ(Write(m, Custom()), Custom::text);  // exactly as given

  CustomResolver resolver;
  m.AnyResolver = &resolver;
  Any any;
  any.url = "x/test.Custom";
  // Compact whatever the indentation, members in byte order of their names.
  EXPECT_EQ(Write(m, any), R"({"@type":"x/test.Custom","a":"\u003c","z":1})");

  // A custom text that is not a JSON object cannot have its members merged beside "@type", so the
  // Any fails with ErrInvalidCustomJson.
  Custom::text = "[1]";
  auto out = m.MarshalToString(&any);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), ErrInvalidCustomJson);
}

// ----- calls and output ----------------------------------------------------------------------

struct FailingWriter final : Writer {
  // Counts every call, 0-based, and fails the one whose index equals fail_at. Only successful
  // pieces are appended to got.
  common::Error Write(std::string_view data) override {
    if (writes++ == fail_at) return common::Error(types::ErrRecordJson, "disk full");
    got.append(data);
    return {};
  }
  int writes = 0;
  // Must be set before the writer is used.
  int fail_at;
  std::string got;
};

TEST_F(MsgJsonTest, NilRecordAndFailingStream) {
  auto nil = Marshaler().MarshalToString(nullptr);
  ASSERT_FALSE(nil.ok());
  EXPECT_EQ(nil.error(), ErrMarshalNil);
  EXPECT_EQ(nil.error().Text(), "Marshal called with nil");

  FailingWriter w;
  // Fails the second piece: only "{" gets through. A count of 2 shows Marshal stops at the failed
  // write, and the stream's own error ("disk full") is returned unchanged.
  w.fail_at = 1;
  types::LeafNode n;
  common::Error e = Defaults().Marshal(&w, &n);
  EXPECT_EQ(e.Text(), "disk full");
  EXPECT_EQ(w.writes, 2);  // nothing is tried after the failed write
  EXPECT_EQ(w.got, "{");
}

}  // namespace
}  // namespace msgjson
