// Host programs run from "$" lines.
#include "engine/handlers.h"

namespace vkr {

Result OpShell(Interpreter& in, const Action& a, Frame&) {
  return in.Error(a, "not available in this build: " + a.Type, "sys");
}

}  // namespace vkr
