// Counts the heap allocations of the whole process, so that a test or benchmark can show that a
// call makes none. It replaces the global operator new and delete, so exactly one source file of
// a binary includes it. ThreadSanitizer's run time defines these itself; there allocations are not
// counted and LOG_NO_ALLOCATION_COUNT is defined.
#ifndef FRAMEWORK_COMMON_LOG_ALLOC_COUNT_TEST_UTIL_H_
#define FRAMEWORK_COMMON_LOG_ALLOC_COUNT_TEST_UTIL_H_

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LOG_NO_ALLOCATION_COUNT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LOG_NO_ALLOCATION_COUNT 1
#endif
#ifndef LOG_NO_ALLOCATION_COUNT
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

#endif  // FRAMEWORK_COMMON_LOG_ALLOC_COUNT_TEST_UTIL_H_
