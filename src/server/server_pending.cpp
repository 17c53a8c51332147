// Placeholder until server mode lands: says so and ends.
#include <cstdio>

#include "server/server.h"

namespace vkr {
int RunServer(const std::string&, const std::string&, bool) {
  std::fputs("velkaro: server mode is not available in this build\n", stderr);
  return 1;
}
}  // namespace vkr
