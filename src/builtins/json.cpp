// Built-ins: jsonp.
#include "builtins/catalogue.h"

namespace vkr {

void RegisterJsonBuiltins(BuiltinRegistry&) {}

}  // namespace vkr
