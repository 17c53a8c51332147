// The text of a time span, as the "-debug" timing line shows it.
#include "engine/duration_text.h"

#include <cstdint>

namespace vkr {

namespace {

// value / 10^digits written with up to that many decimals, trailing zeros and a bare point
// dropped.
std::string Scaled(uint64_t value, int digits) {
  std::string fraction;
  bool significant = false;
  for (int i = 0; i < digits; ++i) {
    const char digit = static_cast<char>('0' + value % 10);
    value /= 10;
    significant = significant || digit != '0';
    if (significant) fraction.insert(fraction.begin(), digit);
  }
  std::string text = std::to_string(value);
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

std::string BelowOneSecond(uint64_t ns) {
  if (ns < 1000) return std::to_string(ns) + "ns";
  if (ns < 1000000) return Scaled(ns, 3) + "µs";
  return Scaled(ns, 6) + "ms";
}

std::string FromOneSecond(uint64_t ns) {
  constexpr uint64_t kSecond = 1000000000;
  const uint64_t total_seconds = ns / kSecond;
  const uint64_t minutes = total_seconds / 60, hours = minutes / 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + "h";
  if (minutes > 0) text += std::to_string(minutes % 60) + "m";
  return text + Scaled(total_seconds % 60 * kSecond + ns % kSecond, 9) + "s";
}

}  // namespace

std::string DurationText(std::chrono::nanoseconds span) {
  const int64_t count = span.count();
  if (count == 0) return "0s";
  // The magnitude as unsigned, so the most negative span has one too.
  const uint64_t ns = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  const std::string text = ns < 1000000000 ? BelowOneSecond(ns) : FromOneSecond(ns);
  return count < 0 ? "-" + text : text;
}

}  // namespace vkr
