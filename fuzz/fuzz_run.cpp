// Fuzz target: any bytes as a script, compiled and run in a fresh interpreter inside the sandbox.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "builtins/catalogue.h"
#include "concurrency/tasks.h"
#include "engine/interpreter.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/stack_guard.h"

namespace {

// Line ends and calls one input may spend: enough for real loops, few enough that a run stays far
// below the time-out with the sanitizers.
constexpr uint64_t kLineBudget = 10000;
// The stack a script gets. Deep recursion ends with the engine's report when the stack guard
// sees its end coming, a few thousand calls down.
constexpr size_t kRunStack = size_t{64} << 20;

struct Job {
  std::string_view text;
};

void* RunJob(void* arg) {
  const auto* job = static_cast<const Job*>(arg);
  vkr::MarkStackBase(kRunStack);
  std::string root;
  auto in = vkr::Interpreter::NewInterpreter(job->text, "fuzz.vkr", &root);
  in->Nothing(vkr::Intern("Nothing"));
  (void)in->Run(root);  // a failed run has printed its report, which is all it does
  in->Processes.clear();
  return nullptr;
}

// Processes the script started may outlive it; with the budget spent they stop at their next line
// end, and the next input must not share the budget with them.
void WaitForTasks() {
  for (int i = 0; i < 10000 && vkr::LiveTasks() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vkr::RegisterLibrary();
  vkr::SetSandbox(true);
  // What scripts print is of no interest and must stay cheap.
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Job job{std::string_view(reinterpret_cast<const char*>(data), size)};
  vkr::SetLineBudget(kLineBudget);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kRunStack);
  pthread_t thread;
  if (pthread_create(&thread, &attr, RunJob, &job) == 0) {
    pthread_join(thread, nullptr);
  } else {
    RunJob(&job);
  }
  pthread_attr_destroy(&attr);
  vkr::SetLineBudget(1);  // whatever still runs stops at its next line end
  WaitForTasks();
  vkr::FlushOut();
  return 0;
}
