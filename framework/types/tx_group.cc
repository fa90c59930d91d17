/*
 * Works on groups of transactions held as lists of member pointers. It builds the head copy
 * carrying the group's encoding, chains members through next and header, signs one member, and
 * checks a group's signatures, expiry and fees. The single-transaction entry points first look for
 * a group encoded in the transaction's header and otherwise fall back to the one-transaction
 * rules. RebuiltGroup produces exactly the chain CheckWithFork wants: the head's header equals the
 * head's own hash, every other header equals the head's, and each next is the following member's
 * hash. A null member is refused with ErrTxGroupEmpty or skipped.
 */
#include "framework/types/tx_group.h"

#include <limits>
#include <set>
#include <string>

#include "framework/types/config.h"
#include "framework/types/errors.h"
#include "framework/types/exec_name.h"
#include "framework/types/hash_encode_internal.h"
#include "framework/types/package.h"
#include "framework/types/tlog.h"
#include "framework/types/transaction.h"

namespace types {
namespace {

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out;
  // On overflow the sum is clamped, to INT64_MAX for a positive b (so max + 1 stays max), which
  // stops a fee total from wrapping to a small value.
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return out;
}

bool HasNullMember(const Transactions& group) {
  for (const Transaction* tx : group.GetTxs()) {
    if (tx == nullptr) return true;
  }
  return false;
}

}  // namespace

common::Result<std::unique_ptr<Transaction>> Tx(const Transactions& group) {
  const auto& txs = group.GetTxs();
  // Fewer than two members is not a group: the answer is a null pointer with no error.
  if (txs.size() < 2) return std::unique_ptr<Transaction>();
  if (HasNullMember(group)) return ErrTxGroupEmpty;
  auto head = std::make_unique<Transaction>(*txs[0]);
  // The copy's header is replaced by the group's encoding; the members themselves are not changed.
  head->SetHeader(internal::EncodeForHash(group));
  return head;
}

const Transactions& GetTxGroup(const Transactions& group) { return group; }

common::Error SignN(Transactions* group, int n, int32_t ty, const crypto::PrivKey& priv) {
  const auto& txs = group->GetTxs();
  // n must be an existing index; anything else, negative included, is ErrIndex.
  if (n < 0 || static_cast<size_t>(n) >= txs.size()) return ErrIndex;
  Transaction* tx = txs[static_cast<size_t>(n)];
  if (tx == nullptr) return ErrTxGroupEmpty;
  return Sign(tx, ty, priv);
}

bool CheckSign(const Transactions& group) {
  for (const Transaction* tx : group.GetTxs()) {
    if (tx == nullptr || !CheckSign(*tx)) return false;
  }
  return true;
}

common::Error RebuiltGroup(Transactions* group) {
  const auto& txs = group->GetTxs();
  if (txs.size() == 0) return {};
  if (HasNullMember(*group)) return ErrTxGroupEmpty;
  // A placeholder only: the loop recomputes the head's hash and overwrites every header
  // afterwards.
  std::string header = Hash(*txs[0]);
  // Walks from the last member back to the head, so each next covers the following member's hash,
  // which already includes that member's own next. Hash leaves header out, so writing headers
  // inside the loop does not change these hashes.
  for (size_t i = txs.size(); i-- > 0;) {
    txs[i]->SetHeader(header);
    if (i > 0) {
      txs[i - 1]->SetNext(Hash(*txs[i]));
    } else {
      header = Hash(*txs[0]);
    }
  }
  // A final pass gives every member the head's final hash.
  for (Transaction* tx : txs) tx->SetHeader(header);
  return {};
}

void SetExpire(Transactions* group, const CorvaneConfig& cfg, int n, int64_t expire) {
  const auto& txs = group->GetTxs();
  if (n < 0 || static_cast<size_t>(n) >= txs.size()) return;
  Transaction* tx = txs[static_cast<size_t>(n)];
  if (tx != nullptr) SetExpire(tx, cfg, expire);
}

bool IsExpire(const Transactions& group, const CorvaneConfig& cfg, int64_t height,
              int64_t blocktime) {
  for (const Transaction* tx : group.GetTxs()) {
    if (tx != nullptr && isExpire(*tx, cfg, height, blocktime)) return true;
  }
  return false;
}

