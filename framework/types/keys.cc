// Keys, node hashes and scheme names.
#include "framework/types/keys.h"

#include "framework/common/crypto/crypto.h"
#include "framework/common/fatal.h"
#include "framework/types/config.h"
#include "framework/types/exec_type.h"
#include "framework/types/package.h"
#include "framework/types/records/records.h"

namespace types {
namespace {

constexpr size_t kChildHashBytes = 32;

// The encoding of a record built from stored data. Invalid UTF-8 in a text member is no reason
// to stop: the bytes the encoder wrote are used. Any other failure is a broken record in memory.
std::string EncodeForStore(const Message& m) {
  std::string out;
  common::Error e = AppendEncoded(m, &out);
  if (e && e != ErrRecordInvalidUtf8) common::Fatal(e.Text());
  return out;
}

std::string Sha256Of(const Message& m) { return crypto::Sha256(EncodeForStore(m)); }

}  // namespace

std::string ManaeKeyWithHeigh(const CorvaneConfig& cfg, std::string_view key, int64_t height) {
  if (cfg.IsFork(height, "ForkExecKey")) {
    return std::string(ManagePrefix) + "manage" + "-" + std::string(key);
  }
  return std::string(ConfigPrefix) + "-" + std::string(key);
}

std::string CalcTxKey(const CorvaneConfig& cfg, std::string_view hash) {
  if (cfg.IsEnable("quickIndex")) return std::string(TxHashPerfix) + std::string(hash);
  return std::string(hash);
}

std::string CalcTxKeyValue(const CorvaneConfig& cfg, const TxResult& result) {
  if (cfg.IsEnable("reduceLocaldb")) {
    TxResult reduced;
    reduced.SetHeight(result.GetHeight());
    reduced.SetIndex(result.GetIndex());
    reduced.SetBlocktime(result.GetBlocktime());
    reduced.SetActionName(result.GetActionName());
    return EncodeForStore(reduced);
  }
  return EncodeForStore(result);
}

std::string Hash(const LeafNode& node) { return Sha256Of(node); }

std::string Hash(const ReplyHashes& hashes) { return Sha256Of(hashes); }

std::string Hash(const InnerNode& node) {
  InnerNode copy(node);  // keeps the unknown fields, which are part of the encoding
  if (copy.GetLeftHash().size() > kChildHashBytes) {
    copy.SetLeftHash(copy.GetLeftHash().substr(copy.GetLeftHash().size() - kChildHashBytes));
  }
  if (copy.GetRightHash().size() > kChildHashBytes) {
    copy.SetRightHash(copy.GetRightHash().substr(copy.GetRightHash().size() - kChildHashBytes));
  }
  return Sha256Of(copy);
}

std::string GetSignName(std::string_view executor, int32_t ty) {
  if (!executor.empty()) {
    if (std::shared_ptr<ExecutorType> et = LoadExecutorType(executor)) {
      auto name = et->GetCryptoDriver(ty);
      if (name.ok()) return *name;
    }
  }
  return crypto::GetName(ty);
}

}  // namespace types
