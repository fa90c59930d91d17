#include "framework/common/error.h"

#include <gtest/gtest.h>

#include <string>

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

// Taking the value of a Result that holds an error is a caller's fault, in every build: the
// process ends through Fatal with a line that names the error.
TEST(ErrorDeathTest, ValueOfAFailedResultEndsTheProcess) {
  const struct {
    const char* name;
    void (*use)();
    const char* line;
  } kCases[] = {
      {"value", [] { (void)Result<int>(kErrA).value(); }, "ErrA"},
      {"star on a const",
       [] {
         const Result<int> r = kErrB;
         (void)*r;
       },
       "ErrB \\(ErrA\\)"},
      {"arrow", [] { (void)Result<std::string>(Error(kErrA, "bad byte z"))->size(); },
       "ErrA \\(bad byte z\\)"},
      {"moved value",
       [] {
         Result<std::string> r = kErrA;
         std::string taken = std::move(r).value();
       },
       "ErrA"},
      {"no value and no error", [] { (void)*Result<int>(Error()); }, "no error"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.use(), ::testing::ExitedWithCode(kFatalExitStatus),
                std::string("^value of a failed Result asked for: ") + c.line + "\n$");
  }
}

}  // namespace
}  // namespace common
