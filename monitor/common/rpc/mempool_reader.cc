#include "monitor/common/rpc/mempool_reader.h"

#include <memory>
#include <vector>

#include "framework/common/utf8.h"
#include "monitor/common/rpc/client.h"
#include "monitor/common/rpc/client_internal.h"

namespace monitor::rpc {
namespace {

// What the next value event fills.
enum class Slot {
  kSkip,  // a key the record lacks: any value, ignored
  kRoot,  // the whole reply
  kId,
  kResult,
  kError,
  kTxs,
  kTxItem,
  kString,   // into *str_
  kInt64,    // into *i64_
  kInt32,    // into *i32_
  kPayload,  // any value, not kept
  kSignature,
};

// One open object or array.
enum class Frame { kSkip, kReply, kResult, kTxs, kTx, kSignature };

using Sax = nlohmann::json_sax<Json>;

class MempoolSax final : public Sax {
 public:
  // Outcome, read after the parse.
  bool reply_null = false;  // the body is the literal null
  std::string reply_error;  // the reply itself is malformed (not an object, bad id)
  bool has_result = false;
  bool has_error = false;
  ::common::Error result_error;  // the first type error inside the result
  Json error_value;              // the "error" member's value
  ReplyTxList list;

  bool null() override {
    if (Capturing()) return dom_->null();
    switch (Take()) {
      case Slot::kRoot:
        reply_null = true;
        break;
      case Slot::kResult:
        has_result = false;
        list = ReplyTxList();
        result_error = {};
        break;
      case Slot::kError:
        has_error = false;
        break;
      case Slot::kTxs:
        list.Txs.clear();
        break;
      case Slot::kTxItem:
        list.Txs.emplace_back();
        break;
      case Slot::kSignature:
        tx().Signature.reset();
        break;
      default:
        break;  // null leaves a member as it is
    }
    return true;
  }
  bool boolean(bool v) override {
    if (Capturing()) return dom_->boolean(v);
    const Slot slot = Take();
    if (slot == Slot::kError) return SetError(Json(v));
    return TypeMismatch(slot, "bool");
  }
  bool number_integer(Sax::number_integer_t v) override {
    if (Capturing()) return dom_->number_integer(v);
    return Integer(v < 0, static_cast<uint64_t>(v), v, Json(v));
  }
  bool number_unsigned(Sax::number_unsigned_t v) override {
    if (Capturing()) return dom_->number_unsigned(v);
    return Integer(false, v, static_cast<int64_t>(v), Json(v));
  }
  bool number_float(Sax::number_float_t v, const Sax::string_t& s) override {
    if (Capturing()) return dom_->number_float(v, s);
    const Slot slot = Take();
    if (slot == Slot::kError) return SetError(Json(v));
    return TypeMismatch(slot, "number");
  }
  bool string(Sax::string_t& v) override {
    if (Capturing()) return dom_->string(v);
    const Slot slot = Take();
    if (slot == Slot::kString) {
      *str_ = std::move(v);
      return true;
    }
    if (slot == Slot::kError) return SetError(Json(std::move(v)));
    return TypeMismatch(slot, "string");
  }
  bool binary(Sax::binary_t&) override { return false; }

