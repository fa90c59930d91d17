/*
 * Checks ValidUtf8 against valid text and each kind of rejected sequence, and that ToValidUtf8
 * replaces invalid input byte by byte and keeps the spare capacity asked for.
 */
#include "framework/common/utf8.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Utf8Test, ValidatesStrictly) {
  struct Case {
    std::string_view in;
    bool valid;
  };
  const Case kCases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9", true},           // é
      {"\xe2\x80\xa8", true},       // U+2028
      {"\xf0\x9f\x98\x80", true},   // U+1F600
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x82", false},          // truncated
      {"\x80", false},              // stray continuation
      {"\xff", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(ValidUtf8(c.in), c.valid);
  }
}

TEST(Utf8Test, ReplacesEachInvalidByte) {
  // The truncated E2 82 becomes two replacements, one per byte, while the z after it survives.
  EXPECT_EQ(ToValidUtf8("a\xe2\x82z"), "a\xef\xbf\xbd\xef\xbf\xbdz");
  EXPECT_EQ(ToValidUtf8("\xc3\xa9"), "\xc3\xa9");
  // A stray FF and a lone 80 around a valid three-byte character each become U+FFFD.
  const std::string spared = ToValidUtf8("\xff\xe2\x82\xac\x80", 64);
  EXPECT_EQ(spared, "\xef\xbf\xbd\xe2\x82\xac\xef\xbf\xbd");
  EXPECT_GE(spared.capacity() - spared.size(), 64u);
}

}  // namespace
}  // namespace common
