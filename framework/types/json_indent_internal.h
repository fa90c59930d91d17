// Re-indentation of compact JSON text for display views.
#ifndef FRAMEWORK_TYPES_JSON_INDENT_INTERNAL_H_
#define FRAMEWORK_TYPES_JSON_INDENT_INTERNAL_H_

#include <string>
#include <string_view>

namespace types::internal {

// `compact` (valid compact JSON) with one line per member or element, each nesting level indented
// by `indent`, ": " after keys, and empty objects and arrays kept as {} and [].
std::string IndentJson(std::string_view compact, std::string_view indent);

}  // namespace types::internal

#endif  // FRAMEWORK_TYPES_JSON_INDENT_INTERNAL_H_
