// Built-ins: read, write, remove, isdir, mkdir, chdir, glob, stats, rget, rpost.
#include "builtins/catalogue.h"

namespace vkr {

void RegisterFileBuiltins(BuiltinRegistry&) {}

}  // namespace vkr
