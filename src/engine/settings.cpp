// Process-wide settings fixed at start-up.
#include "engine/settings.h"

#include <atomic>

namespace vkr {
namespace {
std::atomic<bool> safe_mode{false};
std::atomic<bool> sandbox{false};
std::vector<std::string>& Words() {
  // Allocated once and never deleted, so the vector is never destroyed and CommandLine stays
  // readable even while statics are torn down at exit.
  static auto* words = new std::vector<std::string>();
  return *words;
}
}  // namespace

namespace attention {
std::atomic<uint8_t> flags{0};
// The build fails wherever an eight-bit atomic would need a lock.
static_assert(std::atomic<uint8_t>::is_always_lock_free, "set from a signal handler");
}  // namespace attention

namespace budget {
std::atomic<int64_t> lines_left{0};
}  // namespace budget

namespace {
std::atomic<uint64_t> budget_size{0};
std::atomic<bool> report_due{false};
}  // namespace

void SetSafeMode() { safe_mode = true; }
bool SafeMode() { return safe_mode; }
void SetSandbox(bool on) { sandbox = on; }
bool Sandbox() { return sandbox.load(std::memory_order_relaxed); }

void SetLineBudget(uint64_t lines, bool report) {
  budget_size.store(lines, std::memory_order_relaxed);
  // A report is due only while a budget is set, so a zero budget leaves TakeBudgetReport false.
  report_due.store(report && lines != 0, std::memory_order_relaxed);
  budget::lines_left.store(static_cast<int64_t>(lines), std::memory_order_relaxed);
  // The kBudget bit decides whether SpendLine and LineBudgetSpent count at all; clearing it for
  // zero keeps the unbudgeted line end a single load.
  if (lines != 0) {
    attention::flags.fetch_or(attention::kBudget, std::memory_order_relaxed);
  } else {
    attention::flags.fetch_and(static_cast<uint8_t>(~attention::kBudget),
                               std::memory_order_relaxed);
  }
}

uint64_t LineBudget() { return budget_size.load(std::memory_order_relaxed); }
// The exchange clears the flag, so only one caller per setting sees true.
bool TakeBudgetReport() { return report_due.exchange(false, std::memory_order_relaxed); }

void SetCommandLine(std::vector<std::string> words) { Words() = std::move(words); }
const std::vector<std::string>& CommandLine() { return Words(); }

}  // namespace vkr
