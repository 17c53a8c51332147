// Stack guard: per-thread stack bounds and the test that keeps deep recursion from overflowing.
#include "engine/stack_guard.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace vkr {
namespace {

// What a nested call may still need after passing the check: a run of actions, a built-in with
// a few kilobytes of locals, an error report. A quarter of a small stack, at most 1 MiB.
size_t Reserve(size_t stack_size) {
  return std::clamp<size_t>(stack_size / 4, 16 * 1024, 1024 * 1024);
}

// The caller's position on the native stack. The frame address, unlike a local's address, stays
// on the real stack under sanitizers that move locals to a heap-allocated fake stack.
[[gnu::noinline]] uintptr_t Here() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

}  // namespace

namespace stack_bounds {

constinit thread_local uintptr_t limit = 0;
constinit thread_local bool known = false;

void MeasureThread() {
  known = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0 && low && size > 0) {
    limit = reinterpret_cast<uintptr_t>(low) + Reserve(size);
  }
  pthread_attr_destroy(&attr);
}

}  // namespace stack_bounds

void MarkStackBase(size_t stack_size) {
  uintptr_t top = Here();
  size_t usable = stack_size > Reserve(stack_size) ? stack_size - Reserve(stack_size) : 0;
  stack_bounds::limit = top > usable ? top - usable : 0;
  stack_bounds::known = true;
}

bool NestingExhausted(int depth) { return depth >= kMaxNesting || StackNearlyExhausted(); }

namespace {

constexpr size_t kScriptStack = size_t{1} << 30;

struct StackJob {
  const std::function<int()>* body;
  int status = 0;
};

void* RunJob(void* arg) {
  auto* job = static_cast<StackJob*>(arg);
  MarkStackBase(kScriptStack);
  job->status = (*job->body)();
  return nullptr;
}

}  // namespace

int RunOnScriptStack(const std::function<int()>& body) {
  StackJob job{&body};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kScriptStack);
  pthread_t thread;
  bool started = pthread_create(&thread, &attr, RunJob, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    MarkStackBase(8u << 20);
    return body();
  }
  pthread_join(thread, nullptr);
  return job.status;
}

}  // namespace vkr
