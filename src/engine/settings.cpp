// Process-wide settings fixed at start-up.
#include "engine/settings.h"

#include <atomic>

namespace vkr {
namespace {
std::atomic<bool> safe_mode{false};
std::atomic<bool> sandbox{false};
std::atomic<bool> budgeted{false};
std::atomic<int64_t> lines_left{0};
std::vector<std::string>& Words() {
  static auto* words = new std::vector<std::string>();
  return *words;
}
}  // namespace

void SetSafeMode() { safe_mode = true; }
bool SafeMode() { return safe_mode; }
void SetSandbox(bool on) { sandbox = on; }
bool Sandbox() { return sandbox.load(std::memory_order_relaxed); }

void SetLineBudget(uint64_t lines) {
  lines_left.store(static_cast<int64_t>(lines), std::memory_order_relaxed);
  budgeted.store(lines != 0, std::memory_order_relaxed);
}

bool SpendLine() {
  if (!budgeted.load(std::memory_order_relaxed)) return true;
  // Concurrent tasks may drive the count below zero; every one of them then sees it spent.
  return lines_left.fetch_sub(1, std::memory_order_relaxed) > 0;
}

bool LineBudgetSpent() {
  return budgeted.load(std::memory_order_relaxed) &&
         lines_left.load(std::memory_order_relaxed) <= 0;
}

void SetCommandLine(std::vector<std::string> words) { Words() = std::move(words); }
const std::vector<std::string>& CommandLine() { return Words(); }

}  // namespace vkr
