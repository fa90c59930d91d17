// The dynamic values of a chain's configuration tables, and the rules by which typed lookups read
// them.
//
// Thread-safety: plain values; the free functions are pure.
#ifndef FRAMEWORK_TYPES_VALUE_H_
#define FRAMEWORK_TYPES_VALUE_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace types {

class Value;
using ValueList = std::vector<Value>;

// One configuration value: nothing, a boolean, a 32- or 64-bit signed integer, an unsigned 64-bit
// integer, a floating-point number, a text or a list of values. Typed lookups accept only the
// kinds they name (see ValueToInt and friends).
class Value {
 public:
  using Storage = std::variant<std::monostate, bool, int32_t, int64_t, uint64_t, double,
                               std::string, ValueList>;

  Value() = default;
  Value(bool v) : v_(v) {}                      // NOLINT: implicit by design
  Value(int32_t v) : v_(v) {}                   // NOLINT
  Value(int64_t v) : v_(v) {}                   // NOLINT
  Value(uint64_t v) : v_(v) {}                  // NOLINT
  Value(double v) : v_(v) {}                    // NOLINT
  Value(std::string v) : v_(std::move(v)) {}    // NOLINT
  Value(const char* v) : v_(std::string(v)) {}  // NOLINT
  Value(ValueList v) : v_(std::move(v)) {}      // NOLINT

  const Storage& storage() const { return v_; }

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&v_);
  }

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  Storage v_;
};

// The integer rule: a 64-bit signed integer as it is; a text that begins "0x" (lower-case x)
// parsed whole as hexadecimal into 64 unsigned bits and returned with the same bits; 0 for every
// other value (decimal texts, "0X...", texts that do not parse or overflow, booleans, 32-bit
// integers, floating-point numbers).
int64_t ValueToInt(const Value& v);

// The text when `v` holds a text, else the empty text.
std::string ValueToString(const Value& v);

// The texts among the elements of a list, in order; an empty list for any other value.
std::vector<std::string> ValueToStringList(const Value& v);

}  // namespace types

#endif  // FRAMEWORK_TYPES_VALUE_H_
