// For a test program that runs a call once with each of its allocations failing in turn and checks
// that every run leaves nothing held: no descriptor open, no block of operator new live, no address
// or interface list of the C library unfreed. The program's operator new fails the k-th allocation
// from the moment it is armed and counts the bytes of its live blocks; getaddrinfo, freeaddrinfo,
// getifaddrs and freeifaddrs are wrapped to count the lists and their bytes, which the C library
// takes with malloc. Include this header in exactly one source file of a program.
#ifndef MONITOR_COMMON_ALLOCATION_SWEEP_TEST_UTIL_H_
#define MONITOR_COMMON_ALLOCATION_SWEEP_TEST_UTIL_H_

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <netdb.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include "monitor/common/rpc/operator_new_test_util.h"

namespace monitor::common::testing {

namespace sweep_internal {

// Allocations left before the one that fails; below 0, none fails.
inline std::atomic<long long> g_allocations_before_failure{-1};
inline std::atomic<long long> g_new_bytes{0};
inline std::atomic<long long> g_lists{0};
inline std::atomic<long long> g_list_bytes{0};

// The bytes of an address list: glibc takes each entry, its socket address with it, in a block of
// its own.
inline long long AddressListBytes(const addrinfo* list) {
  long long n = 0;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    n += malloc_usable_size(const_cast<addrinfo*>(ai));
  }
  return n;
}

// An interface list is one block.
inline long long InterfaceListBytes(ifaddrs* list) { return malloc_usable_size(list); }

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace sweep_internal

// What the process holds now.
struct Held {
  int descriptors = 0;       // open, counted from /proc/self/fd (its own listing's among them)
  long long new_bytes = 0;   // in live blocks of operator new
  long long lists = 0;       // address and interface lists made and not freed
  long long list_bytes = 0;  // their bytes
  friend bool operator==(const Held&, const Held&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Held& h) {
    return os << "{descriptors " << h.descriptors << ", operator new bytes " << h.new_bytes
              << ", C library lists " << h.lists << " of " << h.list_bytes << " bytes}";
  }
};

// Counted without operator new.
inline Held HeldNow() {
  Held h;
  h.descriptors = -1;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    h.descriptors = 0;
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++h.descriptors;
    }
    ::closedir(dir);
  }
  h.new_bytes = sweep_internal::g_new_bytes.load();
  h.lists = sweep_internal::g_lists.load();
  h.list_bytes = sweep_internal::g_list_bytes.load();
  return h;
}

// Runs `call` with allocation 0 failing, then allocation 1, and so on, until a run needs no more
// allocations than succeed. `call` runs armed, so it checks nothing itself: it gives what `check`
// looks at once nothing fails any more (the call's result, say), and that result is destroyed
// before the count. Every run, failed or not, leaves the process holding what it held before the
// run. A first run, neither failed nor counted, lets the C library set up what it keeps for good.
// Gives the number of runs that ran out of memory.
template <class Call, class Check>
int SweepAllocationFailures(Call call, Check check) {
  {
    // The trace's own room, which its stack keeps, is made here too.
    SCOPED_TRACE("a first run, nothing failing");
    check(call());
  }
  for (long long k = 0;; ++k) {
    const Held before = HeldNow();
    EXPECT_GE(before.descriptors, 0) << "cannot list /proc/self/fd";
    std::optional<decltype(call())> got;
    sweep_internal::g_allocations_before_failure.store(k);
    try {
      got.emplace(call());
    } catch (const std::bad_alloc&) {
    }
    sweep_internal::g_allocations_before_failure.store(-1);
    const bool ran_out = !got.has_value();
    if (got) {
      SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
      check(*got);
    }
    got.reset();
    // The message is made only for a failure, after the count.
    EXPECT_EQ(HeldNow(), before) << "allocation " << k << " fails";
    if (!ran_out) return static_cast<int>(k);
  }
}

}  // namespace monitor::common::testing

namespace monitor::rpc::testing {

bool FailAllocation(size_t) {
  auto& left = ::monitor::common::testing::sweep_internal::g_allocations_before_failure;
  long long n = left.load();
  while (n >= 0 && !left.compare_exchange_weak(n, n - 1)) {
  }
  return n == 0;
}
void Allocated(void* p) {
  ::monitor::common::testing::sweep_internal::g_new_bytes += malloc_usable_size(p);
}
void Freeing(void* p) {
  ::monitor::common::testing::sweep_internal::g_new_bytes -= malloc_usable_size(p);
}

}  // namespace monitor::rpc::testing

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** res) {
  namespace s = ::monitor::common::testing::sweep_internal;
  static const auto real =
      s::Next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
  const int rc = real(node, service, hints, res);
  if (rc == 0) {
    ++s::g_lists;
    s::g_list_bytes += s::AddressListBytes(*res);
  }
  return rc;
}

extern "C" void freeaddrinfo(addrinfo* list) noexcept {
  namespace s = ::monitor::common::testing::sweep_internal;
  static const auto real = s::Next<void (*)(addrinfo*)>("freeaddrinfo");
  if (list == nullptr) return;
  --s::g_lists;
  s::g_list_bytes -= s::AddressListBytes(list);
  real(list);
}

extern "C" int getifaddrs(ifaddrs** list) noexcept {
  namespace s = ::monitor::common::testing::sweep_internal;
  static const auto real = s::Next<int (*)(ifaddrs**)>("getifaddrs");
  const int rc = real(list);
  if (rc == 0) {
    ++s::g_lists;
    s::g_list_bytes += s::InterfaceListBytes(*list);
  }
  return rc;
}

extern "C" void freeifaddrs(ifaddrs* list) noexcept {
  namespace s = ::monitor::common::testing::sweep_internal;
  static const auto real = s::Next<void (*)(ifaddrs*)>("freeifaddrs");
  if (list == nullptr) return;
  --s::g_lists;
  s::g_list_bytes -= s::InterfaceListBytes(list);
  real(list);
}

#endif  // MONITOR_COMMON_ALLOCATION_SWEEP_TEST_UTIL_H_
