/*
 * Verifies the signatures of a list of transactions on several threads at once. Each worker, the
 * calling thread among them, claims the next index from a shared atomic counter. A null entry or a
 * failed CheckSign raises a shared flag, and workers check that flag before each claim. Every
 * started thread is joined before the flag decides the result.
 */
#include "framework/types/parallel_check.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/types/transaction.h"

namespace types {

int NumProcessors() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

bool checkAll(const RepeatedPtr<Transaction>& txs, int n) {
  const size_t count = txs.size();
  if (count == 0) return true;
  // For n = 0 and 10 transactions: max(0, 1) = 1 and min(1, 10) = 1, so only the calling thread
  // works.
  const size_t workers = std::min(static_cast<size_t>(std::max(n, 1)), count);

  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&txs, &next, &failed, count] {
    while (!failed.load(std::memory_order_relaxed)) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      const Transaction* tx = txs[i];
      if (tx == nullptr || !CheckSign(*tx)) {
        failed.store(true, std::memory_order_relaxed);
        return;
      }
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (size_t i = 1; i < workers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      // No more threads to be had: the workers already started (and this one) do the rest.
      break;
    }
  }
  // The caller runs the loop too, so every index is still covered when no extra thread could be
  // started.
  work();
  for (std::thread& t : threads) t.join();
  return !failed.load(std::memory_order_relaxed);
}

}  // namespace types
