/*
 * Re-indents compact JSON in one pass over its characters. A string flag lets punctuation inside
 * strings be copied untouched, and a depth counter sets the indent of each new line.
 */
#include "framework/types/json_indent_internal.h"

namespace types::internal {

std::string IndentJson(std::string_view compact, std::string_view indent) {
  std::string out;
  out.reserve(compact.size() * 2);
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  auto newline = [&] {
    out.push_back('\n');
    for (int i = 0; i < depth; ++i) out.append(indent);
  };
  for (size_t i = 0; i < compact.size(); ++i) {
    char c = compact[i];
    if (in_string) {
      out.push_back(c);
      // The character after a backslash is copied as it is, so an escaped quote does not end the
      // string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        out.push_back(c);
        break;
      case '{':
      case '[': {
        char close = c == '{' ? '}' : ']';
        out.push_back(c);
        // An empty {} or [] is written as one token and consumes its closer, so it changes neither
        // the depth nor the line.
        if (i + 1 < compact.size() && compact[i + 1] == close) {
          out.push_back(close);
          ++i;
        } else {
          ++depth;
          newline();
        }
        break;
      }
      case '}':
      case ']':
        // Depth drops before the newline, so the closer lines up with the line that holds its
        // opener.
        --depth;
        newline();
        out.push_back(c);
        break;
      case ',':
        out.push_back(c);
        newline();
        break;
      case ':':
        // Only colons outside strings get the space; any other character, whitespace included, is
        // copied unchanged.
        out.append(": ");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace types::internal
