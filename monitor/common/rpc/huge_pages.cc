#include "monitor/common/rpc/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace monitor::rpc {

void AdviseHugePages(const void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;
  if (bytes < kHugePageMinBufferBytes) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (start + bytes) & ~(kHugePageBytes - 1);
  if (end <= begin) return;
  // Advice that is refused (huge pages switched off) leaves ordinary pages: nothing to report.
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace monitor::rpc
