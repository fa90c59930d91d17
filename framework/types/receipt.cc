// Receipt decoding, account walks and the shallow copies.
#include "framework/types/receipt.h"

#include "framework/common/hex.h"
#include "framework/common/json_writer.h"
#include "framework/types/errors.h"
#include "framework/types/package.h"
#include "framework/types/records/records.h"
#include "framework/types/tlog.h"

namespace types {
namespace {

// Indexed by receipt kind; DecodeReceiptLog reads it only after checking that the kind lies in
// ExecErr..ExecOk.
constexpr std::string_view kReceiptKindNames[] = {"ExecErr", "ExecPack", "ExecOk"};

// Two's-complement addition without the undefined behaviour of signed overflow.
int64_t WrapAdd(int64_t a, int64_t b) {
  // Unsigned addition wraps modulo 2^64 and the cast maps the result back, so int64 max plus 1
  // gives int64 min.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

void WriteLog(common::JsonWriter* w, const ReceiptLogResult& log) {
  w->BeginObject();
  w->Key("ty");
  w->Int(log.Ty);
  w->Key("tyname");
  w->String(log.TyName);
  w->Key("log");
  // A set record is written as raw plain JSON. A null record pointer matches neither branch and
  // falls through to null, as an empty value does.
  if (const auto* rec = std::get_if<std::shared_ptr<Message>>(&log.Log); rec && *rec) {
    w->Raw(ToPlainJson(**rec));
  } else if (const auto* text = std::get_if<std::string>(&log.Log)) {
    w->String(*text);
  } else {
    w->Null();
  }
  w->Key("rawlog");
  w->String(log.RawLog);
  w->EndObject();
}

// Drops what a copy must not carry over: the unknown fields and the cached size.
void Strip(Message* m) {
  // The copy must not re-emit the source's unknown bytes or reuse a size computed for the source.
  m->mutable_unknown_fields()->clear();
  m->set_cached_size(0);
}

void StripTransaction(Transaction* tx) {
  Strip(tx);
  // Only the copy loses the hash caches; the source keeps its own.
  tx->ClearHashCache();
  tx->ClearFullHashCache();
  if (tx->HasSignature()) Strip(tx->MutableSignature());
}

void StripReceipt(ReceiptData* r) {
  Strip(r);
  if (!r->HasLogs()) return;
  for (MessagePtr& log : r->MutableLogs()->items()) {
    if (log) Strip(log.get());
  }
}

void StripBlock(Block* b) {
  Strip(b);
  if (b->HasSignature()) Strip(b->MutableSignature());
  if (b->HasTxs()) {
    for (MessagePtr& tx : b->MutableTxs()->items()) {
      // Each transaction in the block gets the full transaction stripping, and null entries stay
      // null in the copy.
      if (tx) StripTransaction(static_cast<Transaction*>(tx.get()));
    }
  }
}

template <class T, class Fn>
std::unique_ptr<T> CopyThen(const T* src, Fn strip) {
  if (!src) return nullptr;
  // The whole record is copy-constructed first, so strip changes only the copy.
  auto copy = std::make_unique<T>(*src);
  strip(copy.get());
  return copy;
}

}  // namespace

std::string ToJSON(const ReceiptLogResult& log) {
  common::JsonWriter w;
  WriteLog(&w, log);
  return w.Take();
}

std::string ToJSON(const ReceiptDataResult& receipt) {
  common::JsonWriter w;
  w.BeginObject();
  w.Key("ty");
  w.Int(receipt.Ty);
  w.Key("tyname");
  w.String(receipt.TyName);
  w.Key("logs");
  w.BeginArray();
  for (const ReceiptLogResult& log : receipt.Logs) WriteLog(&w, log);
  w.EndArray();
  w.EndObject();
  return w.Take();
}

common::Result<ReceiptDataResult> DecodeReceiptLog(const ReceiptData& receipt,
                                                   std::string_view executor) {
  const int32_t ty = receipt.GetTy();
  // Guards the name-table index; for example, kinds 3 and -1 give ErrLogType.
  if (ty < ExecErr || ty > ExecOk) return common::Error(ErrLogType);
  ReceiptDataResult result;
  result.Ty = ty;
  result.TyName = std::string(kReceiptKindNames[ty]);
  for (const ReceiptLog* log : receipt.GetLogs()) {
    // A null log entry is read as the default ReceiptLog instead of being dereferenced.
    const ReceiptLog& l =
        log ? *log : static_cast<const ReceiptLog&>(ReceiptLog::kInfo.default_instance());
    std::unique_ptr<LogType> lt = LoadLog(executor, l.GetTy());
    // One unresolvable log type fails the whole receipt, and the logs decoded before it are
    // discarded.
    if (!lt) return common::Error(ErrLogType);
    ReceiptLogResult out;
    out.Ty = l.GetTy();
    out.TyName = lt->Name();
    // A log its type cannot decode stays in the list without a value.
    if (auto value = lt->Decode(l.GetLog()); value.ok()) out.Log = std::move(*value);
    // The raw bytes are kept as hex whether or not decoding succeeded; for example, "boom" becomes
    // 0x626f6f6d.
    out.RawLog = common::ToHex(std::string_view(l.GetLog()));
    result.Logs.push_back(std::move(out));
  }
  return result;
}

void OutputReceiptDetails(const ReceiptData& receipt, std::string_view executor,
                          logging::Logger& logger) {
  auto result = DecodeReceiptLog(receipt, executor);
  // On a decode failure, one error line is written and none of the debug lines.
  if (!result) {
    logger.Error("decodelogerr", "err", result.error());
    return;
  }
  logger.Debug("receipt decode", "receipt data", ToJSON(*result));
  for (const ReceiptLogResult& log : result->Logs) {
    logger.Debug("receipt log", "log", ToJSON(log));
  }
}

bool IterateRangeByStateHash(ReplyGetTotalCoins* reply, std::string_view key,
                             std::string_view value) {
  Tlog()->Debug("ReplyGetTotalCoins.IterateRangeByStateHash", "key", std::string(key));
  Account acc;
  // An undecodable value ends the walk by returning true without changing the reply.
  if (common::Error e = Decode(value, &acc)) {
    Tlog()->Error("ReplyGetTotalCoins.IterateRangeByStateHash", "err", e);
    return true;
  }
  // With count 2, keys k1 and k2 are summed as num goes to 1 and then 2. At k3, num equals count,
  // so k3 becomes NextKey and the walk stops.
  if (reply->GetNum() < reply->GetCount()) {
    reply->SetNum(reply->GetNum() + 1);
    reply->SetAmount(WrapAdd(reply->GetAmount(), acc.GetBalance()));
    return false;
  }
  reply->SetNextKey(std::string(key));
  return true;
}

void AddItem(ReplyGetExecBalance* reply, std::string_view exec_addr, std::string_view value) {
  Account acc;
  if (common::Error e = Decode(value, &acc)) {
    Tlog()->Error("ReplyGetExecBalance.AddItem", "err", e);
    return;
  }
  Tlog()->Info("acc:", "value", acc);
  // Amount takes balance plus frozen. For balance 5 and frozen 3, Amount grows by 8, AmountActive
  // by 5 and AmountFrozen by 3.
  reply->SetAmount(WrapAdd(reply->GetAmount(), WrapAdd(acc.GetBalance(), acc.GetFrozen())));
  reply->SetAmountActive(WrapAdd(reply->GetAmountActive(), acc.GetBalance()));
  reply->SetAmountFrozen(WrapAdd(reply->GetAmountFrozen(), acc.GetFrozen()));
  // An item is added only for a decoded account; a bad value leaves the sums and items unchanged.
  ExecBalanceItem* item = reply->AddItems();
  item->SetExecAddr(std::string(exec_addr));
  item->SetFrozen(acc.GetFrozen());
  item->SetActive(acc.GetBalance());
}

// Signature, ReceiptLog and KeyValue hold no nested records here, so clearing their own unknown
// fields and cached size is enough.
std::unique_ptr<Signature> Clone(const Signature* sig) { return CopyThen(sig, Strip); }

std::unique_ptr<Transaction> Clone(const Transaction* tx) { return CopyThen(tx, StripTransaction); }

std::unique_ptr<Block> Clone(const Block* block) { return CopyThen(block, StripBlock); }

std::unique_ptr<BlockBody> Clone(const BlockBody* body) {
  // Transactions and receipts in the body are each stripped by their own rules; null entries in
  // either list are left in place.
  return CopyThen(body, [](BlockBody* b) {
    Strip(b);
    if (b->HasTxs()) {
      for (MessagePtr& tx : b->MutableTxs()->items()) {
        if (tx) StripTransaction(static_cast<Transaction*>(tx.get()));
      }
    }
    if (b->HasReceipts()) {
      for (MessagePtr& r : b->MutableReceipts()->items()) {
        if (r) StripReceipt(static_cast<ReceiptData*>(r.get()));
      }
    }
  });
}

std::unique_ptr<BlockDetail> Clone(const BlockDetail* detail) {
  return CopyThen(detail, [](BlockDetail* d) {
    Strip(d);
    // The nested block goes through the same stripping as a block copy, so its transactions lose
    // their hash caches too.
    if (d->HasBlock()) StripBlock(d->MutableBlock());
    if (d->HasReceipts()) {
      for (MessagePtr& r : d->MutableReceipts()->items()) {
        if (r) StripReceipt(static_cast<ReceiptData*>(r.get()));
      }
    }
    if (d->HasKV()) {
      for (MessagePtr& kv : d->MutableKV()->items()) {
        if (kv) Strip(kv.get());
      }
    }
  });
}

std::unique_ptr<ReceiptData> Clone(const ReceiptData* receipt) {
  return CopyThen(receipt, StripReceipt);
}

std::unique_ptr<ReceiptLog> Clone(const ReceiptLog* log) { return CopyThen(log, Strip); }

std::unique_ptr<KeyValue> Clone(const KeyValue* kv) { return CopyThen(kv, Strip); }

}  // namespace types
