// Built-in families whose handlers are not registered yet: their names report "Undeclared
// function!" until their files register them.
#include "builtins/catalogue.h"

namespace vkr {

void RegisterCodeBuiltins(BuiltinRegistry&) {}
void RegisterTextBuiltins(BuiltinRegistry&) {}
void RegisterCollectionBuiltins(BuiltinRegistry&) {}
void RegisterFileBuiltins(BuiltinRegistry&) {}
void RegisterJsonBuiltins(BuiltinRegistry&) {}

}  // namespace vkr
