#include "monitor/common/rpc/reply.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "framework/common/json_writer.h"
#include "framework/common/utf8.h"
#include "monitor/common/rpc/huge_pages.h"
#include "monitor/common/rpc/transport.h"

namespace monitor::rpc {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// The index of the quotation mark that closes the string opened at `open`, or the text's size
// when the string is not closed.
size_t StringEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return text.size();
}

bool TooDeep(std::string_view text, size_t limit) {
  size_t depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = StringEnd(text, i);
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when the integer literal (optional '-', then digits) lies outside both int64 and uint64.
bool BeyondSixtyFourBits(std::string_view literal) {
  const bool negative = literal[0] == '-';
  std::string_view digits = literal.substr(negative ? 1 : 0);
  const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  if (digits.size() != limit.size()) return digits.size() > limit.size();
  return digits > limit;
}

// Calls `at_end(end)` with the end of every integer literal beyond 64 bits outside strings, in
// the text's order.
template <class AtEnd>
void ForEachBigInteger(std::string_view text, AtEnd at_end) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = StringEnd(text, i);
      continue;
    }
    if (c != '-' && !IsDigit(c)) continue;
    const size_t start = i;
    size_t end = c == '-' ? i + 1 : i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    const bool fraction_or_exponent =
        end < text.size() && (text[end] == '.' || text[end] == 'e' || text[end] == 'E');
    if (end > start + (c == '-' ? 1 : 0) && !fraction_or_exponent &&
        BeyondSixtyFourBits(text.substr(start, end - start))) {
      at_end(end);
    }
    // Skip the rest of the number's characters.
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.' || text[end] == 'e' ||
                                 text[end] == 'E' || text[end] == '+' || text[end] == '-')) {
      ++end;
    }
    i = end - 1;
  }
}

// `text` with ".0" after every integer literal beyond 64 bits, which the parser refuses as an
// integer: such a literal is read as the nearest double; nullopt when there is none. The result
// has the room the parser reads past the text. It is allocated once, at its final size: a text
// grown as it is written leaves its earlier, shorter copies to the heap while it is parsed.
std::optional<std::string> WidenBigIntegers(std::string_view text) {
  size_t count = 0;
  ForEachBigInteger(text, [&count](size_t) { ++count; });
  if (count == 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() + 2 * count + simdjson::SIMDJSON_PADDING);
  size_t copied = 0;
  ForEachBigInteger(text, [&](size_t end) {
    out.append(text.substr(copied, end - copied));
    out.append(".0");
    copied = end;
  });
  out.append(text.substr(copied));
  return out;
}

// The call's error for a reply of `body_bytes` bytes without a usable result.
::common::Error ErrorFromReply(const JsonValue* error, size_t body_bytes) {
  if (error != nullptr && error->is_string()) {
    const std::string_view text = error->get_string().value_unsafe();
    if (text.empty()) return ::common::Error(ErrRpcError);
    return ::common::Error(ErrRpcError, std::string(text));
  }
  // The text is built in place: a large error value is not held twice.
  std::string text = "invalid error ";
  if (error == nullptr) {
    text += "null";
  } else {
    // An array or an object is written into room for the whole reply, about what its text takes:
    // a text grown as it is written is copied at each step, and each step's buffer is memory the
    // system has to hand over afresh. Large room is taken in huge pages, as the parse's buffers.
    // A text longer than the reply (`1E2` is written `100.0`) grows beyond the room; the advice
    // is withdrawn before it moves.
    if (error->is_array() || error->is_object()) text.reserve(text.size() + body_bytes);
    std::optional<HugePageAdvice> pages(std::in_place, text.data(), text.capacity());
    AppendPlainText(*error, &text, &pages);
  }
  return ::common::Error(ErrInvalidError, std::move(text));
}

// The error of a parse that failed with `code`: ErrOutOfMemory when the parser's buffers could not
// be had, else ErrReplyDecode.
::common::Error ParseFailure(simdjson::error_code code) {
  if (code == simdjson::MEMALLOC) {
    return ::common::Error(ErrOutOfMemory, "memory ran out allocating the parser's buffers");
  }
  return ::common::Error(ErrReplyDecode, "reply is not JSON");
}

// Parses `*text` into `*document` with a parser of its own that refuses texts nested `max_depth`
// deep: the reply's value, or the parser's error (MEMALLOC when the parser or the document cannot
// be allocated). The parser's working memory (its index of the text) is gone when it returns;
// only the document stays for the records to be read from. The parser reads a little past the
// text: the text is given that room in place rather than copied.
simdjson::simdjson_result<JsonValue> ParseText(std::string* text, size_t max_depth,
                                               simdjson::dom::document* document) {
  simdjson::dom::parser parser;
  if (parser.allocate(std::max<size_t>(text->size(), 1), max_depth) != simdjson::SUCCESS ||
      document->allocate(std::max<size_t>(text->size(), 1)) != simdjson::SUCCESS) {
    return simdjson::MEMALLOC;
  }
  // The parser's index and the document's tape and strings are each allocated for the worst
  // case but use about as many bytes as the text has, so only that much is advised.
  const HugePageAdvice index_pages(parser.implementation->structural_indexes.get(), text->size());
  const HugePageAdvice tape_pages(document->tape.get(), text->size());
  const HugePageAdvice string_pages(document->string_buf.get(), text->size());
  if (text->capacity() - text->size() < simdjson::SIMDJSON_PADDING) {
    text->reserve(text->size() + simdjson::SIMDJSON_PADDING);
  }
  return parser.parse_into_document(*document, text->data(), text->size(),
                                    /*realloc_if_needed=*/false);
}

