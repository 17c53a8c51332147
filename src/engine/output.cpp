// Standard output of scripts: one process-wide buffer behind a lock.
#include "engine/output.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace vkr {
namespace {

constexpr size_t kFlushAt = 1 << 16;

void FlushOnSignals();

struct OutputBuffer {
  std::mutex lock;
  std::string pending;
  bool terminal = ::isatty(STDOUT_FILENO) == 1;  // a person watching sees each write at once
  OutputBuffer() {
    std::atexit([] { FlushOut(); });
    FlushOnSignals();
  }
};

// The buffer, for the signal handler, which may not start the lazy construction itself.
std::atomic<OutputBuffer*> signal_buffer{nullptr};

OutputBuffer& Buffer() {
  static OutputBuffer* buffer = [] {
    auto* made = new OutputBuffer();  // never destroyed: threads may print late
    signal_buffer.store(made);
    return made;
  }();
  return *buffer;
}

void WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or broken standard output drops the text
    done += static_cast<size_t>(n);
  }
}

// A signal that ends the process writes what is buffered first and then ends the process by the
// same signal, so the parent sees the usual status. The buffer's lock is only tried: when it stays
// taken (the interrupted thread may be the one appending) the text is not in a state to write.
void FlushAndEnd(int sig) {
  const int saved_errno = errno;
  OutputBuffer* b = signal_buffer.load();
  bool locked = false;
  for (int tries = 0; b && tries < 100 && !(locked = b->lock.try_lock()); ++tries) {
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  if (locked) WriteAll(b->pending);  // left locked: the process ends here
  ::signal(sig, SIG_DFL);
  errno = saved_errno;
  ::raise(sig);
}

// Catches the signals that ask a process to end, each only where it would end the process
// today: a signal the parent has the process ignore (nohup, a background job) stays ignored,
// and a handler installed earlier (the console's) stays in place.
void FlushOnSignals() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = FlushAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace

void Out(std::string_view text) {
  OutputBuffer& b = Buffer();
  std::lock_guard guard(b.lock);
  b.pending.append(text);
  if (b.terminal || b.pending.size() >= kFlushAt) {
    WriteAll(b.pending);
    b.pending.clear();
  }
}

void FlushOut() {
  OutputBuffer& b = Buffer();
  std::lock_guard guard(b.lock);
  if (b.pending.empty()) return;
  WriteAll(b.pending);
  b.pending.clear();
}

}  // namespace vkr
