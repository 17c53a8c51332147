// Task threads: big stacks, a count of the live ones, and ending the program while they run.
#pragma once
#include <pthread.h>

#include <functional>

namespace vkr {

// Native stack of every task thread: deep recursion inside a process or a pool worker reaches the
// engine's own depth limit long before the end of it. When the system refuses a stack this big
// (an address-space limit, many tasks at once) the task gets the largest of a few smaller ones
// that it gives; the stack guard then ends deep recursion sooner, with the same report.
inline constexpr size_t kTaskStack = size_t{256} << 20;

// Starts the body on a detached thread of its own. Gives false (and runs nothing) when the system
// refuses another thread, with the reason in `*error` when given.
bool StartDetachedTask(std::function<void()> body, int* error = nullptr);

// A task that its starter waits for.
class JoinableTask {
 public:
  // Starts the body on a new thread; when the system refuses one, runs it here and now.
  explicit JoinableTask(std::function<void()> body);
  ~JoinableTask();  // joins
  JoinableTask(const JoinableTask&) = delete;
  JoinableTask& operator=(const JoinableTask&) = delete;
  void Join();

 private:
  pthread_t thread_{};
  bool running_ = false;
};

// Task threads started and not yet finished.
int LiveTasks();

// Flushes standard output and ends the program with the status. While task threads still run, the
// program ends without running static destructors, which those threads may still be using.
[[noreturn]] void EndProgram(int status);

}  // namespace vkr