  bool start_object(std::size_t n) override {
    if (Capturing()) return Open(dom_->start_object(n));
    const Slot slot = Take();
    switch (slot) {
      case Slot::kRoot:
        frames_.push_back(Frame::kReply);
        return true;
      case Slot::kResult:
        has_result = true;
        list = ReplyTxList();
        result_error = {};
        frames_.push_back(Frame::kResult);
        return true;
      case Slot::kError:
        StartCapture();
        return dom_->start_object(n);
      case Slot::kTxItem:
        list.Txs.emplace_back(Transaction());
        frames_.push_back(Frame::kTx);
        return true;
      case Slot::kSignature:
        if (!tx().Signature) tx().Signature.emplace();
        frames_.push_back(Frame::kSignature);
        return true;
      case Slot::kSkip:
      case Slot::kPayload:
        frames_.push_back(Frame::kSkip);
        return true;
      default:
        TypeMismatch(slot, "object");
        frames_.push_back(Frame::kSkip);
        return true;
    }
  }
  bool end_object() override {
    if (Capturing()) return Close(dom_->end_object());
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t n) override {
    if (Capturing()) return Open(dom_->start_array(n));
    const Slot slot = Take();
    switch (slot) {
      case Slot::kError:
        StartCapture();
        return dom_->start_array(n);
      case Slot::kTxs:
        list.Txs.clear();
        frames_.push_back(Frame::kTxs);
        return true;
      case Slot::kRoot:
        reply_error = "reply is a JSON array, not an object";
        frames_.push_back(Frame::kSkip);
        return true;
      case Slot::kSkip:
      case Slot::kPayload:
        frames_.push_back(Frame::kSkip);
        return true;
      default:
        TypeMismatch(slot, "array");
        frames_.push_back(Frame::kSkip);
        return true;
    }
  }
  bool end_array() override {
    if (Capturing()) return Close(dom_->end_array());
    frames_.pop_back();
    return true;
  }
  bool key(Sax::string_t& k) override {
    if (Capturing()) return dom_->key(k);
    switch (frames_.back()) {
      case Frame::kReply: {
        static constexpr Slot kSlots[] = {Slot::kId, Slot::kResult, Slot::kError};
        const int i = MatchKey(k, {"id", "result", "error"});
        next_ = i < 0 ? Slot::kSkip : kSlots[i];
        return true;
      }
      case Frame::kResult:
        next_ = MatchKey(k, {"txs"}) == 0 ? Slot::kTxs : Slot::kSkip;
        return true;
      case Frame::kTx:
        return TxKey(k);
      case Frame::kSignature: {
        Signature& sig = *tx().Signature;
        const int i = MatchKey(k, {"ty", "pubkey", "signature"});
        member_ = i == 0 ? "Signature.ty" : i == 1 ? "Signature.pubkey" : "Signature.signature";
        if (i == 0) return Expect(Slot::kInt32, &sig.Ty);
        if (i == 1) return Expect(&sig.Pubkey);
        if (i == 2) return Expect(&sig.Signature);
        next_ = Slot::kSkip;
        return true;
      }
      default:
        next_ = Slot::kSkip;
        return true;
    }
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    parse_failed_ = true;
    return false;
  }

  bool parse_failed() const { return parse_failed_; }

 private:
  Transaction& tx() { return *list.Txs.back(); }

  bool TxKey(const std::string& k) {
    Transaction& t = tx();
    const int i = MatchKey(k, {"execer", "payload", "rawPayload", "signature", "fee", "expire",
                               "nonce", "from", "to", "amount"});
    static constexpr const char* kNames[] = {"Transaction.execer",     "Transaction.payload",
                                             "Transaction.rawPayload", "Transaction.signature",
                                             "Transaction.fee",        "Transaction.expire",
                                             "Transaction.nonce",      "Transaction.from",
                                             "Transaction.to",         "Transaction.amount"};
    if (i >= 0) member_ = kNames[i];
    switch (i) {
      case 0:
        return Expect(&t.Execer);
      case 1:
        next_ = Slot::kPayload;
        return true;
      case 2:
        return Expect(&t.RawPayload);
      case 3:
        next_ = Slot::kSignature;
        return true;
      case 4:
        return Expect(Slot::kInt64, &t.Fee);
      case 5:
        return Expect(Slot::kInt64, &t.Expire);
      case 6:
        return Expect(Slot::kInt64, &t.Nonce);
      case 7:
        return Expect(&t.From);
      case 8:
        return Expect(&t.To);
      case 9:
        return Expect(Slot::kInt64, &t.Amount);
      default:
        next_ = Slot::kSkip;
        return true;
    }
  }
  bool Expect(std::string* s) {
    str_ = s;
    next_ = Slot::kString;
    return true;
  }
  bool Expect(Slot slot, int64_t* v) {
    i64_ = v;
    next_ = slot;
    return true;
  }
  bool Expect(Slot slot, int32_t* v) {
    i32_ = v;
    next_ = slot;
    return true;
  }

  // The slot of the value that is arriving: the pending key's, or the next list element's.
  Slot Take() {
    if (frames_.empty()) return Slot::kRoot;
    switch (frames_.back()) {
      case Frame::kTxs:
        return Slot::kTxItem;
      case Frame::kSkip:
        return Slot::kSkip;
      default: {
        const Slot s = next_;
        next_ = Slot::kSkip;
        return s;
      }
    }
  }

