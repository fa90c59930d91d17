/*
 * Asks for huge pages on the 2 MiB-aligned interior of a large buffer while the object lives, and
 * withdraws that advice in the destructor.
 */
#include "monitor/common/rpc/huge_pages.h"

#include <sys/mman.h>

namespace monitor::rpc {
namespace {

constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

}  // namespace

HugePageAdvice::HugePageAdvice(const void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  if (bytes < kHugePageMinBufferBytes) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  // Rounds the start up and the end down; for example, a start of 0x100000 with 5 MiB gives
  // 0x200000 to 0x600000, which is two huge pages.
  const uintptr_t begin = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (start + bytes) & ~(kHugePageBytes - 1);
  // Refused advice (huge pages switched off) leaves ordinary pages: nothing to undo or report.
  if (end <= begin || madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) {
    return;
  }
  // The range is recorded only after the advice is accepted, so the destructor otherwise has
  // nothing to withdraw.
  begin_ = begin;
  end_ = end;
#else
  (void)data;
  (void)bytes;
#endif
}

HugePageAdvice::~HugePageAdvice() {
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  if (end_ > begin_) (void)madvise(reinterpret_cast<void*>(begin_), end_ - begin_, MADV_NOHUGEPAGE);
#endif
}

}  // namespace monitor::rpc
