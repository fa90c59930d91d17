// For tests of walks over nested input: running a piece of a test on a thread with a small stack.
#ifndef FRAMEWORK_COMMON_SMALL_STACK_TEST_UTIL_H_
#define FRAMEWORK_COMMON_SMALL_STACK_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace common::testing {

// Runs `run` on a thread with a 1 MiB stack and waits for it. Input may nest 10,000 levels and
// more; a walk that recursed once per level would overflow this stack whatever the build type
// (and whatever the optimiser inlines), so the tests that reach such depths run here.
inline void OnSmallStack(const std::function<void()>& run) {
  constexpr size_t kStackBytes = size_t{1} << 20;
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStackBytes), 0);
  pthread_t thread;
  void* (*body)(void*) = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&run)), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
}

}  // namespace common::testing

#endif  // FRAMEWORK_COMMON_SMALL_STACK_TEST_UTIL_H_
