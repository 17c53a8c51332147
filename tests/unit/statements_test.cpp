// Tests of the stack guard and of recursion limits on threads with small stacks.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "engine/stack_guard.h"

namespace vkr {
namespace {

// Runs `body` on a new thread with the given stack size and waits for it.
void RunOnStack(size_t stack_size, std::function<void()> body) {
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

// Recurses with a kilobyte of locals per level until the guard says stop; gives the depth.
int DescendUntilGuard(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (StackNearlyExhausted()) return depth + frame[0] * 0;
  return DescendUntilGuard(depth + 1) + frame[1023] * 0;
}

TEST(StackGuard, StopsNativeRecursionBeforeTheStackEnds) {
  const struct {
    size_t stack;
    bool marked;  // the thread records its base itself instead of being measured
  } cases[] = {
      {256 * 1024, false}, {256 * 1024, true}, {4 << 20, false}, {4 << 20, true},
  };
  for (const auto& c : cases) {
    int depth = -1;
    bool fresh_thread_has_room = false;
    RunOnStack(c.stack, [&] {
      if (c.marked) MarkStackBase(c.stack);
      fresh_thread_has_room = !StackNearlyExhausted();
      depth = DescendUntilGuard(0);
    });
    EXPECT_TRUE(fresh_thread_has_room) << c.stack;
    // Reaching here means no overflow; the guard must also not stop absurdly early.
    EXPECT_GT(depth, static_cast<int>(c.stack / 1024 / 2)) << c.stack << " marked " << c.marked;
  }
}

}  // namespace
}  // namespace vkr
