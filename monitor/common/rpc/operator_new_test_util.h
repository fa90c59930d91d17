// Replaces every form of the program's operator new and delete, for the tests and benchmarks
// that watch or fail the memory a node reply takes. The including program defines the three hooks
// below. Include this header in exactly one source file of a program.
#ifndef MONITOR_COMMON_RPC_OPERATOR_NEW_TEST_UTIL_H_
#define MONITOR_COMMON_RPC_OPERATOR_NEW_TEST_UTIL_H_

#include <cstddef>
#include <cstdlib>
#include <new>

namespace monitor::rpc::testing {

// Asked before each allocation of `size` bytes; true fails it (std::bad_alloc, or null for the
// nothrow forms).
bool FailAllocation(size_t size);
// Told of each block allocated, and of each block (never null) before it is freed.
void Allocated(void* p);
void Freeing(void* p);

namespace internal {

// Operator new's loop: the new handler is asked for memory until it gives up (throws) or there
// is none.
inline void* Allocate(size_t size, size_t alignment) {
  if (FailAllocation(size)) throw std::bad_alloc();
  if (size == 0) size = 1;
  while (true) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
      p = std::malloc(size);
    } else if (::posix_memalign(&p, alignment, size) != 0) {
      p = nullptr;
    }
    if (p != nullptr) {
      Allocated(p);
      return p;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

inline void* AllocateNoThrow(size_t size, size_t alignment) noexcept {
  try {
    return Allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

// Memory from malloc and posix_memalign alike goes back with free.
inline void Free(void* p) noexcept {
  if (p == nullptr) return;
  Freeing(p);
  std::free(p);
}

}  // namespace internal
}  // namespace monitor::rpc::testing

void* operator new(size_t size) { return monitor::rpc::testing::internal::Allocate(size, 0); }
void* operator new[](size_t size) { return monitor::rpc::testing::internal::Allocate(size, 0); }
void* operator new(size_t size, std::align_val_t a) {
  return monitor::rpc::testing::internal::Allocate(size, static_cast<size_t>(a));
}
void* operator new[](size_t size, std::align_val_t a) {
  return monitor::rpc::testing::internal::Allocate(size, static_cast<size_t>(a));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return monitor::rpc::testing::internal::AllocateNoThrow(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return monitor::rpc::testing::internal::AllocateNoThrow(size, 0);
}
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return monitor::rpc::testing::internal::AllocateNoThrow(size, static_cast<size_t>(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return monitor::rpc::testing::internal::AllocateNoThrow(size, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept { monitor::rpc::testing::internal::Free(p); }
void operator delete[](void* p) noexcept { monitor::rpc::testing::internal::Free(p); }
void operator delete(void* p, size_t) noexcept { monitor::rpc::testing::internal::Free(p); }
void operator delete[](void* p, size_t) noexcept { monitor::rpc::testing::internal::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept {
  monitor::rpc::testing::internal::Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  monitor::rpc::testing::internal::Free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  monitor::rpc::testing::internal::Free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  monitor::rpc::testing::internal::Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  monitor::rpc::testing::internal::Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  monitor::rpc::testing::internal::Free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  monitor::rpc::testing::internal::Free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  monitor::rpc::testing::internal::Free(p);
}

#endif  // MONITOR_COMMON_RPC_OPERATOR_NEW_TEST_UTIL_H_
