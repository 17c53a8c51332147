// Placeholder until the console lands: says so and ends.
#include <cstdio>

#include "console/console.h"

namespace vkr {
int RunConsole() {
  std::fputs("velkaro: the console is not available in this build\n", stderr);
  return 1;
}
}  // namespace vkr
