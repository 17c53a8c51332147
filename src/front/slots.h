// Slot assignment: each unit of compiled code gets the layout of the names it binds.
#pragma once
#include <string>
#include <unordered_map>

#include "front/action.h"

namespace vkr {

// A unit is a compiled text's root or a function body, with the blocks its statements run in
// the same store (branches, loop bodies, cases, error blocks; not function bodies, which run in
// a store of their own, nor process and pool blocks). Every target and operand of a unit's
// actions gets an index in the unit's layout; a function's parameters come first, in order,
// then "_return_". Blocks no unit reaches (process and pool blocks) keep no layout and run by
// name.
void AssignSlots(std::unordered_map<std::string, Node>& nodes, const std::string& root);

}  // namespace vkr
