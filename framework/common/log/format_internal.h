// Value and line formatting shared by the two formats; internal to the logger package.
#ifndef FRAMEWORK_COMMON_LOG_FORMAT_INTERNAL_H_
#define FRAMEWORK_COMMON_LOG_FORMAT_INTERNAL_H_

#include <string>
#include <string_view>

#include "framework/common/log/log.h"

namespace logging::internal {

// Appends `text` escaped: unchanged when it needs neither quotes nor escapes, else with
// backslash, quotation mark, line feed, carriage return and tab escaped, invalid UTF-8 bytes
// replaced by U+FFFD, and quotation marks around it when it holds a character at or below the
// blank, an "=" or a quotation mark.
void AppendEscaped(std::string* out, std::string_view text);

// Appends the formatted value as both formats write it.
void AppendValue(std::string* out, const Value& v);

// Appends the time as 2006-01-02T15:04:05-0700 in local time.
void AppendLogfmtTime(std::string* out, Value::TimePoint t);

// Appends alternating keys and values, one blank between pairs, with the key coloured when
// `color` is not 0, then a line feed.
void AppendPairs(std::string* out, const std::vector<Value>& ctx, int color);

// The ANSI colour code of a level (0 for an unknown level).
int LevelColor(Lvl lvl);

}  // namespace logging::internal

#endif  // FRAMEWORK_COMMON_LOG_FORMAT_INTERNAL_H_
