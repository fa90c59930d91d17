// The logger tree, values and the package's start-up.
#include <unistd.h>

#include <mutex>

#include "framework/common/fatal.h"
#include "framework/common/log/format_internal.h"
#include "framework/common/log/log.h"

namespace logging {
namespace internal {
Writer StdoutWriter();
}  // namespace internal

namespace {

// Completes an odd list of pairs with nil and reports the fix-up under the error key.
void Normalize(std::vector<Value>* pairs) {
  if (pairs->size() % 2 == 0) return;
  pairs->emplace_back(nullptr);
  pairs->emplace_back(kErrorKey);
  pairs->emplace_back("Normalized odd number of arguments by adding nil");
}

// Process-wide logger state, made once by Init and never destroyed: other threads may log while
// the process exits.
struct State {
  std::shared_ptr<Handler> stdout_handler;
  std::shared_ptr<Handler> stderr_handler;
  std::shared_ptr<Logger> root;
};

State* g_state = nullptr;
std::once_flag g_init_once;

State& GetState() {
  Init();
  return *g_state;
}

}  // namespace

Value::Value(const Ctx& ctx) {
  std::string plain = "map[";
  bool first = true;
  for (const auto& [k, v] : ctx) {
    if (!first) plain.push_back(' ');
    first = false;
    plain += k;
    plain.push_back(':');
    std::string formatted;
    internal::AppendValue(&formatted, v);
    plain += formatted;
  }
  plain.push_back(']');
  SetText(Kind::kString, plain);
}

Value Value::FormattedText(std::string text) {
  Value v;
  v.kind_ = Kind::kString;
  v.text_ = std::move(text);
  return v;
}

std::vector<Value> Logger::CtxPairs(const Ctx& ctx) {
  std::vector<Value> out;
  out.reserve(2 * ctx.size());
  for (const auto& [k, v] : ctx) {
    out.emplace_back(k);
    out.push_back(v);
  }
  return out;
}

std::shared_ptr<Logger> Logger::MakeRoot() { return std::make_shared<Logger>(); }

std::shared_ptr<Logger> Logger::NewWith(std::vector<Value> pairs) {
  Normalize(&pairs);
  auto child = std::make_shared<Logger>();
  child->ctx_.reserve(ctx_.size() + pairs.size());
  child->ctx_ = ctx_;
  for (Value& v : pairs) child->ctx_.push_back(std::move(v));
  child->max_level_.store(max_level_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  // The child's records flow into this logger's cell, and it adopts the level of the handler
  // that cell holds.
  child->SetHandler(h_);
  children_.push_back(child);
  return child;
}

void Logger::SetHandler(std::shared_ptr<Handler> h) {
  h_->Swap(std::move(h));
  const int level = h_->MaxLevel();
  max_level_.store(level, std::memory_order_relaxed);
  for (const auto& child : children_) child->SetMaxLevel(level);
}

void Logger::WriteWith(Lvl lvl, const Msg& msg, std::vector<Value> pairs) {
  Normalize(&pairs);
  Record r;
  r.Time = std::chrono::system_clock::now();
  r.Lvl = lvl;
  r.Msg.assign(msg.text.data(), msg.text.size());
  r.Ctx.reserve(ctx_.size() + pairs.size());
  r.Ctx = ctx_;
  for (Value& v : pairs) r.Ctx.push_back(std::move(v));
  r.Call = msg.call;
  (void)h_->Log(r);  // a failed write has nowhere to be reported
}

std::shared_ptr<Handler> StdoutHandler() { return GetState().stdout_handler; }
std::shared_ptr<Handler> StderrHandler() { return GetState().stderr_handler; }
const std::shared_ptr<Logger>& Root() { return GetState().root; }

void Init() {
  std::call_once(g_init_once, [] {
    common::RunStartupStep("logging", [] {
      auto* s = new State;
      s->stdout_handler = StreamHandler(internal::StdoutWriter(), LogfmtFormat());
      s->stderr_handler = StreamHandler(FdWriter(STDERR_FILENO), LogfmtFormat());
      if (IsTty(STDOUT_FILENO)) {
        s->stdout_handler = StreamHandler(internal::StdoutWriter(), TerminalFormat());
      }
      if (IsTty(STDERR_FILENO)) {
        s->stderr_handler = StreamHandler(FdWriter(STDERR_FILENO), TerminalFormat());
      }
      s->root = Logger::MakeRoot();
      s->root->SetHandler(s->stdout_handler);
      g_state = s;
    });
  });
}

}  // namespace logging
