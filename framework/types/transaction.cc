/*
 * Hashing, signing, fee and expiry rules for transactions, a JSON view, executor-dependent
 * lookups, and the process-wide transaction cache. Hash covers only the identity fields, while
 * FullHash adds the header and the signature. Both return a stored cache when one is present, so a
 * changed transaction needs UnsetCacheHash or ReCalcCacheHash. Sign and SigningBytes both clear
 * the signature and caches before encoding, so CheckSign verifies over the same bytes that were
 * signed. Executor lookups fall back to plain defaults when no type is registered, and InitTxCache
 * runs during start-up.
 */
#include "framework/types/transaction.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "framework/common/address/address.h"
#include "framework/common/base64.h"
#include "framework/common/fatal.h"
#include "framework/common/hex.h"
#include "framework/common/json_writer.h"
#include "framework/types/config.h"
#include "framework/types/errors.h"
#include "framework/types/exec_name.h"
#include "framework/types/exec_type.h"
#include "framework/types/hash_encode_internal.h"
#include "framework/types/json_indent_internal.h"
#include "framework/types/keys.h"
#include "framework/types/package.h"

namespace types {
namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// Copies `from` into the byte member `to` (set or unset alike), reusing its storage.
void AssignBytes(bool has, const std::string& from, std::string* (Transaction::*mutable_member)(),
                 void (Transaction::*clear_member)(), Transaction* out) {
  // Clearing when `tx` lacks the member makes its presence in `out` match `tx`, so Hash's reused
  // thread_local copy keeps nothing from a previous transaction.
  if (has) {
    (out->*mutable_member)()->assign(from);
  } else {
    (out->*clear_member)();
  }
}

// Sets the identity fields (those Hash covers) of `out` to those of `tx`; every other member of
// `out` must be unset already.
void CopyIdentityFields(const Transaction& tx, Transaction* out) {
  AssignBytes(tx.HasExecer(), tx.GetExecer(), &Transaction::MutableExecer,
              &Transaction::ClearExecer, out);
  AssignBytes(tx.HasPayload(), tx.GetPayload(), &Transaction::MutablePayload,
              &Transaction::ClearPayload, out);
  out->SetFee(tx.GetFee());
  out->SetExpire(tx.GetExpire());
  out->SetNonce(tx.GetNonce());
  out->MutableTo()->assign(tx.GetTo());
  out->SetGroupCount(tx.GetGroupCount());
  AssignBytes(tx.HasNext(), tx.GetNext(), &Transaction::MutableNext, &Transaction::ClearNext, out);
}

// Copies above this size are not kept for reuse, so that one large transaction does not pin its
// bytes in every thread that hashed it.
constexpr size_t kKeptScratchBytes = 4096;

// Lower-case hex without the "0x" prefix; empty for no bytes.
std::string PlainHex(std::string_view bytes) {
  // The "0x" prefix is removed, so one byte 0xab gives "ab"; a result shorter than two characters
  // gives an empty string.
  std::string hex = common::ToHex(bytes);
  return hex.size() >= 2 ? hex.substr(2) : std::string();
}

int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t out;
  // On overflow the result is clamped by sign: for example, 2^62 times 3 gives INT64_MAX, and a
  // negative times a positive gives INT64_MIN.
  if (__builtin_mul_overflow(a, b, &out)) {
    return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max()
                              : std::numeric_limits<int64_t>::min();
  }
  return out;
}

std::shared_ptr<TxCacheType>& TxCacheSlot() {
  // Allocated once and never freed, so the slot stays valid during static destruction at exit.
  static auto* slot = new std::shared_ptr<TxCacheType>();
  return *slot;
}

}  // namespace

