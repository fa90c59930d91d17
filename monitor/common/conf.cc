#include "monitor/common/conf.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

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

// A trimmed value of the form "${" name [":" default] "}": the text between the braces split at
// its first ":", both parts untrimmed; the default is absent when there is no ":".
struct Reference {
  std::string_view name;
  std::optional<std::string_view> fallback;
};

std::optional<Reference> AsReference(std::string_view value) {
  if (value.size() < 3 || !value.starts_with("${") || !value.ends_with("}")) return std::nullopt;
  const std::string_view inner = value.substr(2, value.size() - 3);
  const size_t colon = inner.find(':');
  Reference ref{inner.substr(0, colon), std::nullopt};
  if (colon != std::string_view::npos) ref.fallback = inner.substr(colon + 1);
  return ref;
}

// Bytes [begin, end) of a text.
struct Span {
  size_t begin;
  size_t end;
};

// The password in the authority of `text` that starts at `start` and ends at the first "/", "?"
// or "#": from the first ":" to the last "@" of the authority; nothing without an "@" after a
// ":". The HTTP library ends the user information at the first "@" (and mostly refuses a host
// that holds another one): masking up to the last also hides a password written with an "@".
std::optional<Span> AuthorityPassword(std::string_view text, size_t start) {
  const size_t end = std::min(text.find_first_of("/?#", start), text.size());
  const std::string_view authority = text.substr(start, end - start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return Span{start + colon + 1, start + at};
}

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The HTTP library takes at most this many bytes before a ":" as a scheme.
constexpr size_t kMaxSchemeBytes = 40;

// The password that the node transport's HTTP library reads from `url` when the whole text is
// handed to it, a missing scheme guessed: a scheme is 1 to kMaxSchemeBytes letters, digits, "+",
// "-" or "." followed by ":/", and then 1 to 3 slashes come before the authority (more make the
// URL invalid, and a "file" URL has no user information); with no such scheme the authority
// starts the text ("user:password@host", "http:user:password@host", whose password is then
// "user:password").
std::optional<Span> WholeUrlPassword(std::string_view url) {
  size_t scheme = 0;
  while (scheme < url.size() && scheme <= kMaxSchemeBytes && IsSchemeChar(url[scheme])) ++scheme;
  if (scheme == 0 || scheme > kMaxSchemeBytes || url.substr(scheme, 2) != ":/") {
    return AuthorityPassword(url, 0);
  }
  const std::string_view name = url.substr(0, scheme);
  if (name.size() == 4 && std::equal(name.begin(), name.end(), "file",
                                     [](char a, char b) { return (a | 0x20) == b; })) {
    return std::nullopt;
  }
  const size_t slashes_start = scheme + 1;
  size_t slashes = 0;
  while (slashes <= 3 && slashes_start + slashes < url.size() &&
         url[slashes_start + slashes] == '/') {
    ++slashes;
  }
  if (slashes > 3) return std::nullopt;
  return AuthorityPassword(url, slashes_start + slashes);
}

bool SpanBefore(const Span& a, const Span& b) { return a.begin < b.begin; }

// Appends to `spans`, which holds spans in order of their start, the spans of `more` (also in
// that order), keeping the order. Time linear in the sizes of both.
void MergeSpans(std::vector<Span>* spans, const std::vector<Span>& more) {
  const auto mid = static_cast<std::ptrdiff_t>(spans->size());
  spans->insert(spans->end(), more.begin(), more.end());
  std::inplace_merge(spans->begin(), spans->begin() + mid, spans->end(), SpanBefore);
}

// The passwords of `text` as the HTTP library may read them, each shifted by `offset` and merged
// into `spans` (held in order of their start):
// - the trimmed text handed over whole (FilterEnvValue's result unless it is a reference; a text
//   printed after expansion is always handed over whole);
// - the trimmed default of a reference (FilterEnvValue's result then);
// - that of every "scheme://" URL in the text, one in another one's query included.
void AddPasswordSpans(std::string_view text, size_t offset, std::vector<Span>* spans) {
  const auto shifted = [offset](Span span) { return Span{span.begin + offset, span.end + offset}; };
  const std::string_view trimmed = TrimSpace(text);
  std::vector<Span> found;
  if (const std::optional<Span> span = WholeUrlPassword(trimmed)) {
    const size_t at = static_cast<size_t>(trimmed.data() - text.data());
    found.push_back(shifted(Span{span->begin + at, span->end + at}));
  }
  if (const std::optional<Reference> ref = AsReference(trimmed); ref && ref->fallback) {
    const std::string_view fallback = TrimSpace(*ref->fallback);
    if (const std::optional<Span> span = WholeUrlPassword(fallback)) {
      const size_t at = static_cast<size_t>(fallback.data() - text.data());
      found.push_back(shifted(Span{span->begin + at, span->end + at}));
    }
  }
  std::sort(found.begin(), found.end(), SpanBefore);
  MergeSpans(spans, found);

  // Every "scheme://" starts a URL whose authority (up to "/", "?" or "#", after a third slash
  // if there is one, as the HTTP library reads it) may hold user information; a URL can stand
  // inside another one's query, so the search goes on after each. The next "://" is looked for
  // from the authority's start: an authority holds no "/", so the spans come in order and each
  // byte is looked at a bounded number of times.
  found.clear();
  size_t from = 0;
  while (true) {
    const size_t scheme_end = text.find("://", from);
    if (scheme_end == std::string_view::npos) break;
    from = scheme_end + 3;
    if (from < text.size() && text[from] == '/') ++from;
    if (const std::optional<Span> span = AuthorityPassword(text, from)) {
      found.push_back(shifted(*span));
    }
  }
  MergeSpans(spans, found);
}

// `text` with each of `spans` (in order of their start, each within the text) replaced by
// "xxxxx"; spans that overlap or touch are replaced as one.
std::string WriteMasked(std::string_view text, const std::vector<Span>& spans) {
  std::string out;
  size_t copied = 0;
  bool masked = false;
  for (const Span& span : spans) {
    if (masked && span.begin <= copied) {
      copied = std::max(copied, span.end);
      continue;
    }
    out.append(text.substr(copied, span.begin - copied));
    out.append("xxxxx");
    copied = span.end;
    masked = true;
  }
  out.append(text.substr(copied));
  return out;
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
  const std::optional<Reference> ref = AsReference(value);
  if (!ref) return std::string(value);
  const std::string name(TrimSpace(ref->name));
  // A name holding a NUL byte names no variable: the environment would be asked for the text
  // before the NUL instead.
  if (!name.empty() && name.find('\0') == std::string::npos) {
    const char* env = std::getenv(name.c_str());
    if (env != nullptr && *env != '\0') return std::string(TrimSpace(env));
  }
  if (ref->fallback) return std::string(TrimSpace(*ref->fallback));
  if (name.empty()) {
    return ::common::Error(ErrConfNoValue, "empty reference " + RedactUrlPassword(value));
  }
  return ::common::Error(ErrConfNoValue, "environment variable " + RedactUrlPassword(name) +
                                             " is unset or empty and " + RedactUrlPassword(value) +
                                             " has no default");
}

std::string RedactUrlPassword(std::string_view value) {
  std::vector<Span> spans;
  AddPasswordSpans(value, 0, &spans);
  return WriteMasked(value, spans);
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
    // What is printed of a key or a value hides its passwords, which would otherwise end up in
    // whatever collects the agent's output; the map keeps them.
    if (!value) {
      return ::common::Error(
          value.error().Value() ? *value.error().Value() : ErrConfNoValue,
          RedactUrlPassword(TrimSpace(key_piece)) + ": " + std::string(value.error().Text()));
    }
    map.insert_or_assign(std::string(TrimSpace(key_piece)), std::move(*value));
    std::string echo;
    echo.reserve(line.size());
    echo.append(RedactUrlPassword(key_piece)).append("=").append(RedactUrlPassword(raw_value));
    ::common::WriteStdoutLine(echo);
  }
  return map;
}

}  // namespace monitor::common
