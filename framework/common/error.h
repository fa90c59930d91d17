// Error values and Result<T>.
//
// An error value is one statically made `ErrorValue` (a name and a text). An `Error` refers to one
// such value, optionally with a detail text that replaces the value's text when shown (for errors
// that must quote what went wrong, such as the bad byte of a hex string). Errors compare by the
// identity of the value they refer to; an empty `Error` means success. Both `Error` and `Result`
// must be looked at: dropping one is a compile-time warning.
//
// Thread-safety: `Error` and `Result` are plain values; error values are immutable.
#ifndef FRAMEWORK_COMMON_ERROR_H_
#define FRAMEWORK_COMMON_ERROR_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/common/fatal.h"

namespace common {

// One error value. Define each once, at namespace scope, as `constexpr ErrorValue` (or
// `inline constexpr` in a header) so that its address is its identity.
struct ErrorValue {
  std::string_view name;
  std::string_view text;
};

class [[nodiscard]] Error {
 public:
  // Success.
  constexpr Error() = default;
  // The error value itself; its text is the value's text.
  constexpr Error(const ErrorValue& value) : value_(&value) {}  // NOLINT: implicit by design
  // The error value with a detail text shown in place of the value's text.
  Error(const ErrorValue& value, std::string detail)
      : value_(&value), detail_(std::make_shared<const std::string>(std::move(detail))) {}

  // True when this is a failure.
  constexpr explicit operator bool() const { return value_ != nullptr; }
  constexpr bool ok() const { return value_ == nullptr; }

  // The text to show: the detail when one was given, else the value's text; empty for success.
  std::string_view Text() const {
    if (detail_) return *detail_;
    return value_ ? value_->text : std::string_view();
  }
  // The name of the error value; empty for success.
  std::string_view Name() const { return value_ ? value_->name : std::string_view(); }
  // The error value this error refers to (nullptr for success).
  constexpr const ErrorValue* Value() const { return value_; }

  // Identity comparison: two errors are equal when they refer to the same error value.
  friend bool operator==(const Error& a, const Error& b) { return a.value_ == b.value_; }
  friend bool operator==(const Error& a, const ErrorValue& b) { return a.value_ == &b; }

 private:
  const ErrorValue* value_ = nullptr;
  std::shared_ptr<const std::string> detail_;
};

// Ends the process for a Result whose value was asked for while it held `error`.
[[noreturn]] inline void FatalNoValue(const Error& error) {
  std::string message = "value of a failed Result asked for: ";
  message += error.Name().empty() ? std::string_view("no error") : error.Name();
  if (!error.Text().empty() && error.Text() != error.Name()) {
    message += " (";
    message += error.Text();
    message += ')';
  }
  Fatal(message);
}

// A value or an error. A Result holding an error holds no value.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}       // NOLINT: implicit by design
  Result(Error error) : error_(std::move(error)) {}   // NOLINT: implicit by design
  Result(const ErrorValue& error) : error_(error) {}  // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The error; success when ok().
  const Error& error() const { return error_; }

  // The value. Asking a Result that holds an error for its value is a fault of the caller: the
  // process ends through Fatal, naming the error.
  T& value() & { return Held(); }
  const T& value() const& { return Held(); }
  T&& value() && { return std::move(Held()); }
  T* operator->() { return &Held(); }
  const T* operator->() const { return &Held(); }
  T& operator*() & { return Held(); }
  const T& operator*() const& { return Held(); }
  // The value, or `fallback` when this holds an error.
  T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

 private:
  T& Held() {
    if (!value_) [[unlikely]] {
      FatalNoValue(error_);
    }
    return *value_;
  }
  const T& Held() const {
    if (!value_) [[unlikely]] {
      FatalNoValue(error_);
    }
    return *value_;
  }

  std::optional<T> value_;
  Error error_;
};

}  // namespace common

#endif  // FRAMEWORK_COMMON_ERROR_H_
