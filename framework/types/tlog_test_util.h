// Test helpers of the core types: capture of tlog's lines and death-test text matching.
#ifndef FRAMEWORK_TYPES_TLOG_TEST_UTIL_H_
#define FRAMEWORK_TYPES_TLOG_TEST_UTIL_H_

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/common/log/log.h"
#include "framework/types/tlog.h"

namespace types::testing {

struct LoggedLine {
  int level;
  std::string msg;
  // The record's pairs as texts, prefix first.
  std::vector<std::string> ctx;
};

// Sends tlog's records to a list for the life of the object, then restores the handler.
class TlogCapture {
 public:
  TlogCapture() : saved_(Tlog()->GetHandler()), handler_(std::make_shared<Sink>()) {
    Tlog()->SetHandler(handler_);
  }
  ~TlogCapture() { Tlog()->SetHandler(saved_); }

  std::vector<LoggedLine> lines() const {
    std::lock_guard<std::mutex> lock(handler_->mu);
    return handler_->lines;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const LoggedLine& l : lines()) out.push_back(l.msg);
    return out;
  }

 private:
  struct Sink final : logging::Handler {
    ::common::Error Log(const logging::Record& r) override {
      LoggedLine line{r.Lvl, r.Msg, {}};
      for (const logging::Value& v : r.Ctx) line.ctx.push_back(v.text());
      std::lock_guard<std::mutex> lock(mu);
      lines.push_back(std::move(line));
      return {};
    }
    int MaxLevel() const override { return logging::LvlDebug; }
    void SetMaxLevel(int) override {}
    mutable std::mutex mu;
    std::vector<LoggedLine> lines;
  };

  std::shared_ptr<logging::Handler> saved_;
  std::shared_ptr<Sink> handler_;
};

// A regular expression that matches `text` literally, for EXPECT_EXIT.
inline std::string Literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\.^$|()[]{}*+?").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace types::testing

#endif  // FRAMEWORK_TYPES_TLOG_TEST_UTIL_H_