// Parses `body` into `*document`: the reply's value, or ErrReplyDecode (ErrOutOfMemory when the
// parser's buffers could not be had; std::bad_alloc when other memory runs out). The parser's
// working memory and the body are gone when it returns, so that reading the value afterwards adds
// to the document alone.
::common::Result<JsonValue> Parse(std::string body, simdjson::dom::document* document) {
  // The first pass refuses every text nested kReplyMaxDepth deep or deeper (an empty innermost
  // array or object does not count as a level there); such texts are measured and read again
  // below.
  simdjson::simdjson_result<JsonValue> parsed = ParseText(&body, kReplyMaxDepth, document);
  if (parsed.error() && parsed.error() != simdjson::MEMALLOC) {
    // A well-formed reply has been read in one pass: valid UTF-8, no byte order mark, no NUL,
    // nesting within the limit, integers within 64 bits. Anything else is settled here and read
    // again. The first pass's document goes before the repaired text is built, and the body is
    // the repaired text, so that the second pass holds no more than the first.
    *document = simdjson::dom::document();
    if (!::common::ValidUtf8(body)) {
      body = ::common::ToValidUtf8(body, simdjson::SIMDJSON_PADDING);
    }
    if (TooDeep(body, kReplyMaxDepth)) {
      return ::common::Error(
          ErrReplyDecode, "reply nested deeper than " + std::to_string(kReplyMaxDepth) + " levels");
    }
    if (std::string_view(body).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      body.erase(0, kByteOrderMark.size());
    }
    if (const size_t nul = body.find('\0'); nul != std::string::npos) body.resize(nul);
    if (std::optional<std::string> widened = WidenBigIntegers(body)) body = std::move(*widened);
    // The parser refuses a text whose nesting reaches its maximum depth, so the limit it is given
    // is one above the reply's: TooDeep has already refused every text past that.
    parsed = ParseText(&body, kReplyMaxDepth + 1, document);
  }
  if (parsed.error()) return ParseFailure(parsed.error());
  return parsed.value_unsafe();
}

}  // namespace

std::string EncodeRequest(std::string_view method, const Params& params) {
  ::common::JsonWriter w;
  w.BeginObject();
  w.Key("jsonrpc");
  w.String("2.0");
  w.Key("method");
  w.String(method);
  w.Key("params");
  w.BeginArray();
  w.Raw(params.json);
  w.EndArray();
  w.Key("id");
  w.Uint(0);
  w.EndObject();
  return w.Take();
}

namespace {

// Reply::Read short of running out of memory, which throws std::bad_alloc: parses `body` into
// `*document` and sets `*result_out` when the reply has a result and no error.
::common::Error ReadReply(std::string body, simdjson::dom::document* document,
                          JsonValue* result_out) {
  const size_t body_bytes = body.size();
  ::common::Result<JsonValue> parsed = Parse(std::move(body), document);
  if (!parsed) return parsed.error();
  const JsonValue reply = *parsed;
  const JsonValue* result = nullptr;
  const JsonValue* error = nullptr;
  JsonValue result_value;
  JsonValue error_value;
  if (!reply.is_null()) {
    if (!reply.is_object()) {
      return ::common::Error(ErrReplyDecode,
                             "reply is a JSON " + std::string(TypeName(reply)) + ", not an object");
    }
    uint64_t id = 0;
    ::common::Error bad = ReadObject(reply, "reply", {"id", "result", "error"},
                                     [&](int index, JsonValue m) -> ::common::Error {
                                       switch (index) {
                                         case 0:
                                           return ReadUint64(m, "reply.id", &id);
                                         case 1:
                                           result_value = m;
                                           result = m.is_null() ? nullptr : &result_value;
                                           return {};
                                         default:
                                           error_value = m;
                                           error = m.is_null() ? nullptr : &error_value;
                                           return {};
                                       }
                                     });
    if (bad) return ::common::Error(ErrReplyDecode, std::string(bad.Text()));
  }
  if (error == nullptr && result != nullptr) {
    *result_out = *result;
    return {};
  }
  return ErrorFromReply(error, body_bytes);
}

}  // namespace

::common::Error Reply::Read(std::string body) {
  result_ = JsonValue();
  // The parse, the reading of the reply object and the plain text of an error value all take
  // memory in proportion to the reply; whichever runs out fails this reply alone.
  try {
    return ReadReply(std::move(body), &document_, &result_);
  } catch (const std::bad_alloc&) {
    result_ = JsonValue();
    return ::common::Error(ErrOutOfMemory, "memory ran out reading the reply");
  }
}

}  // namespace monitor::rpc
