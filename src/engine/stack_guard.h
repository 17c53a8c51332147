// Stack guard: tells a deep recursion that the current thread's stack is close to its end.
#pragma once
#include <cstddef>
#include <functional>

namespace vkr {

// Records the calling thread's stack: the address of a local of the caller stands for the top,
// and `stack_size` bytes below it are usable. Threads that never call it are measured from the
// thread's own attributes the first time StackNearlyExhausted runs on them.
void MarkStackBase(size_t stack_size);

// True when less than a safety reserve of the thread's stack is left below the caller, so a
// nested call must give up with a report instead of overflowing.
bool StackNearlyExhausted();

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
