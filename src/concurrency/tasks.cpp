// Task threads: started with big stacks and counted, so the program can end while they run.
#include "concurrency/tasks.h"

#include <atomic>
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
};

void* TaskMain(void* arg) {
  MarkStackBase(kTaskStack);
  {
    std::unique_ptr<TaskStart> start(static_cast<TaskStart*>(arg));
    start->body();
  }  // everything the body held is released before the task stops counting
  live_tasks.fetch_sub(1, std::memory_order_acq_rel);
  return nullptr;
}

// Starts a thread running the body; false when the system refuses one.
bool Launch(std::function<void()>& body, pthread_t* thread, bool detached) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kTaskStack);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* start = new TaskStart{std::move(body)};
  live_tasks.fetch_add(1, std::memory_order_acq_rel);
  const int failed = pthread_create(thread, &attr, TaskMain, start);
  pthread_attr_destroy(&attr);
  if (failed) {
    live_tasks.fetch_sub(1, std::memory_order_acq_rel);
    body = std::move(start->body);
    delete start;
    return false;
  }
  return true;
}

}  // namespace

bool StartDetachedTask(std::function<void()> body) {
  pthread_t thread;
  return Launch(body, &thread, /*detached=*/true);
}

JoinableTask::JoinableTask(std::function<void()> body) {
  running_ = Launch(body, &thread_, /*detached=*/false);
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
