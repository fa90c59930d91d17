// The terminal and key=value formats and the value formatting they share.
#include <time.h>

#include <charconv>
#include <cmath>

#include "framework/common/log/format_internal.h"
#include "framework/common/log/log.h"
#include "framework/common/utf8.h"

namespace logging {
namespace internal {
namespace {

// Wrapping struct tm lets ToLocal return a zero-initialized time by value.
struct LocalTime {
  struct tm tm;
};

// Whole seconds are taken with floor, so a time half a second before the epoch maps to -1 s, not
// 0. The seconds are then broken down in the process's local zone with the reentrant localtime_r.
LocalTime ToLocal(Value::TimePoint t) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  const time_t tt = static_cast<time_t>(secs);
  LocalTime lt{};
  localtime_r(&tt, &lt.tm);
  return lt;
}

// Always two digits: 7 gives "07", and larger values keep only their last two digits, so 123 gives
// "23".
void AppendTwo(std::string* out, int v) {
  out->push_back(static_cast<char>('0' + (v / 10) % 10));
  out->push_back(static_cast<char>('0' + v % 10));
}

void AppendInt(std::string* out, int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, res.ptr);
}

void AppendUint(std::string* out, uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, res.ptr);
}

// Fixed point with exactly three decimals.
void AppendFloat(std::string* out, double v) {
  if (std::isnan(v)) {
    out->append("NaN");
    return;
  }
  if (std::isinf(v)) {
    out->append(v > 0 ? "+Inf" : "-Inf");
    return;
  }
  char buf[400];  // the largest double has 309 integer digits
  // Exactly three rounded decimals: 2.5 gives "2.500" and 1.0/3 gives "0.333". A value near 1e308
  // is written with all of its integer digits.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  out->append(buf, res.ptr);
}

// The plain text form of a value, before escaping: what lists and maps show of their elements.
void AppendPlain(std::string* out, const Value& v) {
  using Kind = Value::Kind;
  switch (v.kind()) {
    case Kind::kNil:
      out->append("nil");
      break;
    case Kind::kBool:
      out->append(v.b() ? "true" : "false");
      break;
    case Kind::kInt:
      AppendInt(out, v.i());
      break;
    case Kind::kUint:
      AppendUint(out, v.u());
      break;
    case Kind::kFloat64:
      AppendFloat(out, v.f64());
      break;
    case Kind::kFloat32:
      // A float32 is widened first, so 12.3f prints as "12.300" from its double value.
      AppendFloat(out, static_cast<double>(v.f32()));
      break;
    case Kind::kText:
    case Kind::kString:
      // Texts go in raw; any escaping is applied afterwards by the caller to the whole plain
      // result.
      out->append(v.text());
      break;
    case Kind::kTime:
      AppendLogfmtTime(out, v.time());
      break;
    // Elements are formatted plainly and separated by single spaces, so a list of 1, "a b" and
    // true gives "[1 a b true]" with the inner text unquoted.
    case Kind::kList: {
      out->push_back('[');
      bool first = true;
      for (const Value& e : v.list()) {
        if (!first) out->push_back(' ');
        first = false;
        AppendPlain(out, e);
      }
      out->push_back(']');
      break;
    }
    case Kind::kLazy:
      // A lazy value shows only whether its function is set; the function is not called.
      out->append(v.lazy().Fn ? "{Fn:func}" : "{Fn:nil}");
      break;
  }
}

}  // namespace