std::string Hash(const Transaction& tx) {
  // A stored hash is returned unchecked, so it is stale if the transaction changed since it was
  // set.
  if (tx.HasHashCache()) return tx.GetHashCache();
  // Hashing is frequent (every group link, every index key): the copy and the encoding buffer are
  // reused per thread so that a typical transaction hashes without allocating.
  thread_local Transaction copy;
  thread_local std::string encoded;
  // Every identity field is overwritten on each call and nothing else is ever set on the copy,
  // which keeps CopyIdentityFields' precondition.
  CopyIdentityFields(tx, &copy);
  encoded.clear();
  internal::EncodeForHashInto(copy, &encoded);
  std::string digest = internal::Sha256Bytes(encoded);
  // After an encoding larger than 4096 bytes, both scratch values are reset to free their storage;
  // the copy is reset too because it holds the large payload.
  if (encoded.capacity() > kKeptScratchBytes) {
    copy = Transaction();
    encoded = std::string();
  }
  return digest;
}

std::string FullHash(const Transaction& tx) {
  if (tx.HasFullHashCache()) return tx.GetFullHashCache();
  // A fresh copy holding the identity fields, header and signature parts, so the two hash caches
  // are never part of the full hash.
  Transaction copy;
  CopyIdentityFields(tx, &copy);
  if (tx.HasHeader()) copy.SetHeader(tx.GetHeader());
  if (tx.HasSignature()) {
    const Signature& sig = tx.GetSignature();
    Signature* out = copy.MutableSignature();
    out->SetTy(sig.GetTy());
    if (sig.HasPubkey()) out->SetPubkey(sig.GetPubkey());
    if (sig.HasSignature()) out->SetSignature(sig.GetSignature());
  }
  return internal::HashRecord(copy);
}

std::string HashSign(const Transaction& tx) {
  // This keeps the hash caches, unlike SigningBytes, so the result depends on whether they are
  // set.
  Transaction copy = tx;
  copy.ClearSignature();
  return internal::HashRecord(copy);
}

// Leaving out the signature and both caches makes the signed bytes the same whether or not hashes
// were cached.
std::string SigningBytes(const Transaction& tx) {
  Transaction copy = tx;
  copy.ClearSignature();
  copy.ClearHashCache();
  copy.ClearFullHashCache();
  return internal::EncodeForHash(copy);
}

void UnsetCacheHash(Transaction* tx) {
  tx->ClearHashCache();
  tx->ClearFullHashCache();
}

void ReCalcCacheHash(Transaction* tx) {
  // The caches are cleared first; otherwise Hash and FullHash would return the old values instead
  // of recomputing.
  UnsetCacheHash(tx);
  std::string hash = Hash(*tx);
  std::string full = FullHash(*tx);
  tx->SetHashCache(std::move(hash));
  tx->SetFullHashCache(std::move(full));
}

const Transaction& Tx(const Transaction& tx) { return tx; }

// `ty` is only stored and not used to sign. On an ErrSign return the signature and caches stay
// cleared.
common::Error Sign(Transaction* tx, int32_t ty, const crypto::PrivKey& priv) {
  tx->ClearSignature();
  UnsetCacheHash(tx);
  std::string data = internal::EncodeForHash(*tx);
  crypto::PubKeyPtr pub = priv.PubKey();
  if (!pub) return ErrSign;
  crypto::SignaturePtr sig = priv.Sign(data);
  if (!sig) return ErrSign;
  Signature* out = tx->MutableSignature();
  out->SetTy(ty);
  out->SetPubkey(pub->Bytes());
  out->SetSignature(sig->Bytes());
  return {};
}

bool CheckSign(const Transaction& tx) {
  if (!tx.HasSignature()) return false;
  return CheckSign(SigningBytes(tx), tx.GetExecer(), tx.GetSignature());
}

bool CheckSign(std::string_view data, std::string_view execer, const Signature& sig) {
  // Any failed step (no driver for the name from GetSignName, unreadable public key, unreadable
  // signature) gives false, not an error.
  common::Result<crypto::CryptoPtr> driver = crypto::New(GetSignName(execer, sig.GetTy()));
  if (!driver.ok() || !*driver) return false;
  common::Result<crypto::PubKeyPtr> pub = (*driver)->PubKeyFromBytes(sig.GetPubkey());
  if (!pub.ok() || !*pub) return false;
  common::Result<crypto::SignaturePtr> value = (*driver)->SignatureFromBytes(sig.GetSignature());
  if (!value.ok() || !*value) return false;
  return (*pub)->VerifyBytes(data, **value);
}

