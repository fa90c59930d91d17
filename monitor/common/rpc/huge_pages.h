// Huge pages for the few large buffers that reading a large node reply needs (the body, the
// parser's index and the parsed document).
//
// A mempool reply of thousands of transactions needs some 15 MiB of such buffers for a moment,
// and the agent hands that memory back between reports. Faulted in 4 KiB at a time, taking it
// again costs more processor time than reading the reply itself; in 2 MiB pages it costs little.
//
// Pure function; safe from any thread.
#ifndef MONITOR_COMMON_RPC_HUGE_PAGES_H_
#define MONITOR_COMMON_RPC_HUGE_PAGES_H_

#include <cstddef>

namespace monitor::rpc {

// Below this a buffer is left to ordinary pages: a huge page it would only partly use costs more
// than the faults it saves.
inline constexpr size_t kHugePageMinBufferBytes = size_t{4} << 20;

// Asks the kernel to back the 2 MiB-aligned interior of the `bytes` bytes at `data` with huge
// pages when `bytes` is at least kHugePageMinBufferBytes. Advice only: nothing changes where the
// system does not offer huge pages, and the memory is used and freed as before.
void AdviseHugePages(const void* data, size_t bytes);

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_HUGE_PAGES_H_
