// Transaction groups: 2 to MaxTxGroupSize transactions linked by identity hashes (header = hash
// of member 0, next = hash of the following member), carried as one head transaction whose
// header holds the encoded Transactions record.
//
// A null member (the list type allows one) is never dereferenced: the operations below report it
// as ErrTxGroupEmpty, false or "no result" as each says.
//
// Thread-safety: RebuiltGroup, SignN and SetExpire change members in place and need exclusive use
// of the group; the checks only read.
#ifndef FRAMEWORK_TYPES_TX_GROUP_H_
#define FRAMEWORK_TYPES_TX_GROUP_H_

#include <cstdint>
#include <memory>

#include "framework/common/crypto/crypto.h"
#include "framework/common/error.h"
#include "framework/types/records/records.h"

namespace types {

class CorvaneConfig;

// The head transaction: a copy of member 0 whose header is the encoding of the whole group. None
// (null) for fewer than 2 members; ErrTxGroupEmpty when a member is null.
common::Result<std::unique_ptr<Transaction>> Tx(const Transactions& group);
// The group itself.
const Transactions& GetTxGroup(const Transactions& group);
// Signs member n (Sign of the transaction). ErrIndex for n outside the members, ErrTxGroupEmpty
// for a null member, ErrSign from the key.
common::Error SignN(Transactions* group, int n, int32_t ty, const crypto::PrivKey& priv);
// Whether every member's signature checks; false at the first that fails or is null.
bool CheckSign(const Transactions& group);
// Sets header and next of every member from the members' identity hashes (last to first). An
// empty group is left as it is; a group with a null member gives ErrTxGroupEmpty, unchanged.
common::Error RebuiltGroup(Transactions* group);
// SetExpire of member n when n is a member's position; otherwise nothing. Links are not rebuilt.
void SetExpire(Transactions* group, const CorvaneConfig& cfg, int n, int64_t expire);
// Whether any member is expired (null members have no expiry).
bool IsExpire(const Transactions& group, const CorvaneConfig& cfg, int64_t height,
              int64_t blocktime);
// The group check, rules applied in a fixed order; the first broken rule's error. Fee sums
// saturate at the int64 limit, so an overflowing total gives ErrTxFeeTooLow.
common::Error CheckWithFork(const Transactions& group, const CorvaneConfig& cfg, bool checkFork,
                            bool paraFork, int64_t height, int64_t minfee, int64_t maxFee);
// CheckWithFork with checkFork = "ForkBlockCheck" and paraFork = "ForkTxGroupPara" at height.
common::Error Check(const Transactions& group, const CorvaneConfig& cfg, int64_t height,
                    int64_t minfee, int64_t maxFee);

// The group carried in a head's header: null (no error) for a plain transaction, ErrNomalTx for
// a plain one with a header or next, ErrTxGroupCount for groupCount 1, below 0 or above 20, the
// decoder's error for a header that does not decode.
common::Result<std::unique_ptr<Transactions>> GetTxGroup(const Transaction& tx);
// The group check for a head, the single-transaction check otherwise.
common::Error Check(const Transaction& tx, const CorvaneConfig& cfg, int64_t height, int64_t minfee,
                    int64_t maxFee);
// Group expiry for a head, single expiry otherwise (a header that does not decode counts as no
// group).
bool IsExpire(const Transaction& tx, const CorvaneConfig& cfg, int64_t height, int64_t blocktime);
// The fee of the group's member 0 for a head; the transaction's own fee otherwise, also when the
// header decodes to no members.
int64_t GetTxFee(const Transaction& tx);

}  // namespace types

#endif  // FRAMEWORK_TYPES_TX_GROUP_H_
