// Standard output of scripts: buffered, thread-safe, each write kept whole.
#pragma once
#include <string_view>

namespace vkr {

// Appends text to standard output. One call is never interleaved with another thread's.
void Out(std::string_view text);
// Writes everything buffered. Called before input is read, before host programs run, before
// answers are sent and at exit.
void FlushOut();

}  // namespace vkr
