// Test helper: run a piece of a test on a thread with a chosen stack size.
#pragma once
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace vkr::testing {

// Runs `body` on a new thread with the given stack size and waits for it.
inline void RunOnStack(size_t stack_size, std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_size), 0);
  pthread_t thread;
  auto start = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, start, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace vkr::testing