// The first pass decides whether quoting or backslash escaping is needed at all, so plain text
// goes out in one append. Bytes up to space, "=" and '"' force quotes; bytes from 0x80 up never
// do. A backslash alone is escaped without quotes, so a\b gives a\\b, while "a b" is written
// quoted.
void AppendEscaped(std::string* out, std::string_view text) {
  bool quotes = false;
  bool escapes = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == '=' || c == '"') quotes = true;
    if (c == '\\' || c == '"' || c == '\n' || c == '\r' || c == '\t') escapes = true;
  }
  if (!quotes && !escapes) {
    out->append(text);
    return;
  }
  if (quotes) out->push_back('"');
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case '"':
        out->push_back('\\');
        out->push_back(c);
        ++i;
        continue;
      case '\n':
        out->append("\\n");
        ++i;
        continue;
      case '\r':
        out->append("\\r");
        ++i;
        continue;
      case '\t':
        out->append("\\t");
        ++i;
        continue;
      default:
        break;
    }
    // Other ASCII bytes, including control characters other than \n, \r and \t, are copied as they
    // are inside the quotes.
    if (static_cast<unsigned char>(c) < 0x80) {
      out->push_back(c);
      ++i;
      continue;
    }
    char32_t rune;
    // A byte that decodes to the replacement character with width 1 is written as U+FFFD's
    // encoding. A valid sequence, including one that really encodes U+FFFD, is copied byte for
    // byte.
    const size_t width = common::DecodeUtf8(text, i, &rune);
    if (rune == common::kReplacementChar && width == 1) {
      common::AppendUtf8(out, common::kReplacementChar);
    } else {
      out->append(text.substr(i, width));
    }
    i += width;
  }
  if (quotes) out->push_back('"');
}

void AppendLogfmtTime(std::string* out, Value::TimePoint t) {
  const LocalTime lt = ToLocal(t);
  const int year = lt.tm.tm_year + 1900;
  // Years 0 to 9999 are zero-padded to four digits through two AppendTwo calls, so 987 gives
  // "0987". Other years are written with as many digits as needed and a minus sign when negative.
  if (year >= 0 && year <= 9999) {
    AppendTwo(out, year / 100);
    AppendTwo(out, year % 100);
  } else {
    AppendInt(out, year);
  }
  out->push_back('-');
  AppendTwo(out, lt.tm.tm_mon + 1);
  out->push_back('-');
  AppendTwo(out, lt.tm.tm_mday);
  out->push_back('T');
  AppendTwo(out, lt.tm.tm_hour);
  out->push_back(':');
  AppendTwo(out, lt.tm.tm_min);
  out->push_back(':');
  AppendTwo(out, lt.tm.tm_sec);
  // tm_gmtoff is the zone's offset from UTC in seconds and is written as a sign and HHMM with no
  // colon. For example, -16200 s is -270 min and gives "-0430", while zero gives "+0000".
  const long off_min = lt.tm.tm_gmtoff / 60;
  const long abs_min = off_min < 0 ? -off_min : off_min;
  out->push_back(off_min < 0 ? '-' : '+');
  AppendTwo(out, static_cast<int>(abs_min / 60));
  AppendTwo(out, static_cast<int>(abs_min % 60));
}

// Scalar kinds and times go out in plain form, and texts are escaped. Lists and lazy values are
// first rendered plainly into a temporary and then escaped as a whole, so "[1 2]" gets quotes
// because of its space.
void AppendValue(std::string* out, const Value& v) {
  using Kind = Value::Kind;
  switch (v.kind()) {
    case Kind::kNil:
    case Kind::kBool:
    case Kind::kInt:
    case Kind::kUint:
    case Kind::kFloat64:
    case Kind::kFloat32:
    case Kind::kTime:
      AppendPlain(out, v);  // never needs quotes or escapes
      return;
    case Kind::kText:
    case Kind::kString:
      AppendEscaped(out, v.text());
      return;
    case Kind::kList:
    case Kind::kLazy: {
      std::string plain;
      AppendPlain(&plain, v);
      AppendEscaped(out, plain);
      return;
    }
  }
}

// ctx alternates key and value, and an odd count gives the last key kNil as its value, shown as
// key=nil. Pairs are separated by one space, and the newline is written even when ctx is empty.
void AppendPairs(std::string* out, const std::vector<Value>& ctx, int color) {
  static const Value kNil;
  for (size_t i = 0; i < ctx.size(); i += 2) {
    if (i != 0) out->push_back(' ');
    const Value& key = ctx[i];
    const Value& value = i + 1 < ctx.size() ? ctx[i + 1] : kNil;
    std::string_view k;
    const Value* v;
    // Only the kText kind qualifies as a key. Any other kind, kString included, is printed as the
    // value of kErrorKey, and the value that followed it is not printed.
    if (key.kind() == Value::Kind::kText) {
      k = key.text();
      v = &value;
    } else {
      // A key must be a text; the offending key is shown as the value of the error key.
      k = kErrorKey;
      v = &key;
    }
    // With a color, only the key is wrapped in an SGR escape: ESC[, the number and "m", then the
    // key, then ESC[0m to reset before "=". The value stays uncolored.
    if (color != 0) {
      out->append("\x1b[");
      AppendInt(out, color);
      out->push_back('m');
      out->append(k);
      out->append("\x1b[0m=");
    } else {
      out->append(k);
      out->push_back('=');
    }
    AppendValue(out, *v);
  }
  out->push_back('\n');
}

