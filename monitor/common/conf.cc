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

// The authority of `text` that starts at `start`: it ends at the first "/", "?" or "#" (or the
// text's end). The HTTP library ends its user information at the first "@" and the user name in
// it at the first ":"; the password read here runs on to the last "@", which also covers a
// password written with an "@" (the library mostly refuses a host that holds one).
struct Authority {
  size_t end;
  size_t first_at = std::string_view::npos;  // where the library's user information ends
  size_t at = std::string_view::npos;        // of the last "@"
  size_t colon = std::string_view::npos;     // of the first ":" before it
};

Authority ReadAuthority(std::string_view text, size_t start) {
  Authority authority{std::min(text.find_first_of("/?#", start), text.size())};
  const std::string_view piece = text.substr(start, authority.end - start);
  const size_t at = piece.rfind('@');
  if (at == std::string_view::npos) return authority;
  authority.first_at = start + piece.find('@');
  authority.at = start + at;
  const size_t colon = piece.substr(0, at).find(':');
  if (colon != std::string_view::npos) authority.colon = start + colon;
  return authority;
}

// What the authority of a URL that starts at `start` (see ReadAuthority) holds of a secret:
// - when the HTTP library reads a user name that is not empty and no password beside it, or an
//   empty one ("tok@h", "tok:@h"), it sends the user name alone as credentials (a token,
//   usually): the user information is masked whole, up to the last "@";
// - otherwise its password, from the first ":" to the last "@";
// - with no ":" there, the user information up to the last "@", unless it is empty.
// Nothing without an "@".
std::optional<Span> AuthoritySecret(const Authority& authority, size_t start) {
  constexpr size_t kNone = std::string_view::npos;
  if (authority.at == kNone) return std::nullopt;
  if (authority.colon == kNone) {
    if (authority.at == start) return std::nullopt;
    return Span{start, authority.at};
  }
  // The library's password is absent when the first ":" comes after the first "@", and empty
  // when it comes right before it.
  const bool user_alone =
      authority.first_at > start && authority.colon > start &&
      (authority.colon > authority.first_at || authority.colon + 1 == authority.first_at);
  if (user_alone) return Span{start, authority.at};
  return Span{authority.colon + 1, authority.at};
}

// Whether a query parameter of this name carries a key: the name, in any case, ends in one of
// the words below, or is "sig".
bool IsKeyParameter(std::string_view name) {
  const auto ends_in = [name](std::string_view word) {
    return name.size() >= word.size() &&
           std::equal(word.begin(), word.end(),
                      name.end() - static_cast<std::ptrdiff_t>(word.size()),
                      [](char w, char c) { return w == (c >= 'A' && c <= 'Z' ? c | 0x20 : c); });
  };
  if (name.size() == 3 && ends_in("sig")) return true;
  for (const std::string_view word :
       {"key", "token", "secret", "password", "passwd", "auth", "signature"}) {
    if (ends_in(word)) return true;
  }
  return false;
}

// Appends to `spans` the values of the key parameters (see IsKeyParameter) of the query that
// starts with the "?" at `question` and ends at the first "#" or blank after it, or at the end
// of `text`; gives that end. A parameter starts after the "?" or an "&", or after a later "?"
// (the query of a URL inside this one's, or text of a value: a name there is looked at too); its
// name runs to the first "=" and its value from there to the next "&" or the query's end. An
// empty value is left as it is.
size_t AddQueryKeySpans(std::string_view text, size_t question, std::vector<Span>* spans) {
  constexpr size_t kNone = std::string_view::npos;
  bool in_name = true;
  size_t name_start = question + 1;
  size_t value_start = kNone;  // of a key parameter whose value goes on
  const auto close_value = [&](size_t end) {
    if (value_start != kNone && value_start < end) spans->push_back(Span{value_start, end});
    value_start = kNone;
  };
  size_t i = question + 1;
  for (; i < text.size() && text[i] != '#' && !IsSpace(text[i]); ++i) {
    const char c = text[i];
    if (c == '&' || c == '?') {
      if (c == '&') close_value(i);
      name_start = i + 1;
      in_name = true;
    } else if (c == '=' && in_name) {
      in_name = false;
      if (value_start == kNone && IsKeyParameter(text.substr(name_start, i - name_start))) {
        value_start = i + 1;
      }
    }
  }
  close_value(i);
  return i;
}

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The HTTP library takes at most this many bytes before a ":" as a scheme.
constexpr size_t kMaxSchemeBytes = 40;

