// Built-ins: source, run, runf, html_set_inner, fmt.
#include "builtins/catalogue.h"

namespace vkr {

void RegisterCodeBuiltins(BuiltinRegistry&) {}

}  // namespace vkr
