// The framework's structured logger.
//
// A log call gives a message and alternating keys and values:
//
//   logger->Error("not found", "hash", hash_hex, "height", 12);
//
// The logger adds its fixed prefix pairs, stamps time, level and call site, drops the record when
// its level is less severe than the logger's maximum level, and hands it to a handler, which
// formats it as one line and writes it with one write. Loggers form a tree: `New` makes a child
// whose records flow through the parent's handler cell, so a handler set on the parent reaches
// every child.
//
// Values may be any of: nullptr, bool, char (a one-character text), integers, floats, texts,
// common::Error / common::ErrorValue, time points of the system clock, `Lvl`, `Lazy`, a `Ctx`,
// a list of Values, a type with a `String()` member (also through a pointer or smart pointer;
// null gives "nil"), and any type with an `operator<<` for std::ostream.
//
// Thread-safety: logging is safe from any thread. `New`, `SetHandler` and `SetMaxLevel` on one
// logger must not overlap with each other or with logging through that logger (they are meant
// for start-up). A record whose level is filtered out costs one relaxed atomic load and one
// comparison, and allocates nothing.
#ifndef FRAMEWORK_COMMON_LOG_LOG_H_
#define FRAMEWORK_COMMON_LOG_LOG_H_

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/common/error.h"

namespace logging {

// The call site of a log call. std::source_location where the standard library has it; else
// (clang before 15 with libstdc++) the same interface over the compiler's location builtins.
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
class CallSite {
 public:
  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    const char* function = __builtin_FUNCTION(),
                                    uint_least32_t line = __builtin_LINE()) noexcept {
    CallSite c;
    c.file_ = file;
    c.function_ = function;
    c.line_ = line;
    return c;
  }
  constexpr CallSite() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr uint_least32_t line() const noexcept { return line_; }
  constexpr uint_least32_t column() const noexcept { return 0; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  uint_least32_t line_ = 0;
};
#endif

// Log levels, most severe first.
enum Lvl : int {
  LvlCrit = 0,
  LvlError = 1,
  LvlWarn = 2,
  LvlInfo = 3,
  LvlDebug = 4,
};

// "crit", "eror", "warn", "info", "dbug"; "bad level" for any other value.
std::string_view String(Lvl lvl);

// The key under which the logger reports malformed key/value lists and failed lazy values.
inline constexpr std::string_view kErrorKey = "LOG_ERROR";

// Messages longer than this are not padded in the terminal format.
inline constexpr size_t termMsgJust = 40;

// A write to a log stream failed; the detail names the system error.
inline constexpr common::ErrorValue ErrLogWrite{"ErrLogWrite", "log write failed"};

class Value;

namespace internal {
template <class T>
concept HasString = requires(const T& t) {
  { t.String() } -> std::convertible_to<std::string_view>;
};
template <class T>
concept StringerPtr = requires(const T& t) {
  typename T::element_type;
  t.get();
}
&&HasString<std::remove_cv_t<typename T::element_type>>;
template <class T>
concept Streamable = requires(std::ostream& os, const T& t) {
  os << t;
};
}  // namespace internal

// A value computed only when a record is handled (by `LazyHandler`), so that costly values cost
// nothing when the record is filtered out. `Fn` returns the value; return a list of Values to
// give several.
struct Lazy {
  std::function<Value()> Fn;
};

// A map of keys to values; when it is the only argument of a log call or of `New`, it stands
// for its pairs (in key order).
using Ctx = std::map<std::string, Value>;

// One value of a record. Converted from the caller's argument only after the level check.
class Value {
 public:
  enum class Kind {
    kNil,
    kBool,
    kInt,
    kUint,
    kFloat64,
    kFloat32,
    kText,    // a genuine text: the only kind accepted as a key
    kString,  // the text form of a non-text value (an error's text, String(), operator<<)
    kTime,
    kList,
    kLazy,
  };
  using TimePoint = std::chrono::system_clock::time_point;

  Value() = default;  // nil
  template <class T>
  Value(const T& v) {  // NOLINT: implicit by design, log arguments convert silently
    Assign(v);
  }
  Value(const Ctx& ctx);  // NOLINT: the map's plain text form "map[k:v ...]"

  // Makes the text form of a non-text value; formatted like a text but not accepted as a key.
  static Value FormattedText(std::string text);

  Kind kind() const { return kind_; }
  bool b() const { return num_.b; }
  int64_t i() const { return num_.i; }
  uint64_t u() const { return num_.u; }
  double f64() const { return num_.f64; }
  float f32() const { return num_.f32; }
  // The text of kText and kString.
  const std::string& text() const { return text_; }
  TimePoint time() const { return time_; }
  const std::vector<Value>& list() const { return *list_; }
  const Lazy& lazy() const { return *lazy_; }

 private:
  template <class T>
  void Assign(const T& v);
  void SetText(Kind kind, std::string_view text) {
    kind_ = kind;
    text_.assign(text.data(), text.size());
  }

