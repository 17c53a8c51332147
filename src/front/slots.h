// Slot assignment: each unit of compiled code gets the layout of the names it binds.
#pragma once
#include <string>
#include <unordered_map>

#include "front/action.h"

namespace vkr {

// A unit is a compiled text's root, a function body, or the block of a process or a pool, with
// the blocks its statements run in the same store (branches, loop bodies, cases, error blocks;
// not the function bodies and process and pool blocks inside it, which run in stores of their
// own). Every target and operand of a unit's actions gets an index in the unit's layout; a
// function's parameters come first, in order, then "_return_".
void AssignSlots(std::unordered_map<std::string, Node>& nodes, const std::string& root);

}  // namespace vkr
