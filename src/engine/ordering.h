// The order sort uses between list members, and the stable sort of a list's members.
#pragma once
#include <string>

#include "engine/interpreter.h"

namespace vkr {

// Whether member a comes before member b, or why the two can't be ordered.
// Numbers (int, float, byte) compare as 53-bit floats, strs byte by byte, lists member by member
// and then by length; any other pairing of kinds is an error naming both members (as "&{" their
// position in their list, " " and the sorting interpreter's Id "}") and their kinds.
struct OrderResult {
  bool less = false;
  std::string error;  // empty when the two are comparable
};
OrderResult CompareLess(Interpreter& in, const Value& a, size_t a_at, const Value& b, size_t b_at);

// Sorts the list's members in its buffer, so every view of the buffer sees the new order.
// The sort is stable: members that compare equal keep their order, which is exactly the order
// repeated swaps of neighbouring out-of-order members would end in. Gives "" or the error of the
// first pair found that can't be ordered, in which case the list is left as it was.
std::string SortList(Interpreter& in, List& list);

}  // namespace vkr
