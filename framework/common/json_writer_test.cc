/*
 * Tests the JSON writer's escaping, float forms and separator placement against exact expected
 * text. Each escape case also checks that JsonStringSize equals the length of the expected output,
 * so the counting path and the writing path cannot drift apart.
 */
#include "framework/common/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace common {
namespace {

TEST(JsonWriterTest, EscapesTexts) {
  struct Case {
    std::string_view in, want;
  };
  const Case kCases[] = {
      {"abc", R"("abc")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string_view("\b\f\x01\x1f\0", 5), R"("\u0008\u000c\u0001\u001f\u0000")"},
      {"<a href='x'>&</a>", R"("\u003ca href='x'\u003e\u0026\u003c/a\u003e")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"a\xffz\xe2\x82", R"("a\ufffdz\ufffd\ufffd")"},
      {"/\x7f\xc3\xa9", "\"/\x7f\xc3\xa9\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    std::string out;
    AppendJsonString(&out, c.in);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(JsonStringSize(c.in), c.want.size());
  }
}

TEST(JsonWriterTest, WritesFloatsShortestAtTheirWidth) {
  struct Case {
    double in;
    std::string_view want;
  };
  const Case kCases[] = {
      {5, "5"},
      {2.86, "2.86"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.25e-10, "1.25e-10"},
      {-0.5, "-0.5"},
      {0, "0"},
      {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    std::string out;
    AppendJsonFloat64(&out, c.in);
    EXPECT_EQ(out, c.want);
  }
  std::string f32;
  AppendJsonFloat32(&f32, 12.3f);  // float64 of it would be 12.300000190734863
  EXPECT_EQ(f32, "12.3");
}

TEST(JsonWriterTest, PlacesCommasAndColons) {
  JsonWriter w;
  w.BeginObject();
  w.Key("a");
  w.Int(-1);
  w.Key("b");
  w.BeginArray();
  // The largest uint64 checks that Uint writes the full unsigned range with no sign.
  w.Uint(18446744073709551615u);
  w.Bool(true);
  w.Null();
  // The nested empty object gets its own has_items_ entry, so "{}" has nothing inside, while the
  // enclosing array puts a comma before it.
  w.BeginObject();
  w.EndObject();
  w.EndArray();
  w.Key("c");
  w.Raw("{}");
  w.Key("d");
  w.String("x");
  w.EndObject();
  EXPECT_EQ(w.str(), R"({"a":-1,"b":[18446744073709551615,true,null,{}],"c":{},"d":"x"})");
}

}  // namespace
}  // namespace common
