// Operations of the Block and BlockDetail records: the block hash in its old and new form (switched
// by the fork "ForkBlockHash"), the header of a block, the producer's and the transactions'
// signature checks, and the cut of a detail's transactions that belong to one parallel chain.
//
// The encoded size of every record is types::Size (message.h).
//
// Thread-safety: every function only reads its records; CheckSign runs worker threads of its own
// (parallel_check.h) and the block must not be changed while it runs.
#ifndef FRAMEWORK_TYPES_BLOCK_H_
#define FRAMEWORK_TYPES_BLOCK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/types/records/records.h"

namespace types {

class CorvaneConfig;

// SHA-256 of a Header holding version, parentHash, txHash, blockTime and height.
std::string HashOld(const Block& block);
// SHA-256 of a Header holding those fields plus difficulty, stateHash and txCount = the number of
// transactions.
std::string HashNew(const Block& block);
// HashOld below `forkheight`, HashNew from it on.
std::string HashByForkHeight(const Block& block, int64_t forkheight);
// HashNew when "ForkBlockHash" is active at the block's height, else HashOld.
std::string Hash(const Block& block, const CorvaneConfig& cfg);

// A new Header with the block's version, hashes, height, time, difficulty, txCount and
// hash = Hash(block, cfg); the signature is not copied.
Header GetHeader(const Block& block, const CorvaneConfig& cfg);

// The producer's signature (when the block has one) over Hash(block, cfg) with the empty
// executor name, then every transaction's signature with checkAll on `workers` workers (at least
// 1). A failing producer signature gives false before any transaction is checked.
bool CheckSign(const Block& block, const CorvaneConfig& cfg, int workers);
// CheckSign with one worker per processor.
bool CheckSign(const Block& block, const CorvaneConfig& cfg);

// The transactions of the detail's block whose execer begins "user.p." and `title`, each with its
// index and the receipt at the same position, under the block's header; a group is taken whole
// from its head. A detail whose receipts or groups do not match its transactions gives what lies
// within the lists: the walk only moves forward and no position is given twice.
ParaTxDetail FilterParaTxsByTitle(const BlockDetail& detail, const CorvaneConfig& cfg,
                                  std::string_view title);
// The whole group of the transaction at `index`: its head (the nearest position at or before
// index whose Hash equals tx's header, else 0) up to head + groupCount, cut at the end of the
// block; the details and the end position.
std::pair<std::vector<TxDetail>, int64_t> filterParaTxGroup(const BlockDetail& detail,
                                                            const Transaction& tx, int64_t index);

}  // namespace types

#endif  // FRAMEWORK_TYPES_BLOCK_H_
