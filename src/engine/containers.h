// Operations on lists and pairs of references: appending, keys, indexing, nested assignment.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {

// Stores the value in a new cell of `in` and appends a reference to it.
void ListAppend(List& list, Interpreter& in, Value value);
// Sets the entry for the key's text to a reference to a new cell of `in` holding the member.
void PairAppend(Pair& pair, Interpreter& in, Value member, const Value& key);
// "kind:text" (str:5, int:5, float:2.5, byte:b.7, bool:true, arr:, :).
std::string PairKey(Interpreter& in, const Value& key);

// The member at an int index (negative counts from the end) or the list of members at the
// positions an index list names. Errors: "impossible index", "unsupported index type".
struct IndexResult {
  Value value;
  std::string error;  // empty on success
};
IndexResult IndexList(Interpreter& in, const List& list, const Value& index);

// Assigns along a path of indices into nested lists and pairs. Gives an error text or "".
std::string DeepAssign(Interpreter& in, const Value& target, const Value& value,
                       const std::vector<Value>& path);

// A new list holding the values in order, members stored in `in`.
List MakeList(Interpreter& in, const std::vector<Value>& values);

}  // namespace vkr
