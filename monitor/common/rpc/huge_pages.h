// Huge pages for the few large buffers that reading a large node reply needs (the body, the
// parser's index and the parsed document).
//
// A mempool reply of thousands of transactions needs some 15 MiB of such buffers for a moment,
// and the agent hands that memory back between reports. Faulted in 4 KiB at a time, taking it
// again costs more processor time than reading the reply itself; in 2 MiB pages it costs little.
//
// Used from one thread at a time.
#ifndef MONITOR_COMMON_RPC_HUGE_PAGES_H_
#define MONITOR_COMMON_RPC_HUGE_PAGES_H_

#include <cstddef>
#include <cstdint>

namespace monitor::rpc {

// Below this a buffer is left to ordinary pages: a huge page it would only partly use costs more
// than the faults it saves.
inline constexpr size_t kHugePageMinBufferBytes = size_t{4} << 20;

// While it lives, asks the kernel to back the 2 MiB-aligned interior of the `bytes` bytes at
// `data` with huge pages as they are first written, when `bytes` is at least
// kHugePageMinBufferBytes. Advice only: where the system offers no huge pages nothing changes.
// The advice is withdrawn when the object goes, so that memory the heap later keeps for small
// objects in that range is not gathered into huge pages behind the agent's back while it rests:
// the buffer must stay where it is, neither moved nor freed, while the object lives.
class HugePageAdvice {
 public:
  HugePageAdvice() = default;
  HugePageAdvice(const void* data, size_t bytes);
  HugePageAdvice(const HugePageAdvice&) = delete;
  HugePageAdvice& operator=(const HugePageAdvice&) = delete;
  ~HugePageAdvice();

 private:
  uintptr_t begin_ = 0;
  uintptr_t end_ = 0;
};

}  // namespace monitor::rpc

#endif  // MONITOR_COMMON_RPC_HUGE_PAGES_H_
