// The one formatting helper of the reports: a printf pattern of the message catalogue filled into a
// string of exactly the size it needs.
#pragma once

#include <string>

namespace vkr {

// `pattern` with its conversions filled from the arguments, as printf would print it. Strings go in
// as `const char*` (`.c_str()`); the compiler checks every argument against the pattern.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* pattern, ...);

}  // namespace vkr
