// Storage and local-index keys, state-tree node hashes, and the signature-scheme name of an
// executor.
//
// Safe from any thread: the hashes work on copies of the records they are given, and the
// configuration is read under its own lock.
#ifndef FRAMEWORK_TYPES_KEYS_H_
#define FRAMEWORK_TYPES_KEYS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace types {

class CorvaneConfig;
class InnerNode;
class LeafNode;
class ReplyHashes;
class TxResult;

// The state key of a managed configuration item: "mavl-manage-" + key from the height of
// "ForkExecKey" on, "mavl-config--" + key below it.
std::string ManaeKeyWithHeigh(const CorvaneConfig& cfg, std::string_view key, int64_t height);

// The local-index key of a transaction: "TX:" + hash when "quickIndex" is on, else the hash.
std::string CalcTxKey(const CorvaneConfig& cfg, std::string_view hash);

// The local-index value of a transaction result: with "reduceLocaldb" on, the encoding of a
// result holding only height, index, blocktime and actionName; otherwise of the whole result.
// Text members that are not valid UTF-8 are encoded as they are.
std::string CalcTxKeyValue(const CorvaneConfig& cfg, const TxResult& result);

// SHA-256 (32 bytes) of the record's encoding.
std::string Hash(const LeafNode& node);
std::string Hash(const ReplyHashes& hashes);
// SHA-256 of the node's encoding with each child hash longer than 32 bytes cut to its last 32
// bytes; computed on a copy, so `node` is never changed.
std::string Hash(const InnerNode& node);

// The signature-scheme name of signature type `ty` for an executor: the executor type's own
// answer when one is registered and answers without error, else crypto::GetName(ty).
std::string GetSignName(std::string_view executor, int32_t ty);

}  // namespace types

#endif  // FRAMEWORK_TYPES_KEYS_H_
