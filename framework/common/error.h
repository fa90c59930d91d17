// Error values and Result<T>.
//
// An error value is one statically made `ErrorValue` (a name and a text). An `Error` refers to one
// such value, optionally with a detail text that replaces the value's text when shown (for errors
// that must quote what went wrong, such as the bad byte of a hex string). Errors compare by the
// identity of the value they refer to; an empty `Error` means success.
//
// Thread-safety: `Error` and `Result` are plain values; error values are immutable.
#ifndef FRAMEWORK_COMMON_ERROR_H_
#define FRAMEWORK_COMMON_ERROR_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace common {

// One error value. Define each once, at namespace scope, as `constexpr ErrorValue` (or
// `inline constexpr` in a header) so that its address is its identity.
struct ErrorValue {
  std::string_view name;
  std::string_view text;
};

class Error {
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

// A value or an error. A Result holding an error holds no value.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  Result(const ErrorValue& error) : error_(error) {}  // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The error; success when ok().
  const Error& error() const { return error_; }

  // The value; only valid when ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  // The value, or `fallback` when this holds an error.
  T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace common

#endif  // FRAMEWORK_COMMON_ERROR_H_
