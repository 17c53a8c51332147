// Interrupt requests: Ctrl-C in the console asks the running code to stop at its next line end.
#pragma once
#include <atomic>

#include "engine/interpreter.h"
#include "engine/settings.h"

namespace vkr {

// Whether an interrupt waits to be acted on: its bit of the line ends' attention word.
inline bool InterruptRequested() {
  return (attention::flags.load(std::memory_order_relaxed) & attention::kInterrupt) != 0;
}

// Asks every run to stop at its next line end; safe in a signal handler.
void RequestInterrupt();
// Withdraws the request, once the console has dealt with it.
void ClearInterrupt();

// Makes the calling thread the one whose runs report an interrupt: the thread that runs the
// console's entries.
void ReportInterruptsOnThisThread();

// Ends a run at the line end the frame stands on because an interrupt was asked for; the report
// names the line just finished. On the reporting thread this is a report of type "interrupt"
// like any failure (an error block catches it, and the next line end
// outside the block reports it again). Processes and pool workers, on threads of their own, stop
// quietly and skip their remaining runs: the entry that started them makes the one report.
Result StopForInterrupt(Interpreter& in, const Frame& f);

}  // namespace vkr
