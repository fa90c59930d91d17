#include "framework/common/error.h"

#include <gtest/gtest.h>

namespace common {
namespace {

constexpr ErrorValue kErrA{"ErrA", "ErrA"};
constexpr ErrorValue kErrB{"ErrB", "ErrA"};  // same text, different value

TEST(ErrorTest, IdentityNotText) {
  Error ok;
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ok.ok());
  Error a = kErrA, b = kErrB;
  EXPECT_TRUE(a);
  EXPECT_EQ(a.Text(), b.Text());
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == kErrA);
  Error detailed(kErrA, "bad byte 'z'");
  EXPECT_TRUE(detailed == a);
  EXPECT_EQ(detailed.Text(), "bad byte 'z'");
  EXPECT_EQ(detailed.Name(), "ErrA");
}

TEST(ErrorTest, ResultHoldsValueOrError) {
  Result<int> good = 5;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 5);
  Result<int> bad = kErrB;
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error() == kErrB);
  EXPECT_EQ(bad.value_or(7), 7);
}

}  // namespace
}  // namespace common
