/*
 * Checks the encoder and decoder against RFC 4648 vectors and checks that malformed text is
 * rejected.
 */
#include "framework/common/base64.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Base64Test, RoundTripsRfcVectors) {
  struct Case {
    std::string_view raw, text;
  };
  constexpr Case kCases[] = {{"", ""},
                             {"f", "Zg=="},
                             {"fo", "Zm8="},
                             {"foo", "Zm9v"},
                             {"foob", "Zm9vYg=="},
                             {"fooba", "Zm9vYmE="},
                             {"foobar", "Zm9vYmFy"},
                             {"TotalFeeKey:", "VG90YWxGZWVLZXk6"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(Base64Encode(c.raw), c.text);
    auto back = Base64Decode(c.text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.raw);
  }
  // Built with an explicit length so that the trailing zero byte is encoded.
  EXPECT_EQ(Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Base64Test, RejectsMalformedText) {
  // The cases are wrong length, padding too early or in a non-final group, non-zero leftover bits
  // and a character outside the alphabet.
  for (std::string_view bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zh==", "Zm9*", "=Zm9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Base64Decode(bad).has_value());
  }
}

}  // namespace
}  // namespace common
