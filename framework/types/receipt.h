// Receipt decoding into readable form, the two steps of the walks that add up stored accounts,
// and shallow copies of the ledger records. The framework's JSON text of a record with default
// values is PBToJSON (pb_json.h).
//
// Everything works on the values passed in; a reply changed by a walk step must be used by one
// walk at a time.
#ifndef FRAMEWORK_TYPES_RECEIPT_H_
#define FRAMEWORK_TYPES_RECEIPT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/common/error.h"
#include "framework/common/log/log.h"
#include "framework/types/log_decode.h"
#include "framework/types/records/message.h"

namespace types {

class Block;
class BlockBody;
class BlockDetail;
class KeyValue;
class ReceiptData;
class ReceiptLog;
class ReplyGetExecBalance;
class ReplyGetTotalCoins;
class Signature;
class Transaction;

// One decoded receipt log.
struct ReceiptLogResult {
  int32_t Ty = 0;
  std::string TyName;
  LogValue Log;        // nothing when the log's type could not decode it
  std::string RawLog;  // ToHex of the log's bytes
};

// A decoded receipt.
struct ReceiptDataResult {
  int32_t Ty = 0;
  std::string TyName;  // "ExecErr", "ExecPack" or "ExecOk"
  std::vector<ReceiptLogResult> Logs;
};

// JSON text with the keys "ty", "tyname", "log" (a record in its plain JSON form, a text as a
// string, nothing as null) and "rawlog"; every key always written.
std::string ToJSON(const ReceiptLogResult& log);
// JSON text with the keys "ty", "tyname" and "logs".
std::string ToJSON(const ReceiptDataResult& receipt);

// Decodes a receipt for `executor`. ErrLogType for a receipt kind outside 0..2 or a log whose type
// resolves to "LogReserved"; a log its type cannot decode is kept with an empty value.
common::Result<ReceiptDataResult> DecodeReceiptLog(const ReceiptData& receipt,
                                                   std::string_view executor);

// Logs the decoded receipt through `logger`: "decodelogerr" at error level on failure, else
// "receipt decode" with the whole result and one "receipt log" line per log, at debug level.
void OutputReceiptDetails(const ReceiptData& receipt, std::string_view executor,
                          logging::Logger& logger);

// One step of a walk over stored accounts: adds the account in `value` to the reply while fewer
// than `count` were added, else stores `key` as the next key. True ends the walk (also when the
// value is not an account). Sums wrap around like two's-complement 64-bit arithmetic.
bool IterateRangeByStateHash(ReplyGetTotalCoins* reply, std::string_view key,
                             std::string_view value);

// Adds the account in `value` held by `exec_addr` to the reply's sums and items; a value that is
// not an account is logged and skipped. Sums wrap around like two's-complement 64-bit arithmetic.
void AddItem(ReplyGetExecBalance* reply, std::string_view exec_addr, std::string_view value);

// Shallow copies: null for null; the listed members copied, nested records and lists of them
// copied by their own Clone; unknown fields, the cached size and a transaction's hash caches
// left out.
std::unique_ptr<Signature> Clone(const Signature* sig);
std::unique_ptr<Transaction> Clone(const Transaction* tx);
std::unique_ptr<Block> Clone(const Block* block);
std::unique_ptr<BlockBody> Clone(const BlockBody* body);
std::unique_ptr<BlockDetail> Clone(const BlockDetail* detail);
std::unique_ptr<ReceiptData> Clone(const ReceiptData* receipt);
std::unique_ptr<ReceiptLog> Clone(const ReceiptLog* log);
std::unique_ptr<KeyValue> Clone(const KeyValue* kv);

}  // namespace types

#endif  // FRAMEWORK_TYPES_RECEIPT_H_