common::Result<int64_t> GetRealFee(const Transaction& tx, int64_t minFee) {
  // An unsigned transaction is charged room for its future signature, and cached hashes are not
  // charged. The fee is minFee per started 1000 bytes: size 1500 with minFee 100000 gives
  // 1500/1000 + 1 = 2 units, or 200000.
  int64_t size = Size(tx);
  if (!tx.HasSignature()) size += kUnsignedSignatureRoomBytes;
  if (tx.HasHashCache()) size -= static_cast<int64_t>(tx.GetHashCache().size()) + 2;
  if (tx.HasFullHashCache()) size -= static_cast<int64_t>(tx.GetFullHashCache().size()) + 2;
  if (size > MaxTxSize) return ErrTxMsgSizeTooBig;
  return SaturatingMul(minFee, size / 1000 + 1);
}

common::Error SetRealFee(Transaction* tx, int64_t minFee) {
  // A fee already set, including a negative one, is kept unchanged.
  if (tx->GetFee() != 0) return {};
  common::Result<int64_t> fee = GetRealFee(*tx, minFee);
  if (!fee.ok()) return fee.error();
  tx->SetFee(*fee);
  return {};
}

common::Error check(const Transaction& tx, const CorvaneConfig& cfg, int64_t height, int64_t minfee,
                    int64_t maxFee) {
  // A zero minimum fee skips every check, the size limit included.
  if (minfee == 0) return {};
  common::Result<int64_t> real = GetRealFee(tx, minfee);
  if (!real.ok()) return real.error();
  if (tx.GetFee() < *real) return ErrTxFeeTooLow;
  // A fee above the maximum is rejected only when maxFee is positive and ForkBlockCheck is active
  // at `height`.
  if (tx.GetFee() > maxFee && maxFee > 0 && cfg.IsFork(height, "ForkBlockCheck")) {
    return ErrTxFeeTooHigh;
  }
  return {};
}

void SetExpire(Transaction* tx, const CorvaneConfig& cfg, int64_t expire) {
  // Tested first, so a tagged value that also exceeds ExpireBound is stored as a height and not
  // converted as a duration.
  if (cfg.IsEnable("TxHeight") && expire > TxHeightFlag) {
    tx->SetExpire(expire);
    return;
  }
  if (expire > ExpireBound) {
    // The value is taken as nanoseconds and raised to kMinExpireDurationNanos if smaller; a
    // duration of 120000000000 above both bounds gives now + 120 seconds.
    int64_t duration = std::max(expire, kMinExpireDurationNanos);
    int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
    tx->SetExpire(now + duration / kNanosPerSecond);
    return;
  }
  tx->SetExpire(expire);
}

int64_t GetTxHeight(const CorvaneConfig& cfg, int64_t value, int64_t height) {
  // -1 means "not a tagged height": para chains, TxHeight disabled, the fork inactive, or a value
  // not above TxHeightFlag.
  if (cfg.IsPara()) return -1;
  if (!cfg.IsEnable("TxHeight")) return -1;
  if (!cfg.IsFork(height, "ForkTxHeight")) return -1;
  if (value <= TxHeightFlag) return -1;
  return value - TxHeightFlag;
}

bool isExpire(const Transaction& tx, const CorvaneConfig& cfg, int64_t height, int64_t blocktime) {
  int64_t expire = tx.GetExpire();
  // Zero never expires. Values up to ExpireBound are block heights, and tagged heights allow
  // packing only within [h - LowAllowPackHeight, h + HighAllowPackHeight]. Any other value is
  // compared as a time with `blocktime`.
  if (expire == 0) return false;
  if (expire <= ExpireBound) return height >= expire;
  int64_t h = GetTxHeight(cfg, expire, height);
  // h is at least 1 whenever GetTxHeight succeeds, because the value is then above TxHeightFlag;
  // -1 falls through to the time comparison.
  if (h >= 1) return height < h - LowAllowPackHeight || height > h + HighAllowPackHeight;
  return blocktime >= expire;
}

