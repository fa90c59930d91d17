/*
 * Computes block hashes by filling a Header with the fields of the old or the new form and hashing
 * that record, choosing the form by a height or by the config's fork. It also builds headers and
 * checks the producer's and the transactions' signatures. FilterParaTxsByTitle walks a detail's
 * transactions once; filterParaTxGroup widens a grouped transaction to its whole group, and
 * AppendDetail pairs each position with its receipt. A covered mark keeps any position from being
 * given twice.
 */
#include "framework/types/block.h"

#include <algorithm>

#include "framework/types/config.h"
#include "framework/types/hash_encode_internal.h"
#include "framework/types/package.h"
#include "framework/types/parallel_check.h"
#include "framework/types/transaction.h"

namespace types {
namespace {

// The parent and tx hashes are set only when the block has them, so an unset field stays unset in
// the hashed header.
void FillOldFields(const Block& block, Header* h) {
  h->SetVersion(block.GetVersion());
  if (block.HasParentHash()) h->SetParentHash(block.GetParentHash());
  if (block.HasTxHash()) h->SetTxHash(block.GetTxHash());
  h->SetBlockTime(block.GetBlockTime());
  h->SetHeight(block.GetHeight());
}

// The new form adds difficulty, state hash and transaction count, so adding a transaction or
// changing the state hash alters HashNew but not HashOld.
void FillNewFields(const Block& block, Header* h) {
  FillOldFields(block, h);
  h->SetDifficulty(block.GetDifficulty());
  if (block.HasStateHash()) h->SetStateHash(block.GetStateHash());
  h->SetTxCount(static_cast<int64_t>(block.GetTxs().size()));
}

}  // namespace

std::string HashOld(const Block& block) {
  Header h;
  FillOldFields(block, &h);
  return internal::HashRecord(h);
}

std::string HashNew(const Block& block) {
  Header h;
  FillNewFields(block, &h);
  return internal::HashRecord(h);
}

std::string HashByForkHeight(const Block& block, int64_t forkheight) {
  // The fork height itself takes the new form. With a fork at 10, block 10 uses HashNew and block
  // 9 uses HashOld.
  return block.GetHeight() < forkheight ? HashOld(block) : HashNew(block);
}

std::string Hash(const Block& block, const CorvaneConfig& cfg) {
  return cfg.IsFork(block.GetHeight(), "ForkBlockHash") ? HashNew(block) : HashOld(block);
}

Header GetHeader(const Block& block, const CorvaneConfig& cfg) {
  Header h;
  FillNewFields(block, &h);
  // The header always carries the new-form fields; only its hash follows the fork.
  h.SetHash(Hash(block, cfg));
  return h;
}

bool CheckSign(const Block& block, const CorvaneConfig& cfg, int workers) {
  // The producer signs the block hash under this config, so changing a hashed field such as
  // blockTime after signing makes this check fail.
  if (block.HasSignature() && !CheckSign(Hash(block, cfg), "", block.GetSignature())) {
    return false;
  }
  return checkAll(block.GetTxs(), workers);
}

bool CheckSign(const Block& block, const CorvaneConfig& cfg) {
  return CheckSign(block, cfg, NumProcessors());
}

namespace {

// Appends the detail of position p (the transaction and receipt there, when present).
void AppendDetail(const BlockDetail& detail, int64_t p, std::vector<TxDetail>* out) {
  // Callers keep p within the transaction list. Receipts are bounds-checked because a detail may
  // carry fewer of them, and a null entry leaves that part of the detail unset.
  const auto& txs = detail.GetBlock().GetTxs();
  const auto& receipts = detail.GetReceipts();
  TxDetail d;
  d.SetIndex(static_cast<uint32_t>(p));
  if (const Transaction* tx = txs[static_cast<size_t>(p)]; tx != nullptr) d.SetTx(*tx);
  if (static_cast<size_t>(p) < receipts.size()) {
    if (const ReceiptData* r = receipts[static_cast<size_t>(p)]; r != nullptr) d.SetReceipt(*r);
  }
  out->push_back(std::move(d));
}

}  // namespace

std::pair<std::vector<TxDetail>, int64_t> filterParaTxGroup(const BlockDetail& detail,
                                                            const Transaction& tx, int64_t index) {
  const auto& txs = detail.GetBlock().GetTxs();
  const int64_t size = static_cast<int64_t>(txs.size());
  // For an empty block, index becomes 0 and the search starts at -1, so it never runs; head stays
  // 0, end is 0, and nothing is returned.
  index = std::clamp<int64_t>(index, 0, size > 0 ? size - 1 : 0);
  int64_t head = 0;
  // The search walks backwards for the member whose hash equals tx's header. Meeting a group at
  // 5..7 from position 7 finds its head at 5. If no member matches, head stays 0.
  for (int64_t k = std::min(index, size - 1); k >= 0; --k) {
    const Transaction* member = txs[static_cast<size_t>(k)];
    if (member != nullptr && Hash(*member) == tx.GetHeader()) {
      head = k;
      break;
    }
  }
  // A negative group count counts as 0, and the end is cut at the block size. For example, head 0
  // with count 20 in a 3-transaction block ends at 3.
  int64_t end = std::min<int64_t>(head + std::max<int64_t>(tx.GetGroupCount(), 0), size);
  std::vector<TxDetail> out;
  for (int64_t p = head; p < end; ++p) AppendDetail(detail, p, &out);
  return {std::move(out), end};
}

ParaTxDetail FilterParaTxsByTitle(const BlockDetail& detail, const CorvaneConfig& cfg,
                                  std::string_view title) {
  ParaTxDetail out;
  out.SetHeader(GetHeader(detail.GetBlock(), cfg));
  const auto& txs = detail.GetBlock().GetTxs();
  const int64_t size = static_cast<int64_t>(txs.size());
  int64_t covered = 0;  // positions below this one have been given already
  int64_t i = 0;
  while (i < size) {
    const Transaction* tx = txs[static_cast<size_t>(i)];
    std::string_view execer = tx != nullptr ? std::string_view(tx->GetExecer()) : "";
    // Both prefixes must match. With the title "user.p.one.", "user.p.oneother.x" passes ParaKey
    // but not the title.
    if (tx == nullptr || !execer.starts_with(ParaKey) || !execer.starts_with(title)) {
      ++i;
      continue;
    }
    std::vector<TxDetail> details;
    int64_t next = i + 1;
    if (tx->GetGroupCount() < 2) {
      AppendDetail(detail, i, &details);
    } else {
      auto [group, end] = filterParaTxGroup(detail, *tx, i);
      details = std::move(group);
      // next is at least i + 1, so the walk always moves forward even when the group found lies
      // wholly behind i.
      next = std::max(end, i + 1);
    }
    for (TxDetail& d : details) {
      // Positions already given by an earlier group are skipped. With every group resolving to
      // positions 0..1, those two are given once and later groups add nothing.
      if (static_cast<int64_t>(d.GetIndex()) < covered) continue;
      *out.AddTxDetails() = std::move(d);
    }
    covered = std::max(covered, next);
    i = next;
  }
  return out;
}

}  // namespace types
