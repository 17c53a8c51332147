// Tests of the stack guard and of recursion limits on threads with small stacks.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "engine/errors.h"
#include "engine/interpreter.h"
#include "engine/stack_guard.h"
#include "stack_thread.h"

namespace vkr {
namespace {

// Recurses with a kilobyte of locals per level until the guard says stop; gives the depth. Each
// level hands its frame to the next, so the compiler cannot turn the recursion into a loop.
[[gnu::noinline]] int DescendUntilGuard(int depth, volatile char* above) {
  volatile char frame[1024];
  frame[0] = above ? static_cast<char>(above[0] + 1) : 0;
  if (StackNearlyExhausted()) return depth;
  int deepest = DescendUntilGuard(depth + 1, frame);
  frame[1] = frame[0];
  return deepest;
}

TEST(StackGuard, StopsNativeRecursionBeforeTheStackEnds) {
  const struct {
    size_t stack;
    bool marked;  // the thread records its base itself instead of being measured
  } cases[] = {
      {256 * 1024, false},
      {256 * 1024, true},
      {4 << 20, false},
      {4 << 20, true},
  };
  for (const auto& c : cases) {
    int depth = -1;
    bool fresh_thread_has_room = false;
    testing::RunOnStack(c.stack, [&] {
      if (c.marked) MarkStackBase(c.stack);
      fresh_thread_has_room = !StackNearlyExhausted();
      depth = DescendUntilGuard(0, nullptr);
    });
    EXPECT_TRUE(fresh_thread_has_room) << c.stack;
    // Reaching here means no overflow; the guard must also not stop absurdly early.
    EXPECT_GT(depth, static_cast<int>(c.stack / 1024 / 2)) << c.stack << " marked " << c.marked;
  }
}

// Endless recursion of a user function on a thread whose stack is far too small for the depth
// limit: the stack guard must end it with a recursion report, after a sensible depth.
TEST(Recursion, SmallStackGivesAReportNotACrash) {
  const char* script =
      "reached = 0\n"
      "func forever n:\n"
      "    reached &= n\n"
      "    !forever n + 1\n"
      "error failed:\n"
      "    !forever 1\n";
  for (size_t stack : {size_t{512} << 10, size_t{8} << 20}) {
    bool failed = false;
    int64_t reached = 0;
    LastError last;
    testing::RunOnStack(stack, [&] {
      std::string root;
      auto in = Interpreter::NewInterpreter(script, "test.vkr", &root);
      EXPECT_FALSE(Failed(in->Run(root)));
      failed = in->NamedBool(Intern("failed"));
      reached = in->NamedInt(Intern("reached")).Small();
      last = ReadLastError();
    });
    EXPECT_TRUE(failed) << stack;
    EXPECT_EQ(last.type, "recursion") << stack;
    EXPECT_EQ(last.message, "maximum recursion depth exceeded") << stack;
    EXPECT_EQ(last.action, "forever") << stack;
    EXPECT_GT(reached, 50) << stack;
  }
}

}  // namespace
}  // namespace vkr