std::string From(const Transaction& tx) {
  return address::PubKeyToAddr(tx.GetSignature().GetPubkey());
}

std::string JSON(const Transaction& tx) {
  // Empty strings and zero numbers are left out, byte fields are shown as hex without the prefix,
  // and the signature keys are base64. The signature object appears whenever one is set, even if
  // all its fields are left out.
  common::JsonWriter w;
  w.BeginObject();
  auto text = [&w](std::string_view key, std::string_view value) {
    if (value.empty()) return;
    w.Key(key);
    w.String(value);
  };
  auto number = [&w](std::string_view key, int64_t value) {
    if (value == 0) return;
    w.Key(key);
    w.Int(value);
  };
  text("hash", PlainHex(Hash(tx)));
  text("execer", tx.GetExecer());
  text("payload", PlainHex(tx.GetPayload()));
  if (tx.HasSignature()) {
    const Signature& sig = tx.GetSignature();
    w.Key("signature");
    w.BeginObject();
    number("ty", sig.GetTy());
    text("pubkey", common::Base64Encode(sig.GetPubkey()));
    text("signature", common::Base64Encode(sig.GetSignature()));
    w.EndObject();
  }
  number("fee", tx.GetFee());
  number("expire", tx.GetExpire());
  number("nonce", tx.GetNonce());
  text("to", tx.GetTo());
  number("groupCount", tx.GetGroupCount());
  text("header", PlainHex(tx.GetHeader()));
  text("next", PlainHex(tx.GetNext()));
  w.EndObject();
  return internal::IndentJson(w.str(), "\t");
}

common::Result<int64_t> Amount(const Transaction& tx) {
  // With no registered executor type the defaults are used: 0 here, an empty list, tx.to, and
  // (From, to) below.
  std::shared_ptr<ExecutorType> type = LoadExecutorType(tx.GetExecer());
  if (!type) return int64_t{0};
  return type->Amount(tx);
}

common::Result<std::vector<std::shared_ptr<Asset>>> Assets(const Transaction& tx) {
  std::shared_ptr<ExecutorType> type = LoadExecutorType(tx.GetExecer());
  if (!type) return std::vector<std::shared_ptr<Asset>>{};
  return type->GetAssets(tx);
}

std::string GetRealToAddr(const Transaction& tx) {
  std::shared_ptr<ExecutorType> type = LoadExecutorType(tx.GetExecer());
  if (!type) return tx.GetTo();
  return type->GetRealToAddr(tx);
}

std::pair<std::string, std::string> GetViewFromToAddr(const Transaction& tx) {
  std::shared_ptr<ExecutorType> type = LoadExecutorType(tx.GetExecer());
  if (!type) return {From(tx), tx.GetTo()};
  return type->GetViewFromToAddr(tx);
}

std::string ActionName(const Transaction& tx) {
  std::shared_ptr<ExecutorType> type = LoadExecutorType(tx.GetExecer());
  // A second lookup uses GetRealExecName of the execer before falling back to "unknown".
  if (!type) type = LoadExecutorType(GetRealExecName(tx.GetExecer()));
  if (!type) return "unknown";
  return type->ActionName(tx);
}

bool IsWithdraw(const Transaction& tx) {
  const std::string& execer = tx.GetExecer();
  // Only the coins and token execers can withdraw; any other execer returns false without an
  // action lookup.
  if (execer != bCoins && execer != bToken) return false;
  return ActionName(tx) == withdraw;
}

// Null until InitTxCache has run.
TxCacheType* TxCache() { return TxCacheSlot().get(); }

void InitTxCache() {
  common::Result<std::shared_ptr<TxCacheType>> cache = TxCacheType::New(kTxCacheEntries);
  // Failing to build the cache ends the process; on success the slot's previous cache is replaced.
  if (!cache.ok()) common::Fatal(cache.error().Text());
  TxCacheSlot() = std::move(*cache);
}

}  // namespace types
