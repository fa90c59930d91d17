#include "monitor/common/rpc/mempool_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/common/utf8.h"
#include "monitor/common/rpc/client.h"
#include "monitor/common/rpc/client_internal.h"

namespace monitor::rpc {
namespace {

// The JSON type of the value that starts with `c`, as the document reader names it.
const char* TypeName(char c) {
  switch (c) {
    case '{':
      return "object";
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "boolean";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// How a number literal is held: as an unsigned integer, a negative (or -0) signed one, or a float
// (fractions, exponents and integers out of the 64-bit ranges).
enum class NumKind { kUnsigned, kSigned, kFloat };

struct Number {
  NumKind kind = NumKind::kFloat;
  uint64_t u = 0;
  int64_t i = 0;
};

// One pass over the body that checks it is JSON and reads the reply into a ReplyTxList on the
// way. Returns false from Run() when the body is something it leaves to the document reader:
// any malformed JSON, invalid UTF-8, nesting deeper than kReplyMaxDepth, or a member of a record
// given twice (the document keeps only one of them). The document reader then gives the answer.
class Scanner {
 public:
  explicit Scanner(std::string_view body)
      : body_(body), p_(body.data()), end_(body.data() + body.size()) {}

  bool Run() {
    Ws();
    if (p_ >= end_) return false;
    if (*p_ == '{') {
      if (!ReadReply()) return false;
    } else if (*p_ == 'n') {
      if (!Skip()) return false;
    } else {
      reply_error = std::string("reply is a JSON ") + TypeName(*p_) + ", not an object";
      if (!Skip()) return false;
    }
    Ws();
    return p_ == end_;
  }

  // Outcome, read after Run().
  std::string reply_error;  // the reply itself is malformed (not an object, bad id)
  bool has_result = false;
  bool has_error = false;
  std::string_view error_text;   // the "error" member's JSON text
  ::common::Error result_error;  // the first type error inside the result
  ReplyTxList list;

 private:
  void Ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool Literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  // A string at p_ (on its quote). With `view`, *view is set to its value (the text between the
  // quotes, or the decoded key when it holds escapes, valid until the next key); otherwise its
  // value goes to *out unless out is nullptr.
  bool String(std::string* out, std::string_view* view = nullptr) {
    ++p_;
    const char* start = p_;
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (view != nullptr) {
          *view = std::string_view(start, static_cast<size_t>(p_ - start));
        } else if (out != nullptr) {
          out->assign(start, p_);
        }
        ++p_;
        return true;
      }
      if (c == '\\') break;
      if (c < 0x20) return false;
      if (c < 0x80) {
        ++p_;
      } else if (!Utf8()) {
        return false;
      }
    }
    if (p_ >= end_) return false;
    // Escapes: decode into a fresh value.
    std::string scratch;
    std::string* into = view != nullptr ? &key_scratch_ : out != nullptr ? out : &scratch;
    into->assign(start, p_);
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        if (view != nullptr) *view = *into;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const char* at = p_;
        if (!Utf8()) return false;
        into->append(at, p_);
        continue;
      }
      if (c != '\\') {
        into->push_back(static_cast<char>(c));
        ++p_;
        continue;
      }
      if (++p_ >= end_) return false;
      const char e = *p_++;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          into->push_back(e);
          break;
        case 'b':
          into->push_back('\b');
          break;
        case 'f':
          into->push_back('\f');
          break;
        case 'n':
          into->push_back('\n');
          break;
        case 'r':
          into->push_back('\r');
          break;
        case 't':
          into->push_back('\t');
          break;
        case 'u': {
          int32_t cp = Hex4();
          if (cp < 0) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            const int32_t low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          ::common::AppendUtf8(into, static_cast<char32_t>(cp));
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // Four hex digits at p_; -1 when they are not.
  int32_t Hex4() {
    if (end_ - p_ < 4) return -1;
    int32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = HexValue(p_[k]);
      if (h < 0) return -1;
      v = (v << 4) | h;
    }
    p_ += 4;
    return v;
  }

  // One multi-byte UTF-8 sequence at p_.
  bool Utf8() {
    char32_t rune;
    const size_t width = ::common::DecodeUtf8(body_, static_cast<size_t>(p_ - body_.data()), &rune);
    if (width < 2) return false;
    p_ += width;
    return true;
  }

  // A number literal at p_ ('-' or a digit).
  bool ReadNumber(Number* n) {
    const char* start = p_;
    bool negative = false;
    if (*p_ == '-') {
      negative = true;
      ++p_;
    }
    if (p_ >= end_) return false;
    uint64_t mag = 0;
    bool overflow = false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && IsDigit(*p_)) {
        const uint64_t d = static_cast<uint64_t>(*p_ - '0');
        if (mag > (UINT64_MAX - d) / 10) {
          overflow = true;
        } else {
          mag = mag * 10 + d;
        }
        ++p_;
      }
    } else {
      return false;
    }
    bool is_float = false;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ >= end_ || !IsDigit(*p_)) return false;
      while (p_ < end_ && IsDigit(*p_)) ++p_;
      is_float = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || !IsDigit(*p_)) return false;
      while (p_ < end_ && IsDigit(*p_)) ++p_;
      is_float = true;
    }
    constexpr uint64_t kMinMagnitude = static_cast<uint64_t>(INT64_MAX) + 1;
    if (is_float || overflow || (negative && mag > kMinMagnitude)) {
      // A float beyond the double range is not JSON the document reader takes.
      const std::string text(start, p_);
      if (!std::isfinite(std::strtod(text.c_str(), nullptr))) return false;
      n->kind = NumKind::kFloat;
    } else if (negative) {
      n->kind = NumKind::kSigned;
      n->i = mag == kMinMagnitude ? INT64_MIN : -static_cast<int64_t>(mag);
    } else {
      n->kind = NumKind::kUnsigned;
      n->u = mag;
    }
    return true;
  }

  // A scalar value at p_, checked and passed over.
  bool SkipScalar() {
    switch (*p_) {
      case '"':
        return String(nullptr);
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default: {
        if (*p_ != '-' && !IsDigit(*p_)) return false;
        Number n;
        return ReadNumber(&n);
      }
    }
  }

  // `"key" :` and the whitespace after it, inside an object being passed over.
  bool SkipKeyColon() {
    Ws();
    if (p_ >= end_ || *p_ != '"' || !String(nullptr)) return false;
    Ws();
    if (p_ >= end_ || *p_ != ':') return false;
    ++p_;
    Ws();
    return true;
  }

  // Any value at p_, checked and passed over without recursion.
  bool Skip() {
    const size_t base = stack_.size();
    for (;;) {
      Ws();
      if (p_ >= end_) return false;
      const char c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        if (++depth_ > kReplyMaxDepth) return false;
        stack_.push_back(c);
        Ws();
        if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
          --depth_;
          stack_.pop_back();
        } else {
          if (c == '{' && !SkipKeyColon()) return false;
          continue;
        }
      } else if (!SkipScalar()) {
        return false;
      }
      // After a value: close what ends here, or move on to the next element.
      for (;;) {
        if (stack_.size() == base) return true;
        Ws();
        if (p_ >= end_) return false;
        const char open = stack_.back();
        if (*p_ == ',') {
          ++p_;
          if (open == '{' && !SkipKeyColon()) return false;
          break;
        }
        if (*p_ != (open == '{' ? '}' : ']')) return false;
        ++p_;
        --depth_;
        stack_.pop_back();
      }
    }
  }

  // An object at p_; `member(key)` reads each member's value (p_ on it).
  template <class Member>
  bool Object(Member&& member) {
    ++p_;
    if (++depth_ > kReplyMaxDepth) return false;
    Ws();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      Ws();
      if (p_ >= end_ || *p_ != '"') return false;
      std::string_view key;
      if (!String(nullptr, &key)) return false;
      Ws();
      if (p_ >= end_ || *p_ != ':') return false;
      ++p_;
      Ws();
      if (p_ >= end_ || !member(key)) return false;
      Ws();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      --depth_;
      return true;
    }
  }

  // An array at p_; `element()` reads each element (p_ on it).
  template <class Element>
  bool Array(Element&& element) {
    ++p_;
    if (++depth_ > kReplyMaxDepth) return false;
    Ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      Ws();
      if (p_ >= end_ || !element()) return false;
      Ws();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      --depth_;
      return true;
    }
  }

  // Marks member `index` of the current record as seen; false when it was already given.
  static bool FirstTime(uint32_t* seen, int index) {
    const uint32_t bit = 1u << index;
    if (*seen & bit) return false;
    *seen |= bit;
    return true;
  }

  void Fail(const char* kind, const char* member, const char* want) {
    if (result_error) return;
    std::string text = std::string("cannot read ") + kind + " into " + member;
    if (want != nullptr) text += std::string(" (") + want + ")";
    result_error = ::common::Error(ErrReplyType, std::move(text));
  }

  bool ReadReply() {
    uint32_t seen = 0;
    return Object([&](std::string_view key) {
      const int index = MatchKey(key, {"id", "result", "error"});
      if (index < 0) return Skip();
      if (!FirstTime(&seen, index)) return false;
      const char c = *p_;
      switch (index) {
        case 0: {
          if (c == '-' || IsDigit(c)) {
            Number n;
            if (!ReadNumber(&n)) return false;
            if (n.kind == NumKind::kFloat || (n.kind == NumKind::kSigned && n.i < 0)) {
              reply_error = "cannot read number into reply.id (uint64)";
            }
            return true;
          }
          if (c != 'n') {
            reply_error = std::string("cannot read ") + TypeName(c) + " into reply.id (uint64)";
          }
          return Skip();
        }
        case 1:
          if (c == 'n') {
            has_result = false;
            return Skip();
          }
          has_result = true;
          if (c == '{') return ReadResult();
          Fail(TypeName(c), "ReplyTxList", nullptr);
          return Skip();
        default: {
          has_error = c != 'n';
          const char* start = p_;
          if (!Skip()) return false;
          error_text = std::string_view(start, static_cast<size_t>(p_ - start));
          return true;
        }
      }
    });
  }

  bool ReadResult() {
    uint32_t seen = 0;
    return Object([&](std::string_view key) {
      if (MatchKey(key, {"txs"}) != 0) return Skip();
      if (!FirstTime(&seen, 0)) return false;
      const char c = *p_;
      if (c == 'n') {
        list.Txs.clear();
        return Skip();
      }
      if (c != '[') {
        Fail(TypeName(c), "ReplyTxList.txs", "list");
        return Skip();
      }
      list.Txs.clear();
      return Array([&] {
        const char e = *p_;
        if (e == 'n') {
          list.Txs.emplace_back();
          return Skip();
        }
        if (e != '{') {
          Fail(TypeName(e), "Transaction", nullptr);
          return Skip();
        }
        list.Txs.emplace_back(Transaction());
        return ReadTx(&*list.Txs.back());
      });
    });
  }

  // A string member: null leaves it, a string fills it, anything else is a type error.
  bool ReadStringMember(const char* member, std::string* out) {
    const char c = *p_;
    if (c == '"') return String(out);
    if (c != 'n') Fail(TypeName(c), member, "string");
    return Skip();
  }

  // An integer member within [min, max].
  bool ReadIntMember(const char* member, const char* want, int64_t min, int64_t max, int64_t* out) {
    const char c = *p_;
    if (c == '-' || IsDigit(c)) {
      Number n;
      if (!ReadNumber(&n)) return false;
      if (n.kind == NumKind::kUnsigned && n.u <= static_cast<uint64_t>(max)) {
        *out = static_cast<int64_t>(n.u);
      } else if (n.kind == NumKind::kSigned && n.i >= min && n.i <= max) {
        *out = n.i;
      } else {
        Fail("number", member, want);
      }
      return true;
    }
    if (c != 'n') Fail(TypeName(c), member, want);
    return Skip();
  }

  bool ReadTx(Transaction* tx) {
    uint32_t seen = 0;
    return Object([&](std::string_view key) {
      const int index = MatchKey(key, {"execer", "payload", "rawPayload", "signature", "fee",
                                       "expire", "nonce", "from", "to", "amount"});
      if (index < 0) return Skip();
      if (!FirstTime(&seen, index)) return false;
      switch (index) {
        case 0:
          return ReadStringMember("Transaction.execer", &tx->Execer);
        case 1:
          return Skip();  // the payload is not kept
        case 2:
          return ReadStringMember("Transaction.rawPayload", &tx->RawPayload);
        case 3: {
          const char c = *p_;
          if (c == 'n') {
            tx->Signature.reset();
            return Skip();
          }
          if (c != '{') {
            Fail(TypeName(c), "Signature", nullptr);
            return Skip();
          }
          if (!tx->Signature) tx->Signature.emplace();
          return ReadSignature(&*tx->Signature);
        }
        case 4:
          return ReadIntMember("Transaction.fee", "int64", INT64_MIN, INT64_MAX, &tx->Fee);
        case 5:
          return ReadIntMember("Transaction.expire", "int64", INT64_MIN, INT64_MAX, &tx->Expire);
        case 6:
          return ReadIntMember("Transaction.nonce", "int64", INT64_MIN, INT64_MAX, &tx->Nonce);
        case 7:
          return ReadStringMember("Transaction.from", &tx->From);
        case 8:
          return ReadStringMember("Transaction.to", &tx->To);
        default:
          return ReadIntMember("Transaction.amount", "int64", INT64_MIN, INT64_MAX, &tx->Amount);
      }
    });
  }

  bool ReadSignature(Signature* sig) {
    uint32_t seen = 0;
    return Object([&](std::string_view key) {
      const int index = MatchKey(key, {"ty", "pubkey", "signature"});
      if (index < 0) return Skip();
      if (!FirstTime(&seen, index)) return false;
      switch (index) {
        case 0: {
          int64_t wide = sig->Ty;
          if (!ReadIntMember("Signature.ty", "int32", INT32_MIN, INT32_MAX, &wide)) return false;
          sig->Ty = static_cast<int32_t>(wide);
          return true;
        }
        case 1:
          return ReadStringMember("Signature.pubkey", &sig->Pubkey);
        default:
          return ReadStringMember("Signature.signature", &sig->Signature);
      }
    });
  }

  std::string_view body_;
  const char* p_;
  const char* end_;
  size_t depth_ = 0;
  std::string stack_;        // the containers open inside a value being passed over
  std::string key_scratch_;  // the last key that held escapes, decoded
};

// The document reader's answer, the payloads dropped.
::common::Result<ReplyTxList> ReadByDocument(std::string_view body) {
  ::common::Result<Json> doc = InterpretReply(body);
  if (!doc) return doc.error();
  ReplyTxList list;
  if (::common::Error err = DecodeResult(*doc, &list)) return err;
  for (std::optional<Transaction>& tx : list.Txs) {
    if (tx) tx->Payload = Json();
  }
  return list;
}

}  // namespace

::common::Result<ReplyTxList> ReadMempoolReply(std::string_view body) {
  Scanner scan(body);
  if (!scan.Run()) return ReadByDocument(body);
  if (!scan.reply_error.empty()) return ::common::Error(ErrReplyDecode, scan.reply_error);
  if (!scan.has_error && scan.has_result) {
    if (scan.result_error) return scan.result_error;
    return std::move(scan.list);
  }
  if (!scan.has_error) return internal::ErrorFromReply(nullptr);
  const Json error = Json::parse(scan.error_text, nullptr, /*allow_exceptions=*/false);
  return internal::ErrorFromReply(&error);
}

}  // namespace monitor::rpc
