// Tests of the text of time spans.
#include "engine/duration_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace vkr {
namespace {

// Trailing fraction zeros are dropped (1500 gives "1.5µs"), zero reads "0s", and from a minute up
// every smaller unit is written even when zero ("1h0m0s").
TEST(DurationText, EveryUnitAndTrailingZeros) {
  using std::chrono::nanoseconds;
  // Nanoseconds in a second.
  constexpr int64_t kS = 1000000000;
  // The int64 limits are included: the minimum prints with a magnitude one nanosecond past the
  // maximum's.
  const struct {
    int64_t ns;
    const char* want;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {850, "850ns"},
      {999, "999ns"},
      {1000, "1µs"},
      {1500, "1.5µs"},
      {1001, "1.001µs"},
      {999999, "999.999µs"},
      {1000000, "1ms"},
      {12345678, "12.345678ms"},
      {1000001, "1.000001ms"},
      {999999999, "999.999999ms"},
      {kS, "1s"},
      {2 * kS + kS / 2, "2.5s"},
      {kS + 1, "1.000000001s"},
      {59 * kS, "59s"},
      {60 * kS, "1m0s"},
      {61 * kS + 100000000, "1m1.1s"},
      {3600 * kS, "1h0m0s"},
      {3723 * kS + 4, "1h2m3.000000004s"},
      {100 * 3600 * kS, "100h0m0s"},
      {-1500, "-1.5µs"},
      {-90 * kS, "-1m30s"},
      {std::numeric_limits<int64_t>::max(), "2562047h47m16.854775807s"},
      {std::numeric_limits<int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(nanoseconds(c.ns)), c.want) << c.ns << "ns";
}

}  // namespace
}  // namespace vkr
