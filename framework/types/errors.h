// The core types' shared error values.
//
// Each value is one constant `common::ErrorValue`; operations return it unchanged and callers
// compare by identity (`err == types::ErrNotFound`), never by text: `ErrFromHex` and
// `ErrPrivKeyFromBytes` share the text "ErrFromHex" and are still different errors. The values
// are constant-initialised, so they exist before any start-up code runs.
//
// Thread-safety: immutable; safe to read from any thread.
#ifndef FRAMEWORK_TYPES_ERRORS_H_
#define FRAMEWORK_TYPES_ERRORS_H_

#include <array>
#include <cstddef>

#include "framework/common/error.h"

namespace types {

#define TYPES_ERROR_VALUE(name, text) inline constexpr ::common::ErrorValue name{#name, text};
#include "framework/types/error_values.def"
#undef TYPES_ERROR_VALUE

// Every error value of the package, in the order in which they are made.
inline constexpr std::array kAllErrorValues = {
#define TYPES_ERROR_VALUE(name, text) &name,
#include "framework/types/error_values.def"
#undef TYPES_ERROR_VALUE
};

inline constexpr std::size_t kErrorValueCount = 176;
static_assert(kAllErrorValues.size() == kErrorValueCount);

}  // namespace types

#endif  // FRAMEWORK_TYPES_ERRORS_H_
