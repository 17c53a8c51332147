// Built-ins: list, span, range, append, len, has, where, keys, id, value, ternary, map, sort.
#include "builtins/catalogue.h"

namespace vkr {

void RegisterCollectionBuiltins(BuiltinRegistry&) {}

}  // namespace vkr
