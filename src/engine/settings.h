// Process-wide settings: safe mode, the sandbox, the line budget and the command line.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vkr {

// Safe mode is set once, before any code runs, and never cleared; it guards writing files.
void SetSafeMode();
bool SafeMode();

// The sandbox keeps a run away from the host: the built-ins and statements that touch files,
// programs, the network, the environment, the clock or the process itself report an error
// instead of acting. Set before any code runs (an embedding that runs untrusted text, such as the
// fuzz target); a test may clear it again once its code has finished.
void SetSandbox(bool on);
bool Sandbox();

// A budget of line ends and calls shared by every interpreter of the process: once it is spent,
// each line end or call stops the run it belongs to, so endless loops and runaway recursion come
// to an end. Zero (the default) means no budget. Setting it refills it.
// Every line end and call asks, so the unbudgeted case is one inline load.
// With `report`, the first line end or call that finds the budget spent reports the stop.
void SetLineBudget(uint64_t lines, bool report = false);

// What every line end must look at beyond the collector: one bit while an interrupt waits, one
// while a line budget is set. A line end reads the one word and, when it is zero (the common
// case), asks neither.
namespace attention {
constexpr uint8_t kInterrupt = 1;
constexpr uint8_t kBudget = 2;
extern std::atomic<uint8_t> flags;
}  // namespace attention
inline bool LineEndNeedsAttention() {
  return attention::flags.load(std::memory_order_relaxed) != 0;
}

namespace budget {
extern std::atomic<int64_t> lines_left;
}  // namespace budget
inline bool LineBudgetSet() {
  return (attention::flags.load(std::memory_order_relaxed) & attention::kBudget) != 0;
}
// The budget's size as last set, for the report.
uint64_t LineBudget();
// True for the one caller that stops a run on a spent budget whose stop is to be reported.
bool TakeBudgetReport();
// Takes one line from the budget; false when none is left.
inline bool SpendLine() {
  if (!LineBudgetSet()) return true;
  // Concurrent tasks may drive the count below zero; every one of them then sees it spent.
  return budget::lines_left.fetch_sub(1, std::memory_order_relaxed) > 0;
}
// Whether a budget is set and spent, without taking from it.
inline bool LineBudgetSpent() {
  return LineBudgetSet() && budget::lines_left.load(std::memory_order_relaxed) <= 0;
}

// Every word of the command line, the program's own path first.
void SetCommandLine(std::vector<std::string> words);
const std::vector<std::string>& CommandLine();

}  // namespace vkr
