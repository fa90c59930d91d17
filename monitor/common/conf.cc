#include "monitor/common/conf.h"

#include <stdio.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/common/stdout_writer.h"

namespace monitor::common {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

::common::Result<std::optional<std::string>> LineReader::Next() {
  if (done_ || file_ == nullptr) return std::optional<std::string>();
  char* buf = nullptr;
  size_t cap = 0;
  errno = 0;
  const ssize_t n = ::getline(&buf, &cap, file_);
  if (n < 0) {
    const int err = errno;
    const bool failed = std::ferror(file_) != 0;
    std::free(buf);
    done_ = true;
    if (failed) {
      return ::common::Error(ErrConfRead, "read " + path_ + ": " + std::strerror(err ? err : EIO));
    }
    return std::optional<std::string>();
  }
  std::string line(buf, static_cast<size_t>(n));
  std::free(buf);
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return std::optional<std::string>(std::move(line));
}

::common::Result<std::FILE*> OpenConfFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return ::common::Error(ErrConfRead, "open " + path + ": " + std::strerror(errno));
  }
  return file;
}

::common::Result<std::string> FilterEnvValue(std::string_view raw) {
  const std::string_view value = TrimSpace(raw);
  if (value.size() < 3 || !value.starts_with("${") || !value.ends_with("}")) {
    return std::string(value);
  }
  const std::string_view inner = value.substr(2, value.size() - 3);
  const size_t colon = inner.find(':');
  const std::string name(TrimSpace(inner.substr(0, colon)));
  if (!name.empty()) {
    const char* env = std::getenv(name.c_str());
    if (env != nullptr && *env != '\0') return std::string(TrimSpace(env));
  }
  if (colon != std::string_view::npos) return std::string(TrimSpace(inner.substr(colon + 1)));
  if (name.empty()) {
    return ::common::Error(ErrConfNoValue, "empty reference " + std::string(value));
  }
  return ::common::Error(ErrConfNoValue, "environment variable " + name +
                                             " is unset or empty and " + std::string(value) +
                                             " has no default");
}

std::string RedactUrlPassword(std::string_view value) {
  const size_t scheme_end = value.find("://");
  if (scheme_end == std::string_view::npos) return std::string(value);
  const size_t authority_start = scheme_end + 3;
  const size_t authority_end = value.find_first_of("/?#", authority_start);
  const std::string_view authority = value.substr(
      authority_start, authority_end == std::string_view::npos ? std::string_view::npos
                                                               : authority_end - authority_start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(value);
  const size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(value);
  std::string out(value.substr(0, authority_start + colon + 1));
  out.append("xxxxx");
  out.append(value.substr(authority_start + at));
  return out;
}

::common::Result<ConfMap> ReadConfFile(const std::string& path) {
  auto opened = OpenConfFile(path);
  if (!opened) return opened.error();
  LineReader reader(*opened, path);
  ConfMap map;
  while (true) {
    auto next = reader.Next();
    if (!next) return next.error();
    if (!next->has_value()) break;
    const std::string& line = **next;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view key_piece = std::string_view(line).substr(0, eq);
    const std::string_view raw_value = std::string_view(line).substr(eq + 1);
    auto value = FilterEnvValue(raw_value);
    if (!value) {
      return ::common::Error(
          value.error().Value() ? *value.error().Value() : ErrConfNoValue,
          std::string(TrimSpace(key_piece)) + ": " + std::string(value.error().Text()));
    }
    map.insert_or_assign(std::string(TrimSpace(key_piece)), std::move(*value));
    std::string echo;
    echo.reserve(line.size());
    // The echo shows the line as written, except a password inside a URL, which would otherwise
    // end up in whatever collects the agent's output.
    echo.append(key_piece).append("=").append(RedactUrlPassword(raw_value));
    ::common::WriteStdoutLine(echo);
  }
  return map;
}

}  // namespace monitor::common
