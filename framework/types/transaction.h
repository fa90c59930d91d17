// Operations of the Transaction record: identity and full hashes, the signed bytes, signing and
// signature checks, the minimum fee, expiry, the sender's address, a JSON view, the questions
// answered by the transaction's executor type, and the process-wide transaction cache.
//
// Hash caches: hashCache and fullHashCache count as set whenever they hold a value, even an empty
// one, and a set cache is returned by Hash / FullHash without being checked; GetRealFee counts
// them too. Callers that take transactions from untrusted input clear both caches first
// (UnsetCacheHash) before relying on a hash.
//
// Thread-safety: the functions taking `const Transaction&` only read it and may run on many
// threads at once; those taking `Transaction*` change it in place and need exclusive use.
#ifndef FRAMEWORK_TYPES_TRANSACTION_H_
#define FRAMEWORK_TYPES_TRANSACTION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/common/crypto/crypto.h"
#include "framework/common/error.h"
#include "framework/common/lru_cache.h"
#include "framework/types/records/records.h"

namespace types {

class CorvaneConfig;

// Room counted for the signature of an unsigned transaction when pricing it.
inline constexpr int64_t kUnsignedSignatureRoomBytes = 300;
// A duration given to SetExpire is raised to at least this many nanoseconds.
inline constexpr int64_t kMinExpireDurationNanos = 120000000000;
// Entries of the process-wide transaction cache.
inline constexpr int64_t kTxCacheEntries = 10240;

// The identity hash (32 bytes): SHA-256 of execer, payload, fee, expire, nonce, to, groupCount and
// next (no signature, header, caches or unknown fields); hashCache itself when it is set.
std::string Hash(const Transaction& tx);
// The full hash (32 bytes): as Hash plus header and a signature of ty, pubkey and signature only
// (no unknown fields at either level); fullHashCache itself when it is set.
std::string FullHash(const Transaction& tx);
// SHA-256 of the whole record without its signature: header, next, both caches and the unknown
// fields as they stand.
std::string HashSign(const Transaction& tx);
// The signed bytes: the encoding of the record without its signature and both caches (unknown
// fields kept).
std::string SigningBytes(const Transaction& tx);

// Clears hashCache and fullHashCache.
void UnsetCacheHash(Transaction* tx);
// Clears both caches, then stores Hash and FullHash in them.
void ReCalcCacheHash(Transaction* tx);

// The single-transaction answer to the question a group answers with its head: `tx` itself.
const Transaction& Tx(const Transaction& tx);

// Clears signature and both caches, then signs the signing bytes with `priv` and stores a
// Signature of `ty`, the public key and the signature value. Fails with ErrSign, leaving the
// transaction unsigned, when the key yields no public key or no signature value. `ty` is not
// compared with the key's scheme.
common::Error Sign(Transaction* tx, int32_t ty, const crypto::PrivKey& priv);
// Whether the transaction carries a valid signature of its signing bytes; false for every
// failure (no signature, unknown scheme, unparsable key or signature, bad signature).
bool CheckSign(const Transaction& tx);
// Whether `sig` is a valid signature of `data` under the scheme GetSignName(execer, sig.ty) names;
// false for every failure.
bool CheckSign(std::string_view data, std::string_view execer, const Signature& sig);

// The minimum fee: minFee x (counted size / 1000 + 1), the counted size being the encoded size,
// plus 300 without a signature, less each set cache's length plus 2. A counted size above
// MaxTxSize fails with ErrTxMsgSizeTooBig. The product saturates at the int64 limits.
common::Result<int64_t> GetRealFee(const Transaction& tx, int64_t minFee);
// Only when fee is 0: fee = GetRealFee(minFee); on its error the fee stays 0 and the error is
// returned.
common::Error SetRealFee(Transaction* tx, int64_t minFee);
// The fee check of one transaction: nothing when minfee is 0; ErrTxFeeTooLow below the real fee;
// ErrTxFeeTooHigh above maxFee when maxFee > 0 and "ForkBlockCheck" is active at height.
common::Error check(const Transaction& tx, const CorvaneConfig& cfg, int64_t height, int64_t minfee,
                    int64_t maxFee);

// Stores the expiry: a flagged transaction height as it is when "TxHeight" is true; a value
// above ExpireBound as a duration in nanoseconds (at least 120 s) from Now; else the height.
void SetExpire(Transaction* tx, const CorvaneConfig& cfg, int64_t expire);
// The transaction height carried by `value` (value - TxHeightFlag) when transaction heights are
// in force at `height` and value is above TxHeightFlag; else -1.
int64_t GetTxHeight(const CorvaneConfig& cfg, int64_t value, int64_t height);
// Whether a single transaction is expired at `height` / `blocktime` (see ExpireBound and the
// packing window [h - LowAllowPackHeight, h + HighAllowPackHeight] of a flagged height).
bool isExpire(const Transaction& tx, const CorvaneConfig& cfg, int64_t height, int64_t blocktime);

// The sender's address text (that of the empty key for an unsigned transaction).
std::string From(const Transaction& tx);
// A display view: JSON indented with one tab per level; hashes and byte fields as lower-case
// hex without "0x", the signature's bytes as padded Base64; empty members left out.
std::string JSON(const Transaction& tx);

// Questions answered by the executor type of the transaction's execer (none registered: the
// fallbacks given).
common::Result<int64_t> Amount(const Transaction& tx);                              // none: 0
common::Result<std::vector<std::shared_ptr<Asset>>> Assets(const Transaction& tx);  // none: {}
std::string GetRealToAddr(const Transaction& tx);                                   // none: to
std::pair<std::string, std::string> GetViewFromToAddr(const Transaction& tx);  // none: From, to
// The executor type's action name, retried with the real executor name; else "unknown".
std::string ActionName(const Transaction& tx);
// True for execer exactly "coins" or "token" with action name "withdraw".
bool IsWithdraw(const Transaction& tx);

// The process-wide transaction cache (transaction hash -> transaction). Made by InitTxCache
// during start-up; no operation of the library reads or writes it.
using TxCacheType = common::LruCache<std::string, std::shared_ptr<const Transaction>>;
TxCacheType* TxCache();
// Makes the transaction cache of kTxCacheEntries entries; a failure ends the process.
void InitTxCache();

}  // namespace types

#endif  // FRAMEWORK_TYPES_TRANSACTION_H_