common::Error CheckWithFork(const Transactions& group, const CorvaneConfig& /*cfg*/, bool checkFork,
                            bool paraFork, int64_t /*height*/, int64_t minfee, int64_t maxFee) {
  const auto& txs = group.GetTxs();
  // Fewer than two members is refused here, unlike Tx, which returns no group.
  if (txs.size() < 2) return ErrTxGroupCountLessThanTwo;
  std::set<std::string> titles;
  for (const Transaction* tx : txs) {
    if (tx == nullptr) return ErrTxGroupEmpty;
    auto [title, ok] = GetParaExecTitleName(tx->GetExecer());
    if (ok) titles.insert(std::move(title));
  }
  if (paraFork) {
    if (titles.size() > 1) {
      Tlog()->Info("txgroup has multi para transaction");
      return ErrTxGroupParaCount;
    }
    // Once exactly one para title is present, every member's execer must start with ParaKey,
    // including members that carry no title.
    if (titles.size() == 1) {
      for (const Transaction* tx : txs) {
        if (!std::string_view(tx->GetExecer()).starts_with(ParaKey)) {
          Tlog()->Error("para txgroup has main chain transaction");
          return ErrTxGroupParaMainMixed;
        }
      }
    }
  }
  // Only the head may pay; every other member must carry a fee of 0.
  for (size_t i = 1; i < txs.size(); ++i) {
    if (txs[i]->GetFee() != 0) return ErrTxGroupFeeNotZero;
  }
  // The head pays for everyone. For example, three members each priced at 100000 need a head fee
  // of at least 300000.
  int64_t total = 0;
  for (const Transaction* tx : txs) {
    common::Result<int64_t> fee = GetRealFee(*tx, minfee);
    if (!fee.ok()) return fee.error();
    total = SaturatingAdd(total, *fee);
  }
  const Transaction& head = *txs[0];
  if (head.GetFee() < total) return ErrTxFeeTooLow;
  if (head.GetFee() > maxFee && maxFee > 0 && checkFork) return ErrTxFeeTooHigh;
  const std::string head_hash = Hash(head);
  // The chain check: the head's header is its own hash, the others' headers equal the head's,
  // every group count equals the member count, and each next is the hash of the member after it.
  for (size_t j = 0; j < txs.size(); ++j) {
    const Transaction& tx = *txs[j];
    if (j == 0) {
      if (tx.GetHeader() != head_hash) return ErrTxGroupHeader;
    } else if (tx.GetHeader() != head.GetHeader()) {
      return ErrTxGroupHeader;
    }
    if (tx.GetGroupCount() > MaxTxGroupSize) return ErrTxGroupCountBigThanMaxSize;
    if (static_cast<int64_t>(tx.GetGroupCount()) != static_cast<int64_t>(txs.size())) {
      return ErrTxGroupCount;
    }
    if (j + 1 < txs.size()) {
      if (tx.GetNext() != Hash(*txs[j + 1])) return ErrTxGroupNext;
    } else if (tx.HasNext()) {
      // A next decoded with length 0 is still a next: the last member must carry none at all.
      return ErrTxGroupNext;
    }
  }
  return {};
}

common::Error Check(const Transactions& group, const CorvaneConfig& cfg, int64_t height,
                    int64_t minfee, int64_t maxFee) {
  return CheckWithFork(group, cfg, cfg.IsFork(height, "ForkBlockCheck"),
                       cfg.IsFork(height, "ForkTxGroupPara"), height, minfee, maxFee);
}

common::Result<std::unique_ptr<Transactions>> GetTxGroup(const Transaction& tx) {
  int32_t count = tx.GetGroupCount();
  // Counts below 0, exactly 1, or above MaxTxGroupSize are invalid. A count of 0 is a plain
  // transaction only when it has neither next nor header.
  if (count < 0 || count == 1 || count > MaxTxGroupSize) return ErrTxGroupCount;
  if (count == 0) {
    if (!tx.HasNext() && !tx.HasHeader()) return std::unique_ptr<Transactions>();
    return ErrNomalTx;
  }
  auto group = std::make_unique<Transactions>();
  common::Error err = Decode(tx.GetHeader(), group.get());
  if (err) return err;
  return group;
}

common::Error Check(const Transaction& tx, const CorvaneConfig& cfg, int64_t height, int64_t minfee,
                    int64_t maxFee) {
  common::Result<std::unique_ptr<Transactions>> group = GetTxGroup(tx);
  if (!group.ok()) return group.error();
  if (*group) return Check(**group, cfg, height, minfee, maxFee);
  return check(tx, cfg, height, minfee, maxFee);
}

bool IsExpire(const Transaction& tx, const CorvaneConfig& cfg, int64_t height, int64_t blocktime) {
  common::Result<std::unique_ptr<Transactions>> group = GetTxGroup(tx);
  // A header that fails to decode falls back to checking the transaction alone rather than
  // reporting the error.
  if (group.ok() && *group) return IsExpire(**group, cfg, height, blocktime);
  return isExpire(tx, cfg, height, blocktime);
}

int64_t GetTxFee(const Transaction& tx) {
  common::Result<std::unique_ptr<Transactions>> group = GetTxGroup(tx);
  // Without a group, the fee is the transaction's own; inside a group it is the head's fee, which
  // pays for all members.
  if (!group.ok() || !*group) return tx.GetFee();
  const auto& txs = (*group)->GetTxs();
  if (txs.size() == 0 || txs[0] == nullptr) return tx.GetFee();
  return txs[0]->GetFee();
}

}  // namespace types
