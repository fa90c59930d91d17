#include "monitor/common/rpc/types.h"

#include <optional>
#include <utility>

namespace monitor::rpc {

::common::Error DecodeResult(JsonValue v, Header* out) {
  return ReadObject(
      v, "Header",
      {"version", "parentHash", "txHash", "stateHash", "height", "blockTime", "txCount", "hash"},
      [out](int index, JsonValue m) -> ::common::Error {
        switch (index) {
          case 0:
            return ReadInt64(m, "Header.version", &out->Version);
          case 1:
            return ReadString(m, "Header.parentHash", &out->ParentHash);
          case 2:
            return ReadString(m, "Header.txHash", &out->TxHash);
          case 3:
            return ReadString(m, "Header.stateHash", &out->StateHash);
          case 4:
            return ReadInt64(m, "Header.height", &out->Height);
          case 5:
            return ReadInt64(m, "Header.blockTime", &out->BlockTime);
          case 6:
            return ReadInt64(m, "Header.txCount", &out->TxCount);
          default:
            return ReadString(m, "Header.hash", &out->Hash);
        }
      });
}

::common::Error DecodeResult(JsonValue v, NodeNetinfo* out) {
  return ReadObject(v, "NodeNetinfo",
                    {"externalAddr", "localAddr", "service", "outbounds", "inbounds"},
                    [out](int index, JsonValue m) -> ::common::Error {
                      switch (index) {
                        case 0:
                          return ReadString(m, "NodeNetinfo.externalAddr", &out->Externaladdr);
                        case 1:
                          return ReadString(m, "NodeNetinfo.localAddr", &out->Localaddr);
                        case 2:
                          return ReadBool(m, "NodeNetinfo.service", &out->Service);
                        case 3:
                          return ReadInt32(m, "NodeNetinfo.outbounds", &out->Outbounds);
                        default:
                          return ReadInt32(m, "NodeNetinfo.inbounds", &out->Inbounds);
                      }
                    });
}

::common::Error DecodeResult(JsonValue v, Signature* out) {
  return ReadObject(v, "Signature", {"ty", "pubkey", "signature"},
                    [out](int index, JsonValue m) -> ::common::Error {
                      switch (index) {
                        case 0:
                          return ReadInt32(m, "Signature.ty", &out->Ty);
                        case 1:
                          return ReadString(m, "Signature.pubkey", &out->Pubkey);
                        default:
                          return ReadString(m, "Signature.signature", &out->Signature);
                      }
                    });
}

namespace {

// Gives `s` a fresh record's values, keeping the buffers of its texts.
void Clear(Signature* s) {
  s->Ty = 0;
  s->Pubkey.clear();
  s->Signature.clear();
}

// Gives `tx` a fresh record's values, keeping the buffers of its texts; its signature, if it has
// one, goes to `*spare`, where a later entry's signature can take it.
void Clear(Transaction* tx, std::optional<Signature>* spare) {
  tx->Execer.clear();
  tx->RawPayload.clear();
  if (tx->Signature) *spare = std::move(tx->Signature);
  tx->Signature.reset();
  tx->Fee = 0;
  tx->Expire = 0;
  tx->Nonce = 0;
  tx->From.clear();
  tx->To.clear();
  tx->Amount = 0;
}

// Reads a transaction into `out`. A signature that `out` lacks is read into `*spare` when that
// holds one, cleared first, so that the buffers of an earlier entry's texts serve again.
::common::Error ReadTransaction(JsonValue v, Transaction* out, std::optional<Signature>* spare) {
  return ReadObject(v, "Transaction",
                    {"execer", "payload", "rawPayload", "signature", "fee", "expire", "nonce",
                     "from", "to", "amount"},
                    [out, spare](int index, JsonValue m) -> ::common::Error {
                      switch (index) {
                        case 0:
                          return ReadString(m, "Transaction.execer", &out->Execer);
                        case 1:
                          return {};  // not kept
                        case 2:
                          return ReadString(m, "Transaction.rawPayload", &out->RawPayload);
                        case 3:
                          if (m.is_null()) {
                            out->Signature.reset();
                            return {};
                          }
                          if (!out->Signature && spare != nullptr && *spare) {
                            out->Signature = std::move(*spare);
                            spare->reset();
                            Clear(&*out->Signature);
                          }
                          if (!out->Signature) out->Signature.emplace();
                          return DecodeResult(m, &*out->Signature);
                        case 4:
                          return ReadInt64(m, "Transaction.fee", &out->Fee);
                        case 5:
                          return ReadInt64(m, "Transaction.expire", &out->Expire);
                        case 6:
                          return ReadInt64(m, "Transaction.nonce", &out->Nonce);
                        case 7:
                          return ReadString(m, "Transaction.from", &out->From);
                        case 8:
                          return ReadString(m, "Transaction.to", &out->To);
                        default:
                          return ReadInt64(m, "Transaction.amount", &out->Amount);
                      }
                    });
}

}  // namespace

::common::Error DecodeResult(JsonValue v, Transaction* out) {
  return ReadTransaction(v, out, nullptr);
}

namespace {

// Reads the "txs" of a mempool reply for both of its readers. `start` is called each time a
// "txs" member begins the list anew, then `entry` with each entry in order: nullptr for a null
// one, else the transaction just read, which `entry` may move from. Every entry is read into a
// record holding a fresh record's values, whatever the caller keeps, so that the readers refuse the
// same replies with the same errors and count the same entries.
template <class Start, class Entry>
::common::Error ReadTxs(JsonValue v, Start&& start, Entry&& entry) {
  Transaction tx;
  std::optional<Signature> spare;
  return ReadObject(v, "ReplyTxList", {"txs"}, [&](int, JsonValue m) -> ::common::Error {
    start();
    if (m.is_null()) return {};
    if (!m.is_array()) {
      return ::common::Error(
          ErrReplyType, "cannot read " + std::string(TypeName(m)) + " into ReplyTxList.txs (list)");
    }
    const simdjson::dom::array items = m.get_array().value_unsafe();
    for (JsonValue item : items) {
      if (item.is_null()) {
        entry(nullptr);
        continue;
      }
      if (::common::Error err = ReadTransaction(item, &tx, &spare)) return err;
      entry(&tx);
      Clear(&tx, &spare);
    }
    return {};
  });
}

}  // namespace

::common::Error DecodeResult(JsonValue v, ReplyTxList* out) {
  // The list grows with the entries read, never ahead of them: a count of the reply's own is not
  // trusted with memory before its entries have been checked.
  return ReadTxs(
      v, [out] { out->Txs.clear(); },
      [out](Transaction* tx) {
        if (tx == nullptr) {
          out->Txs.emplace_back();
        } else {
          out->Txs.emplace_back(std::move(*tx));
        }
      });
}

::common::Error DecodeResult(JsonValue v, MempoolCount* out) {
  return ReadTxs(
      v, [out] { out->Txs = 0; }, [out](const Transaction*) { ++out->Txs; });
}

::common::Error DecodeResult(JsonValue v, bool* out) { return ReadBool(v, "result", out); }

::common::Error DecodeResult(JsonValue v, ::types::Message* out) {
  // The framework reads its records from JSON text by its own plain JSON rules.
  return ::types::FromPlainJson(PlainText(v), out);
}

}  // namespace monitor::rpc
