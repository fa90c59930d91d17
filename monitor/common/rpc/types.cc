#include "monitor/common/rpc/types.h"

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

::common::Error DecodeResult(JsonValue v, ReplyTxList* out) {
  return ReadObject(v, "ReplyTxList", {"txs"}, [out](int, JsonValue m) -> ::common::Error {
    if (m.is_null()) {
      out->Txs.clear();
      return {};
    }
    if (!m.is_array()) {
      return ::common::Error(
          ErrReplyType, "cannot read " + std::string(TypeName(m)) + " into ReplyTxList.txs (list)");
    }
    out->Txs.clear();
    const simdjson::dom::array items = m.get_array().value_unsafe();
    out->Txs.reserve(items.size());
    for (JsonValue item : items) {
      if (item.is_null()) {
        out->Txs.emplace_back();
        continue;
      }
      Transaction tx;
      if (::common::Error err = DecodeResult(item, &tx)) return err;
      out->Txs.emplace_back(std::move(tx));
    }
    return {};
  });
}

::common::Error DecodeResult(JsonValue v, bool* out) { return ReadBool(v, "result", out); }

::common::Error DecodeResult(JsonValue v, ::types::Message* out) {
  // The framework reads its records from JSON text by its own plain JSON rules.
  return ::types::FromPlainJson(PlainText(v), out);
}

}  // namespace monitor::rpc
