#include "monitor/common/conf.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/common/stdout_writer.h"

namespace monitor::common {
namespace {

// Bytes asked of each read(2): small against the limit, large against a line.
constexpr size_t kReadChunkBytes = 64u << 10;

// The reader reads no further into a file than its first kConfFileLimitBytes bytes and the one
// byte after them, which tells a file that ends at the limit from one that goes on. A line whose
// end (the offset just after its "\n") comes to this offset holds that byte: it reaches beyond
// the limit.
constexpr size_t kReadEndOffset = kConfFileLimitBytes + 1;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

::common::Error LineReader::Fail(std::string_view cause) {
  done_ = true;
  buffer_ = std::string();
  return ::common::Error(ErrConfRead, "read " + path_ + ": " + std::string(cause));
}

::common::Result<std::optional<std::string>> LineReader::Next() {
  if (done_ || file_.get() < 0) return std::optional<std::string>();
  // Memory that runs out while the buffer grows or a line is copied fails the read.
  try {
    while (true) {
      const size_t nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        const size_t line_end = offset_ + nl + 1;  // the file offset just after the "\n"
        if (line_end >= kReadEndOffset) break;
        std::string line = buffer_.substr(start_, nl - start_);
        start_ = scanned_ = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return std::optional<std::string>(std::move(line));
      }
      scanned_ = buffer_.size();
      if (read_bytes_ >= kReadEndOffset) break;  // no "\n" up to there
      if (end_of_file_) {
        done_ = true;
        if (start_ == buffer_.size()) return std::optional<std::string>();
        return std::optional<std::string>(buffer_.substr(start_));
      }
      // Drop what was returned, then read no further than kReadEndOffset.
      buffer_.erase(0, start_);
      offset_ += start_;
      scanned_ -= start_;
      start_ = 0;
      const size_t want = std::min(kReadChunkBytes, kReadEndOffset - read_bytes_);
      const size_t old_size = buffer_.size();
      buffer_.resize(old_size + want);
      ssize_t n;
      do {
        n = ::read(file_.get(), buffer_.data() + old_size, want);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return Fail(std::strerror(errno));
      buffer_.resize(old_size + static_cast<size_t>(n));
      read_bytes_ += static_cast<size_t>(n);
      if (n == 0) end_of_file_ = true;
    }
  } catch (const std::bad_alloc&) {
    return Fail(std::strerror(ENOMEM));
  }
  return Fail("longer than " + std::to_string(kConfFileLimitBytes >> 20) + " MiB");
}

::common::Result<FileDescriptor> OpenConfFile(const std::string& path) {
  auto file = OpenFileToRead(path);
  if (!file) {
    return ::common::Error(ErrConfRead, "open " + path + ": " + std::string(file.error().Text()));
  }
  return std::move(*file);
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
  // Every "scheme://" starts a URL whose authority (up to "/", "?" or "#") may hold user
  // information; a URL can stand inside another one's query, so the search goes on after each.
  // The next "://" is looked for from the authority's start: an authority holds no "/", so the
  // spans masked come in order and each byte is looked at a bounded number of times.
  std::string out;
  size_t copied = 0;
  size_t from = 0;
  while (true) {
    const size_t scheme_end = value.find("://", from);
    if (scheme_end == std::string_view::npos) break;
    const size_t authority_start = scheme_end + 3;
    from = authority_start;
    const size_t authority_end =
        std::min(value.find_first_of("/?#", authority_start), value.size());
    const std::string_view authority =
        value.substr(authority_start, authority_end - authority_start);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) continue;
    const size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) continue;
    const size_t password_start = authority_start + colon + 1;
    out.append(value.substr(copied, password_start - copied));
    out.append("xxxxx");
    copied = authority_start + at;
  }
  out.append(value.substr(copied));
  return out;
}

::common::Result<ConfMap> ReadConfFile(const std::string& path) {
  auto opened = OpenConfFile(path);
  if (!opened) return opened.error();
  LineReader reader(std::move(*opened), path);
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
