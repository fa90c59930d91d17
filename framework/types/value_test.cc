/*
 * Checks the typed readers of configuration values against the rules in value.h, case by case.
 * Only a 64-bit integer or a text beginning "0x" gives ValueToInt a nonzero result, only texts
 * give ValueToString one, and ValueToStringList keeps just the text elements of a list.
 */
#include "framework/types/value.h"

#include <gtest/gtest.h>

namespace types {
namespace {

TEST(ValueToInt, Rules) {
  struct Case {
    const char* name;
    Value v;
    int64_t want;
  };
  const Case kCases[] = {
      {"int64", Value(int64_t{31}), 31},
      {"negative int64", Value(int64_t{-7}), -7},
      {"lower-case hex", Value("0x1f"), 31},
      {"upper-case digits", Value("0xAbC"), 0xabc},
      {"upper-case X", Value("0XFF"), 0},
      {"decimal text", Value("31"), 0},
      {"sixteen f", Value("0xffffffffffffffff"), -1},
      {"top bit", Value("0x8000000000000000"), INT64_MIN},
      {"seventeen digits overflow", Value("0x1ffffffffffffffff"), 0},
      {"leading zeros fit", Value("0x000000000000000001f"), 31},
      {"prefix alone", Value("0x"), 0},
      {"one character", Value("0"), 0},
      {"bad digit", Value("0x1g"), 0},
      {"sign", Value("0x-1"), 0},
      {"blank", Value("0x 1"), 0},
      {"int32", Value(int32_t{31}), 0},
      {"uint64", Value(uint64_t{31}), 0},
      {"double", Value(31.0), 0},
      {"bool", Value(true), 0},
      {"nothing", Value(), 0},
      {"list", Value(ValueList{Value(int64_t{1})}), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueToInt(c.v), c.want);
  }
}

TEST(ValueToString, OnlyTexts) {
  EXPECT_EQ(ValueToString(Value("abc")), "abc");
  EXPECT_EQ(ValueToString(Value(int64_t{5})), "");
  EXPECT_EQ(ValueToString(Value(true)), "");
  EXPECT_EQ(ValueToString(Value(ValueList{Value("a")})), "");
}

TEST(ValueToStringList, KeepsTextElementsInOrder) {
  const Value mixed(ValueList{Value("a"), Value(int64_t{1}), Value("b"), Value(true),
                              Value(ValueList{Value("nested")}), Value("")});
  // Only the text elements are kept, in order. The nested list and the boolean are dropped, while
  // the empty text is kept.
  EXPECT_EQ(ValueToStringList(mixed), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_TRUE(ValueToStringList(Value("a")).empty());
  EXPECT_TRUE(ValueToStringList(Value()).empty());
}

}  // namespace
}  // namespace types