// Where the authority starts in `url` when the whole text is handed to the node transport's HTTP
// library, a missing scheme guessed: a scheme is 1 to kMaxSchemeBytes letters, digits, "+", "-"
// or "." followed by ":/", and then 1 to 3 slashes come before the authority; with no such
// scheme the authority starts the text ("user:password@host", "tok@host/?key=k", and
// "http:user:password@host", whose user is then "http"). Nothing when the library reads no
// authority: more slashes make the URL invalid, and a "file" URL has none.
std::optional<size_t> WholeUrlAuthority(std::string_view url) {
  size_t scheme = 0;
  while (scheme < url.size() && scheme <= kMaxSchemeBytes && IsSchemeChar(url[scheme])) ++scheme;
  if (scheme == 0 || scheme > kMaxSchemeBytes || url.substr(scheme, 2) != ":/") return 0;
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
  return slashes_start + slashes;
}

bool SpanBefore(const Span& a, const Span& b) { return a.begin < b.begin; }

// Appends to `spans`, which holds spans in order of their start, the spans of `more` (also in
// that order), keeping the order. Time linear in the sizes of both.
void MergeSpans(std::vector<Span>* spans, const std::vector<Span>& more) {
  const auto mid = static_cast<std::ptrdiff_t>(spans->size());
  spans->reserve(spans->size() + more.size());
  spans->insert(spans->end(), more.begin(), more.end());
  std::inplace_merge(spans->begin(), spans->begin() + mid, spans->end(), SpanBefore);
}

