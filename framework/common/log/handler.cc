// Handlers: the base handler over a function, the swap cell, the sync and lazy wrappers, the
// stream handler, writers and terminal detection.
#include <errno.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "framework/common/log/log.h"
#include "framework/common/stdout_writer.h"
#include "framework/common/thread_annotations.h"
#include "framework/common/write_all.h"

namespace logging {
namespace {

using HandleFunc = std::function<common::Error(const Record&)>;

// The ordinary handler: a function and a maximum level that loggers adopt.
class BaseHandler final : public Handler {
 public:
  BaseHandler(HandleFunc fn, int max_level) : fn_(std::move(fn)), max_level_(max_level) {}
  common::Error Log(const Record& r) override { return fn_(r); }
  int MaxLevel() const override { return max_level_.load(std::memory_order_relaxed); }
  void SetMaxLevel(int level) override { max_level_.store(level, std::memory_order_relaxed); }

 private:
  const HandleFunc fn_;
  std::atomic<int> max_level_;
};

common::Error ErrnoError(std::string_view what) {
  std::string detail(what);
  detail += ": ";
  detail += std::strerror(errno);
  return common::Error(ErrLogWrite, std::move(detail));
}

bool HasLazy(const Record& r) {
  for (size_t i = 1; i < r.Ctx.size(); i += 2) {
    if (r.Ctx[i].kind() == Value::Kind::kLazy) return true;
  }
  return false;
}

}  // namespace

common::Error SwapHandler::Log(const Record& r) {
  const std::shared_ptr<Handler> h = handler_.load();
  return h ? h->Log(r) : common::Error();
}

int SwapHandler::MaxLevel() const {
  const std::shared_ptr<Handler> h = handler_.load();
  return h ? h->MaxLevel() : LvlDebug;
}

void SwapHandler::SetMaxLevel(int level) {
  const std::shared_ptr<Handler> h = handler_.load();
  if (h) h->SetMaxLevel(level);
}

std::shared_ptr<Handler> StreamHandler(Writer w, Format f) {
  auto base = std::make_shared<BaseHandler>(
      [w = std::move(w), f = std::move(f)](const Record& r) { return w(f(r)); }, LvlDebug);
  return LazyHandler(SyncHandler(std::move(base)));
}

std::shared_ptr<Handler> SyncHandler(std::shared_ptr<Handler> h) {
  const int max_level = h ? h->MaxLevel() : LvlDebug;
  auto mu = std::make_shared<common::Mutex>();
  return std::make_shared<BaseHandler>(
      [h = std::move(h), mu = std::move(mu)](const Record& r) {
        if (!h) return common::Error();
        common::MutexLock lock(*mu);
        return h->Log(r);
      },
      max_level);
}

std::shared_ptr<Handler> LazyHandler(std::shared_ptr<Handler> h) {
  const int max_level = h ? h->MaxLevel() : LvlDebug;
  return std::make_shared<BaseHandler>(
      [h = std::move(h)](const Record& r) {
        if (!h) return common::Error();
        if (!HasLazy(r)) return h->Log(r);
        Record evaluated = r;
        bool failed = false;
        for (size_t i = 1; i < evaluated.Ctx.size(); i += 2) {
          Value& v = evaluated.Ctx[i];
          if (v.kind() != Value::Kind::kLazy) continue;
          if (!v.lazy().Fn) {
            // The failure itself takes the value's place.
            v = Value::FormattedText("INVALID_LAZY, not func: {Fn:nil}");
            failed = true;
            continue;
          }
          Value result = v.lazy().Fn();
          v = std::move(result);
        }
        if (failed) {
          evaluated.Ctx.emplace_back(kErrorKey);
          evaluated.Ctx.emplace_back("bad lazy");
        }
        return h->Log(evaluated);
      },
      max_level);
}

Writer FdWriter(int fd) {
  return [fd](std::string_view bytes) -> common::Error {
    if (common::WriteAll(fd, bytes)) return common::Error();
    return ErrnoError("log write");
  };
}

bool IsTty(int fd) {
  struct termios t;
  return ::ioctl(fd, TCGETS, &t) == 0;
}

namespace internal {

// Standard output goes through the process-wide writer so that log lines never interleave
// with other output mid-line.
Writer StdoutWriter() {
  return [](std::string_view bytes) -> common::Error {
    if (common::WriteStdout(bytes)) return common::Error();
    return ErrnoError("standard output");
  };
}

}  // namespace internal
}  // namespace logging
