// Task threads: started with big stacks and counted, so the program can end while they run.
#include "concurrency/tasks.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/output.h"
#include "engine/stack_guard.h"

namespace vkr {
namespace {

std::atomic<int> live_tasks{0};

struct TaskStart {
  std::function<void()> body;
  size_t stack = kTaskStack;
};

// The stacks tried in turn. The smallest still holds thousands of nested calls.
constexpr size_t kStackChoices[] = {kTaskStack, size_t{64} << 20, size_t{16} << 20};

void* TaskMain(void* arg) {
  {
    std::unique_ptr<TaskStart> start(static_cast<TaskStart*>(arg));
    MarkStackBase(start->stack);
    start->body();
  }  // everything the body held is released before the task stops counting
  live_tasks.fetch_sub(1, std::memory_order_acq_rel);
  return nullptr;
}

// Starts a thread running the body, with the biggest stack the system gives; false when it
// refuses every one, with its reason in `*error`.
bool Launch(std::function<void()>& body, pthread_t* thread, bool detached, int* error) {
  auto* start = new TaskStart{std::move(body)};
  live_tasks.fetch_add(1, std::memory_order_acq_rel);
  int failed = EAGAIN;
  for (size_t stack : kStackChoices) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    pthread_attr_setstacksize(&attr, stack);
    if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    start->stack = stack;
    failed = pthread_create(thread, &attr, TaskMain, start);
    pthread_attr_destroy(&attr);
    if (!failed) return true;
  }
  live_tasks.fetch_sub(1, std::memory_order_acq_rel);
  body = std::move(start->body);
  delete start;
  if (error) *error = failed;
  return false;
}

}  // namespace

bool StartDetachedTask(std::function<void()> body, int* error) {
  pthread_t thread;
  return Launch(body, &thread, /*detached=*/true, error);
}

JoinableTask::JoinableTask(std::function<void()> body) {
  running_ = Launch(body, &thread_, /*detached=*/false, nullptr);
  if (!running_) body();
}

JoinableTask::~JoinableTask() { Join(); }

void JoinableTask::Join() {
  if (!running_) return;
  pthread_join(thread_, nullptr);
  running_ = false;
}

int LiveTasks() { return live_tasks.load(std::memory_order_acquire); }

void EndProgram(int status) {
  FlushOut();
  std::fflush(nullptr);
  if (LiveTasks() > 0) std::_Exit(status);
  std::exit(status);
}

}  // namespace vkr
