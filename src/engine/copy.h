// Deep copies of lists and pairs from one interpreter's store into another's.
#pragma once
#include <memory>

#include "engine/interpreter.h"

namespace vkr {

// Copies of a list or pair whose members live in `dst`; nested lists and pairs are copied too,
// ids and spans inside become Nothing, numbers and functions are shared. Cycles stay cycles.
List CopyList(Interpreter& dst, const List& list, const Interpreter& src);
Pair CopyPair(Interpreter& dst, const Pair& pair, const Interpreter& src);
// A value crossing into `dst`: lists and pairs deep-copied, anything else as it is.
Value CopyValue(Interpreter& dst, const Value& value, const Interpreter& src);
// dst receives src's IgnoreErr, Code, File, the built-ins it lacks and copies of src's own
// variables (spans left out).
void Copy2(Interpreter& dst, const Interpreter& src);
// A new parentless interpreter holding a copy of src.
std::shared_ptr<Interpreter> Copy(const Interpreter& src);

}  // namespace vkr
