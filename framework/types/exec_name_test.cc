// Executor-name rules on a parallel chain and on a main chain.
#include "framework/types/exec_name.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/types/config.h"
#include "framework/types/exec_type.h"
#include "framework/types/exec_type_test_util.h"

namespace types {
namespace {

// Builds a configuration with only a title and a coin symbol; the tests expect "user.p.alpha." to
// make a parallel chain and "corvane" a main one.
std::unique_ptr<CorvaneConfig> Chain(std::string title) {
  CorvaneConfigParts parts;
  parts.title = std::move(title);
  parts.coinSymbol = "cvn";
  return std::make_unique<CorvaneConfig>(std::move(parts));
}

struct Case {
  std::string_view in;
  std::string_view want;
};

TEST(ExecName, QualifiesOnParallelChainsOnly) {
  auto para = Chain("user.p.alpha.");
  auto main = Chain("corvane");
  // Covers each branch of ExecName: an unqualified name gets the title, another chain's "user.p."
  // name is left alone, and the one-character and empty names show that the "#" strip needs more
  // than one character.
  const Case on_para[] = {{"token", "user.p.alpha.token"},
                          {"user.p.beta.token", "user.p.beta.token"},
                          {"#token", "token"},
                          {"#", "user.p.alpha.#"},
                          {"", "user.p.alpha."}};
  for (const Case& c : on_para) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ExecName(*para, c.in), c.want);
  }
  // On a main chain only the "#" strip applies.
  const Case on_main[] = {{"token", "token"}, {"#token", "token"}, {"#", "#"}};
  for (const Case& c : on_main) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ExecName(*main, c.in), c.want);
  }

  EXPECT_EQ(GetParaExec(*para, "user.p.alpha.token"), "token");
  EXPECT_EQ(GetParaExec(*para, "user.p.beta.token"), "user.p.beta.token");
  EXPECT_EQ(GetParaExec(*main, "user.p.alpha.token"), "user.p.alpha.token");
  EXPECT_TRUE(IsMyParaExecName(*para, "user.p.alpha.token"));
  EXPECT_FALSE(IsMyParaExecName(*para, "user.p.beta.token"));
  // False because the main chain's title lacks the "user.p." prefix that IsMyParaExecName also
  // requires, even though the name does start with the title.
  EXPECT_FALSE(IsMyParaExecName(*main, "corvanetoken"));
}

TEST(ExecName, ParallelAndRealNames) {
  // The third-point cases: a point at the very end, or no third point, leaves the name unchanged,
  // and a nested title is stripped just once.
  const Case para_names[] = {{"user.p.alpha.token", "token"},
                             {"user.p.alpha.", "user.p.alpha."},
                             {"user.p.alpha", "user.p.alpha"},
                             {"user.p.alpha.user.p.beta.x", "user.p.beta.x"},
                             {"coins", "coins"},
                             {"", ""}};
  for (const Case& c : para_names) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(GetParaExecName(c.in), c.want);
  }
  // GetRealExecName strips one title, returns a still-qualified name whole, and otherwise takes
  // the segment after "user." only when that segment is non-empty.
  const Case real_names[] = {{"user.p.alpha.user.evm.xyz", "evm"},
                             {"user.evm", "evm"},
                             {"user.evm.xyz", "evm"},
                             {"user.", "user."},
                             {"user..x", "user..x"},
                             {"user.p.alpha.user.p.beta.x", "user.p.beta.x"},
                             {"user.p.alpha.token", "token"},
                             {"user.p.alpha", "user.p.alpha"},
                             {"coins", "coins"}};
  for (const Case& c : real_names) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(GetRealExecName(c.in), c.want);
  }

  struct TitleCase {
    std::string_view in;
    std::string_view title;
    bool ok;
  };
  const TitleCase titles[] = {{"user.p.alpha.token", "user.p.alpha.", true},
                              {"user.p.alpha", "", false},
                              {"user.p..x", "user.p..", true},
                              {"token", "", false}};
  for (const TitleCase& c : titles) {
    SCOPED_TRACE(c.in);
    auto [title, ok] = GetParaExecTitleName(c.in);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST(ExecName, ExecutorTypeLookupGoesThroughTheRealName) {
  auto token = std::make_shared<testing::FakeExecutorType>();
  testing::ScopedExecutor reg("token", token);
  // Each lookup goes through GetRealExecName, so three spellings reach the "token" registration.
  // "user.p.alpha." keeps its title because its third point ends it, and nothing is registered
  // under that name.
  EXPECT_EQ(LoadExecutorType("user.p.alpha.token"), token);
  EXPECT_EQ(LoadExecutorType("token"), token);
  EXPECT_EQ(LoadExecutorType("user.token.x"), token);
  EXPECT_EQ(LoadExecutorType("coins"), nullptr);
  EXPECT_EQ(LoadExecutorType("user.p.alpha."), nullptr);
}

}  // namespace
}  // namespace types
