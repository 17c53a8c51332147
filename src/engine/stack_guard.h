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

// Runs `body` on a new thread with a stack of a gigabyte (reserved, not used), so that deep
// recursion in a script reaches the engine's own limit; on this thread when no such thread can
// be made. Gives what `body` gives.
int RunOnScriptStack(const std::function<int()>& body);

}  // namespace vkr
