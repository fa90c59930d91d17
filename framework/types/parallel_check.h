// The parallel signature check of a block's transactions.
//
// checkAll runs n workers (the calling thread and n - 1 threads of its own) that claim one
// transaction at a time from a shared index, so at most n signatures are being verified at once.
// The first failure stops the workers after the transactions already in hand. Every thread is
// joined before checkAll returns.
//
// Thread-safety: the transactions are only read and must not be changed while the check runs;
// many checks may run at once.
#ifndef FRAMEWORK_TYPES_PARALLEL_CHECK_H_
#define FRAMEWORK_TYPES_PARALLEL_CHECK_H_

#include "framework/types/records/records.h"

namespace types {

// The number of processors (at least 1).
int NumProcessors();

// True when every transaction carries a valid signature (CheckSign); false at the first that does
// not or is null. Uses max(n, 1) workers (never more than there are transactions); an empty list
// gives true.
bool checkAll(const RepeatedPtr<Transaction>& txs, int n);

}  // namespace types

#endif  // FRAMEWORK_TYPES_PARALLEL_CHECK_H_