// A nonzero result is used as an SGR parameter; 0 for an unlisted level makes the callers write no
// color sequences.
int LevelColor(Lvl lvl) {
  switch (lvl) {
    case LvlCrit:
      return 35;
    case LvlError:
      return 31;
    case LvlWarn:
      return 33;
    case LvlInfo:
      return 32;
    case LvlDebug:
      return 36;
  }
  return 0;
}

}  // namespace internal

// Each listed level maps to a four-letter name; any other value gives "bad level".
std::string_view String(Lvl lvl) {
  switch (lvl) {
    case LvlCrit:
      return "crit";
    case LvlError:
      return "eror";
    case LvlWarn:
      return "warn";
    case LvlInfo:
      return "info";
    case LvlDebug:
      return "dbug";
  }
  return "bad level";
}

Format TerminalFormat() {
  return [](const Record& r) {
    std::string b;
    // The reservation is only an estimate: the fixed prefix, the message and about 24 bytes per
    // context element. Longer output just grows the string.
    b.reserve(128 + r.Msg.size() + 24 * r.Ctx.size());
    const int color = internal::LevelColor(r.Lvl);
    if (color != 0) {
      b.append("\x1b[");
      internal::AppendInt(&b, color);
      b.push_back('m');
    }
    // Upper-cases the name by subtracting 32 from each a-z byte, so "eror" shows as "EROR". The
    // color sequence wraps only the name.
    for (char c : String(r.Lvl)) b.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    if (color != 0) b.append("\x1b[0m");
    const internal::LocalTime lt = internal::ToLocal(r.Time);
    // The terminal time shows month, day and clock only, as [MM-DD|HH:MM:SS], with no year or
    // zone.
    b.push_back('[');
    internal::AppendTwo(&b, lt.tm.tm_mon + 1);
    b.push_back('-');
    internal::AppendTwo(&b, lt.tm.tm_mday);
    b.push_back('|');
    internal::AppendTwo(&b, lt.tm.tm_hour);
    b.push_back(':');
    internal::AppendTwo(&b, lt.tm.tm_min);
    b.push_back(':');
    internal::AppendTwo(&b, lt.tm.tm_sec);
    b.append("] ");
    b.append(r.Msg);
    // This space is always written, so a record with no context ends in a space before its
    // newline.
    b.push_back(' ');
    // Pads short messages so that the pairs of consecutive lines start in one column.
    if (!r.Ctx.empty() && r.Msg.size() < termMsgJust) b.append(termMsgJust - r.Msg.size(), ' ');
    internal::AppendPairs(&b, r.Ctx, color);
    return b;
  };
}

Format LogfmtFormat() {
  return [](const Record& r) {
    std::string b;
    b.reserve(64 + r.Msg.size() + 24 * r.Ctx.size());
    // The three key names come from the record and are written raw; only the level and message
    // values are escaped.
    b.append(r.KeyNames.Time);
    b.push_back('=');
    internal::AppendLogfmtTime(&b, r.Time);
    b.push_back(' ');
    b.append(r.KeyNames.Lvl);
    b.push_back('=');
    internal::AppendEscaped(&b, String(r.Lvl));
    b.push_back(' ');
    b.append(r.KeyNames.Msg);
    b.push_back('=');
    internal::AppendEscaped(&b, r.Msg);
    // With no context, no trailing space is written, and AppendPairs still supplies the final
    // newline.
    if (!r.Ctx.empty()) b.push_back(' ');
    internal::AppendPairs(&b, r.Ctx, 0);
    return b;
  };
}

}  // namespace logging
