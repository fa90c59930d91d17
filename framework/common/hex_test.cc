/*
 * Tests hex encoding and decoding against tables of inputs and exact expected results. The cases
 * cover the prefix, odd digit counts, mixed case, texts shorter than two characters and the first
 * bad character. Each decoding case runs both FromHex overloads. A round trip over all 256 byte
 * values then ties ToHex and FromHex together.
 */
#include "framework/common/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

TEST(ToHex, Forms) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {std::string("\x00\xab", 2), "0x00ab"},
      {"\x01", "0x01"},
      {"\xff\x10\x7f", "0xff107f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(ToHex(c.bytes), c.want);
    std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(ToHex(span), c.want);
  }
}

TEST(FromHex, Table) {
  struct Case {
    std::string_view in;
    std::string want;  // the bytes given back, also on failure
    bool ok;
    std::string_view detail;  // error text when !ok
  };
  // Odd counts trace as follows: "0x123g4" drops the prefix to "123g4", five digits. The lone "1"
  // becomes 0x01 and "23" becomes 0x23, then "g" fails, leaving those two bytes. A bad byte
  // outside the printable range, such as space, NUL or 0xff, is named by its code only.
  const Case cases[] = {
      {"", "", true, ""},
      {"f", "", true, ""},  // shorter than two characters: nothing, no error
      {"z", "", true, ""},  // even a bad single character
      {"0x", "", true, ""},
      {"0X", "", true, ""},
      {"0xabc", "\x0a\xbc", true, ""},
      {"ABCD", "\xab\xcd", true, ""},
      {"0XaBcD", "\xab\xcd", true, ""},
      {"abc", "\x0a\xbc", true, ""},
      {"0x0", std::string("\x00", 1), true, ""},
      {"00", std::string("\x00", 1), true, ""},
      {"x0", "", false, "invalid hex character 0x78 'x'"},  // no prefix: x is a bad digit
      {"0xzz", "", false, "invalid hex character 0x7a 'z'"},
      {"0x12zz", "\x12", false, "invalid hex character 0x7a 'z'"},
      {"12az", "\x12", false, "invalid hex character 0x7a 'z'"},
      {"0x123g4", "\x01\x23", false, "invalid hex character 0x67 'g'"},  // read as 0123g4
      {"g12", "", false, "invalid hex character 0x67 'g'"},
      {"0x0x", "", false, "invalid hex character 0x78 'x'"},
      {"12 345", "\x12", false, "invalid hex character 0x20"},
      {std::string_view("12\x00", 4), "\x12", false, "invalid hex character 0x00"},
      {"12\xff"
       "0",
       "\x12", false, "invalid hex character 0xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    // Seeding out with "stale" shows that FromHex replaces the contents on every path, including
    // early success and failure.
    std::string out = "stale";
    const Error err = FromHex(c.in, &out);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(err.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(err, ErrInvalidHexChar);
      EXPECT_EQ(err.Text(), c.detail);
    }
    // The struct-returning overload must agree on both the bytes and the success flag; its error
    // text is not checked a second time.
    const HexDecoded both = FromHex(c.in);
    EXPECT_EQ(both.bytes, c.want);
    EXPECT_EQ(both.error.ok(), c.ok);
  }
}

TEST(FromHex, RoundTripsEveryByte) {
  std::string all;
  // Each byte value 0 to 255 appears once, so every lower-case digit pair that ToHex can produce,
  // from 00 to ff, is decoded.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string back;
  ASSERT_TRUE(FromHex(ToHex(all), &back).ok());
  EXPECT_EQ(back, all);
}

}  // namespace
}  // namespace common
