// Process-wide settings fixed at start-up.
#include "engine/settings.h"

#include <atomic>

namespace vkr {
namespace {
std::atomic<bool> safe_mode{false};
std::vector<std::string>& Words() {
  static auto* words = new std::vector<std::string>();
  return *words;
}
}  // namespace

void SetSafeMode() { safe_mode = true; }
bool SafeMode() { return safe_mode; }
void SetCommandLine(std::vector<std::string> words) { Words() = std::move(words); }
const std::vector<std::string>& CommandLine() { return Words(); }

}  // namespace vkr
