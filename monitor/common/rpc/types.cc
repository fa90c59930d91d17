#include "monitor/common/rpc/types.h"

#include "monitor/common/rpc/json_size.h"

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

::common::Error DecodeResult(JsonValue v, Transaction* out) {
  return ReadObject(v, "Transaction",
                    {"execer", "payload", "rawPayload", "signature", "fee", "expire", "nonce",
                     "from", "to", "amount"},
                    [out](int index, JsonValue m) -> ::common::Error {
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

namespace {

// Reads the "txs" of a mempool reply for both of its readers. `start` is called each time a
// "txs" member begins the list anew (with its array, or nullptr for null), then `entry` with each
// entry in order: nullptr for a null one, else `tx` holding the transaction just read into it.
// Every entry goes through the same reading whatever the caller keeps, so that the readers refuse
// the same replies with the same errors and count the same entries.
template <class Start, class Entry>
::common::Error ReadTxs(JsonValue v, Transaction* tx, Start&& start, Entry&& entry) {
  return ReadObject(v, "ReplyTxList", {"txs"}, [&](int, JsonValue m) -> ::common::Error {
    if (m.is_null()) {
      start(nullptr);
      return {};
    }
    if (!m.is_array()) {
      return ::common::Error(
          ErrReplyType, "cannot read " + std::string(TypeName(m)) + " into ReplyTxList.txs (list)");
    }
    const simdjson::dom::array items = m.get_array().value_unsafe();
    start(&items);
    for (JsonValue item : items) {
      if (item.is_null()) {
        entry(nullptr);
        continue;
      }
      if (::common::Error err = DecodeResult(item, tx)) return err;
      entry(tx);
    }
    return {};
  });
}

}  // namespace

::common::Error DecodeResult(JsonValue v, ReplyTxList* out) {
  Transaction tx;
  return ReadTxs(
      v, &tx,
      [out](const simdjson::dom::array* items) {
        out->Txs.clear();
        if (items != nullptr) out->Txs.reserve(ExactSize(*items));
      },
      [out](Transaction* read) {
        if (read == nullptr) {
          out->Txs.emplace_back();
          return;
        }
        out->Txs.emplace_back(std::move(*read));
        *read = Transaction();  // each record starts from zero
      });
}

::common::Error DecodeResult(JsonValue v, MempoolCount* out) {
  // One record takes every entry in turn. What an entry leaves in it does not change how the
  // next one is read: a reading error depends on the value alone.
  Transaction scratch;
  return ReadTxs(
      v, &scratch, [out](const simdjson::dom::array*) { out->Txs = 0; },
      [out](Transaction*) { ++out->Txs; });
}

::common::Error DecodeResult(JsonValue v, bool* out) { return ReadBool(v, "result", out); }

::common::Error DecodeResult(JsonValue v, ::types::Message* out) {
  // The framework reads its records from JSON text by its own plain JSON rules.
  return ::types::FromPlainJson(PlainText(v), out);
}

}  // namespace monitor::rpc
