// The text of a time span, as the "-debug" timing line shows it.
#pragma once
#include <chrono>
#include <string>

namespace vkr {

// "0s"; below a microsecond whole nanoseconds ("850ns"); below a millisecond microseconds
// ("1.5µs"); below a second milliseconds ("12.345678ms"); from a second on hours and minutes when
// reached and seconds ("2.5s", "1m0s", "1h2m3.000000004s"). Decimals lose their trailing zeros,
// and the point goes with them. Negative spans get a leading "-".
std::string DurationText(std::chrono::nanoseconds span);

}  // namespace vkr