  bool Integer(bool negative, uint64_t u, int64_t i, Json as_value) {
    const Slot slot = Take();
    switch (slot) {
      case Slot::kError:
        return SetError(std::move(as_value));
      case Slot::kId:
        if (negative) reply_error = "cannot read number into reply.id (uint64)";
        return true;
      case Slot::kInt64:
        if (!negative && u > static_cast<uint64_t>(INT64_MAX)) return TypeMismatch(slot, "number");
        *i64_ = negative ? i : static_cast<int64_t>(u);
        return true;
      case Slot::kInt32:
        if ((negative && i < INT32_MIN) || (!negative && u > static_cast<uint64_t>(INT32_MAX))) {
          return TypeMismatch(slot, "number");
        }
        *i32_ = static_cast<int32_t>(negative ? i : static_cast<int64_t>(u));
        return true;
      default:
        return TypeMismatch(slot, "number");
    }
  }
  bool SetError(Json v) {
    has_error = true;
    error_value = std::move(v);
    return true;
  }

  // A value that does not fit its slot: a type error inside the result, or a malformed reply.
  bool TypeMismatch(Slot slot, const char* kind) {
    switch (slot) {
      case Slot::kSkip:
      case Slot::kPayload:
        return true;
      case Slot::kRoot:
        reply_error = std::string("reply is a JSON ") + kind + ", not an object";
        return true;
      case Slot::kId:
        reply_error = std::string("cannot read ") + kind + " into reply.id (uint64)";
        return true;
      case Slot::kResult:  // a later "result" replaces an earlier one
        has_result = true;
        list = ReplyTxList();
        result_error =
            ::common::Error(ErrReplyType, std::string("cannot read ") + kind + " into ReplyTxList");
        return true;
      default:
        if (!result_error) {
          const char* member = slot == Slot::kTxs         ? "ReplyTxList.txs"
                               : slot == Slot::kTxItem    ? "Transaction"
                               : slot == Slot::kSignature ? "Signature"
                                                          : member_;
          result_error =
              ::common::Error(ErrReplyType, std::string("cannot read ") + kind + " into " + member);
        }
        return true;
    }
  }

  // The "error" member is kept whole, as a document, for its text.
  bool Capturing() const { return dom_ != nullptr; }
  void StartCapture() {
    has_error = true;
    error_value = Json();
    dom_ = std::make_unique<nlohmann::detail::json_sax_dom_parser<Json>>(error_value, false);
    capture_depth_ = 0;
  }
  bool Open(bool ok) {
    ++capture_depth_;
    return ok;
  }
  bool Close(bool ok) {
    if (--capture_depth_ < 0) dom_.reset();
    return ok;
  }

  std::vector<Frame> frames_;
  Slot next_ = Slot::kSkip;
  std::string* str_ = nullptr;
  int64_t* i64_ = nullptr;
  int32_t* i32_ = nullptr;
  const char* member_ = "";
  std::unique_ptr<nlohmann::detail::json_sax_dom_parser<Json>> dom_;
  int capture_depth_ = 0;
  bool parse_failed_ = false;
};

}  // namespace

::common::Result<ReplyTxList> ReadMempoolReply(std::string_view body) {
  std::string fixed;
  if (!::common::ValidUtf8(body)) {
    fixed = ::common::ToValidUtf8(body);
    body = fixed;
  }
  if (::common::Error err = internal::CheckReplyDepth(body)) return err;
  MempoolSax sax;
  Json::sax_parse(body.begin(), body.end(), &sax, nlohmann::detail::input_format_t::json, true);
  if (sax.parse_failed()) return ::common::Error(ErrReplyDecode, "reply is not JSON");
  if (!sax.reply_error.empty()) return ::common::Error(ErrReplyDecode, sax.reply_error);
  if (!sax.has_error && sax.has_result) {
    if (sax.result_error) return sax.result_error;
    return std::move(sax.list);
  }
  return internal::ErrorFromReply(sax.has_error ? &sax.error_value : nullptr);
}

}  // namespace monitor::rpc