// The secrets of `text`, each shifted by `offset` and merged into `spans` (held in order of their
// start): those that the HTTP library may read from a URL, its password or a user name it sends
// alone (AuthoritySecret) and the values of the key parameters of its query (AddQueryKeySpans),
// where the URL is
// - the trimmed text handed over whole (FilterEnvValue's result unless it is a reference; a text
//   printed after expansion is always handed over whole),
// - the trimmed default of a reference (FilterEnvValue's result then),
// - every "scheme://" URL in the text, one in another one's query included.
void AddSecretSpans(std::string_view text, size_t offset, std::vector<Span>* spans) {
  const auto shifted = [offset](Span span) { return Span{span.begin + offset, span.end + offset}; };
  // The query of a URL starts at the first "?" after its authority, unless a "#" or a blank
  // (which ends what the HTTP library takes as a URL) comes first.
  const auto query_mark_after = [text](size_t authority_end) {
    return std::min(text.find_first_of("?# \t\n\v\f\r", authority_end), text.size());
  };
  const auto is_query = [text](size_t mark) { return mark < text.size() && text[mark] == '?'; };

  // The text whole and a reference's default: where their authorities start in `text`.
  const std::string_view trimmed = TrimSpace(text);
  size_t whole[2];
  size_t wholes = 0;
  if (const std::optional<size_t> start = WholeUrlAuthority(trimmed)) {
    whole[wholes++] = static_cast<size_t>(trimmed.data() - text.data()) + *start;
  }
  if (const std::optional<Reference> ref = AsReference(trimmed); ref && ref->fallback) {
    const std::string_view fallback = TrimSpace(*ref->fallback);
    if (const std::optional<size_t> start = WholeUrlAuthority(fallback)) {
      whole[wholes++] = static_cast<size_t>(fallback.data() - text.data()) + *start;
    }
  }
  std::vector<Span> found;
  size_t whole_queries[2];  // the "?" that starts the query of each, in order
  size_t queries = 0;
  for (size_t i = 0; i < wholes; ++i) {
    const Authority authority = ReadAuthority(text, whole[i]);
    if (const std::optional<Span> span = AuthoritySecret(authority, whole[i])) {
      found.push_back(shifted(*span));
    }
    if (const size_t mark = query_mark_after(authority.end); is_query(mark)) {
      whole_queries[queries++] = mark;
    }
  }
  std::sort(found.begin(), found.end(), SpanBefore);
  const auto whole_found = static_cast<std::ptrdiff_t>(found.size());
  if (queries == 2 && whole_queries[1] < whole_queries[0])
    std::swap(whole_queries[0], whole_queries[1]);

  // Queries are read in order of their "?": one that starts within a query already read ends
  // where that one ends, and adds nothing, so each byte is read once and the spans come in order.
  std::vector<Span> keys;
  size_t query_read = 0;  // queries were read up to here
  const auto read_query = [&](size_t mark) {
    if (mark >= query_read) query_read = AddQueryKeySpans(text, mark, &keys);
  };
  size_t next_whole_query = 0;
  const auto read_whole_queries_to = [&](size_t mark) {
    for (; next_whole_query < queries && whole_queries[next_whole_query] <= mark;
         ++next_whole_query) {
      read_query(whole_queries[next_whole_query]);
    }
  };

  // Every "scheme://" starts a URL whose authority (up to "/", "?" or "#", after a third slash
  // if there is one, as the HTTP library reads it) may hold user information; a URL can stand
  // inside another one's query, so the search goes on after each. The next "://" is looked for
  // from the authority's start: an authority holds no "/", so the spans come in order and each
  // byte is looked at a bounded number of times. Authorities come in order, so the search for
  // the mark that starts or ends a query goes on from where the last one ended. Their spans
  // join those of the text whole in `found`, which then goes into `spans` at once.
  size_t from = 0;
  size_t query_mark = 0;  // the "?", "#" or blank after the last authority, or the text's end
  while (true) {
    const size_t scheme_end = text.find("://", from);
    if (scheme_end == std::string_view::npos) break;
    from = scheme_end + 3;
    if (from < text.size() && text[from] == '/') ++from;
    const Authority authority = ReadAuthority(text, from);
    if (const std::optional<Span> span = AuthoritySecret(authority, from)) {
      found.push_back(shifted(*span));
    }
    if (query_mark < authority.end) query_mark = query_mark_after(authority.end);
    if (is_query(query_mark)) {
      read_whole_queries_to(query_mark);
      read_query(query_mark);
    }
  }
  read_whole_queries_to(text.size());
  std::inplace_merge(found.begin(), found.begin() + whole_found, found.end(), SpanBefore);
  MergeSpans(spans, found);
  for (Span& key : keys) key = shifted(key);
  MergeSpans(spans, keys);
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

// The parts of `spans` (in order of their start) that lie within bytes [begin, end) of a text,
// as spans of those bytes: a span that crosses either end is cut there.
std::vector<Span> SpansWithin(const std::vector<Span>& spans, size_t begin, size_t end) {
  std::vector<Span> within;
  for (const Span& span : spans) {
    const bool inside = span.begin >= begin && span.end <= end;  // an empty span too
    if (!inside && (span.end <= begin || span.begin >= end)) continue;
    within.push_back(Span{std::max(span.begin, begin) - begin, std::min(span.end, end) - begin});
  }
  return within;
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
  // With no default the reference holds no ":", so neither text below can hold a secret.
  if (name.empty()) return ::common::Error(ErrConfNoValue, "empty reference " + std::string(value));
  return ::common::Error(ErrConfNoValue, "environment variable " + name +
                                             " is unset or empty and " + std::string(value) +
                                             " has no default");
}

std::string RedactUrlPassword(std::string_view value) {
  std::vector<Span> spans;
  AddSecretSpans(value, 0, &spans);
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
    // What is printed of a line hides its secrets, which would otherwise end up in whatever
    // collects the agent's output; the map keeps them. They are looked for in the line as
    // written, whose first "=" may stand inside a password (one in base64 ends in "="), and in
    // the key and the value each.
    std::vector<Span> spans;
    AddSecretSpans(line, 0, &spans);
    AddSecretSpans(key_piece, 0, &spans);
    AddSecretSpans(raw_value, eq + 1, &spans);
    auto value = FilterEnvValue(raw_value);
    if (!value) {
      const std::string_view key = TrimSpace(key_piece);
      const size_t key_begin = static_cast<size_t>(key.data() - line.data());
      return ::common::Error(
          value.error().Value() ? *value.error().Value() : ErrConfNoValue,
          WriteMasked(key, SpansWithin(spans, key_begin, key_begin + key.size())) + ": " +
              std::string(value.error().Text()));
    }
    map.insert_or_assign(std::string(TrimSpace(key_piece)), std::move(*value));
    const std::string echo = WriteMasked(line, spans);
    ::common::WriteStdoutLine(echo);
  }
  return map;
}

}  // namespace monitor::common
