// Interrupt requests: the process-wide flag and how a run stops for it.
#include "engine/interrupt.h"

#include "base/messages.h"

namespace vkr {

namespace {
thread_local bool reports_interrupts = false;

// The last action before the frame's position that carries its line's source: the line end
// itself has none.
const Action& FinishedLine(const Frame& f) {
  for (size_t at = f.pc; at-- > 0;) {
    if (f.node[at].Source) return f.node[at];
  }
  return f.node[f.pc];
}
}  // namespace

void RequestInterrupt() {
  attention::flags.fetch_or(attention::kInterrupt, std::memory_order_relaxed);
}

void ClearInterrupt() {
  attention::flags.fetch_and(static_cast<uint8_t>(~attention::kInterrupt),
                             std::memory_order_relaxed);
}

void ReportInterruptsOnThisThread() { reports_interrupts = true; }

Result StopForInterrupt(Interpreter& in, const Frame& f) {
  const Action& a = FinishedLine(f);
  if (reports_interrupts) return in.Error(a, msg::kKeyboardInterrupt, msg::kInterrupt);
  in.halt = true;
  const bool quiet = in.IgnoreErr;
  in.IgnoreErr = true;  // recorded as the last error, not printed
  Result stopped = in.Error(a, msg::kKeyboardInterrupt, msg::kInterrupt);
  in.IgnoreErr = quiet;
  return stopped;
}

}  // namespace vkr