  Kind kind_ = Kind::kNil;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f64;
    float f32;
  } num_{};
  std::string text_;
  TimePoint time_{};
  std::shared_ptr<const std::vector<Value>> list_;
  std::shared_ptr<const Lazy> lazy_;
};

template <class T>
void Value::Assign(const T& v) {
  if constexpr (std::is_same_v<T, Value>) {
    *this = v;
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    kind_ = Kind::kNil;
  } else if constexpr (std::is_same_v<T, bool>) {
    kind_ = Kind::kBool;
    num_.b = v;
  } else if constexpr (std::is_same_v<T, char>) {
    SetText(Kind::kText, std::string_view(&v, 1));
  } else if constexpr (std::is_same_v<T, Lvl>) {
    SetText(Kind::kString, String(v));
  } else if constexpr (std::is_enum_v<T>) {
    Assign(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    kind_ = Kind::kInt;
    num_.i = v;
  } else if constexpr (std::is_integral_v<T>) {
    kind_ = Kind::kUint;
    num_.u = v;
  } else if constexpr (std::is_same_v<T, float>) {
    kind_ = Kind::kFloat32;
    num_.f32 = v;
  } else if constexpr (std::is_floating_point_v<T>) {
    kind_ = Kind::kFloat64;
    num_.f64 = static_cast<double>(v);
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    if (v == nullptr) return;  // nil
    SetText(Kind::kText, std::string_view(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    SetText(Kind::kText, std::string_view(v));
  } else if constexpr (std::is_same_v<T, common::Error>) {
    if (v.ok()) return;  // no error: nil
    SetText(Kind::kString, v.Text());
  } else if constexpr (std::is_same_v<T, common::ErrorValue>) {
    SetText(Kind::kString, v.text);
  } else if constexpr (std::is_same_v<T, TimePoint>) {
    kind_ = Kind::kTime;
    time_ = v;
  } else if constexpr (std::is_same_v<T, Lazy>) {
    kind_ = Kind::kLazy;
    lazy_ = std::make_shared<const Lazy>(v);
  } else if constexpr (std::is_same_v<T, std::vector<Value>>) {
    kind_ = Kind::kList;
    list_ = std::make_shared<const std::vector<Value>>(v);
  } else if constexpr (internal::HasString<T>) {
    SetText(Kind::kString, std::string_view(v.String()));
  } else if constexpr (std::is_pointer_v<T> &&
                       internal::HasString<std::remove_cv_t<std::remove_pointer_t<T>>>) {
    if (v == nullptr) return;  // a null reference has no text form: nil
    SetText(Kind::kString, std::string_view(v->String()));
  } else if constexpr (internal::StringerPtr<T>) {
    if (v.get() == nullptr) return;
    SetText(Kind::kString, std::string_view(v->String()));
  } else if constexpr (internal::Streamable<T>) {
    std::ostringstream os;
    os << v;
    SetText(Kind::kString, os.str());
  } else {
    static_assert(internal::Streamable<T>,
                  "log value needs String(), operator<< or a built-in type");
  }
}

// Names of the keys under which the key=value format writes the three fixed fields.
struct RecordKeyNames {
  std::string_view Time = "t";
  std::string_view Msg = "msg";
  std::string_view Lvl = "lvl";
};

// One log record. Handlers get it for the duration of one `Log` call.
struct Record {
  std::chrono::system_clock::time_point Time;
  ::logging::Lvl Lvl = LvlDebug;
  std::string Msg;
  // Alternating keys and values: the logger's prefix, then the call's normalised pairs.
  std::vector<Value> Ctx;
  // The call site of the logging call; no format prints it.
  CallSite Call;
  RecordKeyNames KeyNames;
};

// Formats one record as the bytes of one line (line feed included).
using Format = std::function<std::string(const Record&)>;

// Coloured format for terminals: level, [MM-DD|HH:MM:SS], message, pairs with coloured keys.
Format TerminalFormat();
// One key=value line: t=..., lvl=..., msg=..., then the record's pairs.
Format LogfmtFormat();

// Writes the bytes of one formatted line; the error is the handler's result.
using Writer = std::function<common::Error(std::string_view bytes)>;

// A writer on a file descriptor: one write call per line (repeated only for a partial write).
Writer FdWriter(int fd);

// Handles records. A handler's maximum level is only a value that loggers adopt when the
// handler is set on them; handlers themselves do not filter.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual common::Error Log(const Record& r) = 0;
  virtual int MaxLevel() const = 0;
  virtual void SetMaxLevel(int level) = 0;
};

// A handler cell whose content is replaced atomically; the other operations forward to it.
// An empty cell drops records and reports LvlDebug as its maximum level.
class SwapHandler final : public Handler {
 public:
  explicit SwapHandler(std::shared_ptr<Handler> h = nullptr) : handler_(std::move(h)) {}
  common::Error Log(const Record& r) override;
  int MaxLevel() const override;
  void SetMaxLevel(int level) override;
  void Swap(std::shared_ptr<Handler> h) { handler_.store(std::move(h)); }
  std::shared_ptr<Handler> Get() const { return handler_.load(); }

 private:
  std::atomic<std::shared_ptr<Handler>> handler_;
};

// Formats each record with `f` and writes the line to `w` in one write, serialised by a mutex
// of its own, with lazy values evaluated first (LazyHandler over SyncHandler over the base
// handler); maximum level LvlDebug.
std::shared_ptr<Handler> StreamHandler(Writer w, Format f);
// Calls h's Log under a mutex of its own; maximum level is h's at the time of wrapping.
std::shared_ptr<Handler> SyncHandler(std::shared_ptr<Handler> h);
// Replaces each Lazy value of a record by its result before passing the record to h; maximum
// level copied from h.
std::shared_ptr<Handler> LazyHandler(std::shared_ptr<Handler> h);

// The default handlers for standard output (through common::WriteStdout) and standard error:
// key=value lines, or terminal lines when the stream is a terminal. Made by Init().
std::shared_ptr<Handler> StdoutHandler();
std::shared_ptr<Handler> StderrHandler();

// Whether `fd` is a terminal (the TCGETS terminal-attributes query succeeds).
bool IsTty(int fd);

// The message of a log call, with the call site captured where the message is given.
struct Msg {
  template <class S>
  requires std::convertible_to<const S&, std::string_view> Msg(
      const S& s, CallSite loc = CallSite::current())  // NOLINT
      : text(s), call(loc) {}
  std::string_view text;
  CallSite call;
};

// A node of the logger tree.
class Logger {
 public:
  template <class... A>
  void Crit(Msg msg, const A&... a) {
    Write(LvlCrit, msg, a...);
  }
  template <class... A>
  void Error(Msg msg, const A&... a) {
    Write(LvlError, msg, a...);
  }
  template <class... A>
  void Warn(Msg msg, const A&... a) {
    Write(LvlWarn, msg, a...);
  }
  template <class... A>
  void Info(Msg msg, const A&... a) {
    Write(LvlInfo, msg, a...);
  }
  template <class... A>
  void Debug(Msg msg, const A&... a) {
    Write(LvlDebug, msg, a...);
  }

  // A child with this logger's prefix followed by the given pairs. Its records flow through
  // this logger's handler cell; its maximum level is that of the handler in the cell.
  template <class... A>
  std::shared_ptr<Logger> New(const A&... a) {
    return NewWith(Pairs(a...));
  }
  std::shared_ptr<Logger> NewWith(std::vector<Value> pairs);

  // What this logger's handler cell holds.
  std::shared_ptr<Handler> GetHandler() const { return h_->Get(); }
  // Stores h in the handler cell, adopts h's maximum level and pushes it to the direct children.
  void SetHandler(std::shared_ptr<Handler> h);
  // Sets this logger's maximum level only.
  void SetMaxLevel(int level) { max_level_.store(level, std::memory_order_relaxed); }

  // Makes a root logger: empty prefix, an empty handler cell, no children, maximum LvlDebug.
  static std::shared_ptr<Logger> MakeRoot();

  // Writes a record of level `lvl` with already converted pairs (normalised here); the level
  // is checked by the callers.
  void WriteWith(Lvl lvl, const Msg& msg, std::vector<Value> pairs);

  // Use MakeRoot or New.
  Logger() : h_(std::make_shared<SwapHandler>()) {}

 private:
  template <class... A>
  void Write(Lvl lvl, const Msg& msg, const A&... a) {
    if (static_cast<int>(lvl) > max_level_.load(std::memory_order_relaxed)) return;
    WriteWith(lvl, msg, Pairs(a...));
  }
  template <class... A>
  static std::vector<Value> Pairs(const A&... a) {
    if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, Ctx> && ...)) {
      return CtxPairs(a...);
    } else {
      std::vector<Value> out;
      out.reserve(sizeof...(A) + 3);  // room for the odd-count fix-up
      (out.emplace_back(a), ...);
      return out;
    }
  }

  static std::vector<Value> CtxPairs(const Ctx& ctx);

  std::vector<Value> ctx_;
  std::shared_ptr<SwapHandler> h_;
  std::vector<std::shared_ptr<Logger>> children_;
  std::atomic<int> max_level_{LvlDebug};
};

// The root logger (made by Init()).
const std::shared_ptr<Logger>& Root();

// A child of the root logger with the given prefix pairs.
template <class... A>
std::shared_ptr<Logger> New(const A&... a) {
  return Root()->New(a...);
}

// The package's start-up: the standard output and standard error handlers (key=value lines,
// terminal lines where the stream is a terminal), then the root logger on StdoutHandler.
// Runs once; later calls (and the accessors above, before it) find it done.
void Init();

}  // namespace logging

#endif  // FRAMEWORK_COMMON_LOG_LOG_H_
