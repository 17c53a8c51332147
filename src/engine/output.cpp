// Standard output of scripts: one process-wide buffer behind a lock.
#include "engine/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace vkr {
namespace {

constexpr size_t kFlushAt = 1 << 16;

struct OutputBuffer {
  std::mutex lock;
  std::string pending;
  bool terminal = ::isatty(STDOUT_FILENO) == 1;  // a person watching sees each write at once
  OutputBuffer() { std::atexit([] { FlushOut(); }); }
};

OutputBuffer& Buffer() {
  static OutputBuffer* buffer = new OutputBuffer();  // never destroyed: threads may print late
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
