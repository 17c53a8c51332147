// Stack guard: tells a deep recursion that the current thread's stack is close to its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vkr {

// Records the calling thread's stack: the address of a local of the caller stands for the top,
// and `stack_size` bytes below it are usable. Threads that never call it are measured from the
// thread's own attributes the first time StackNearlyExhausted runs on them.
void MarkStackBase(size_t stack_size);

namespace stack_bounds {
// Below this address the thread must not go deeper; 0 when the thread is not measured yet.
extern constinit thread_local uintptr_t limit;
extern constinit thread_local bool known;
// Measures the thread from its attributes, the first time it checks its stack.
void MeasureThread();
}  // namespace stack_bounds

// True when less than a safety reserve of the thread's stack is left below the caller, so a
// nested call must give up with a report instead of overflowing. Inline: every call checks it.
// The frame's address, unlike a local's, stays on the real stack under sanitizers that move
// locals to a heap-allocated fake stack.
inline bool StackNearlyExhausted() {
  if (!stack_bounds::known) stack_bounds::MeasureThread();
  return stack_bounds::limit != 0 &&
         reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stack_bounds::limit;
}

// Runs nested one inside another on one chain: user-function calls, the functions that map and
// sort run on items, and code loaded by run, source and runf. Each level costs some kilobytes of
// native stack, so the stack guard usually decides first on small stacks; this bound keeps the
// depth independent of how big the thread's stack happens to be.
inline constexpr int kMaxNesting = 20000;

// True when a run nested `depth` levels deep may not nest one more: past the bound above or
// near the end of the thread's stack. The caller reports "maximum recursion depth exceeded".
bool NestingExhausted(int depth);

// Runs `body` on a new thread with a stack of a gigabyte (reserved, not used), so that deep
// recursion in a script reaches the engine's own limit; on this thread when no such thread can
// be made. Gives what `body` gives.
int RunOnScriptStack(const std::function<int()>& body);

}  // namespace vkr
