// Built-ins: convert, type, check_type, itc, cti, lower, upper, split, join, replace, abs, rand.
#include "builtins/catalogue.h"

namespace vkr {

void RegisterTextBuiltins(BuiltinRegistry&) {}

}  // namespace vkr
