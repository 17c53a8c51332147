// Operations on lists and pairs: appending, keys, indexing, nested assignment.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {

// Appends the value to the list's view; `in` watches the buffer when the member is a list or span
// (list_cycles.h).
void ListAppend(List& list, Interpreter& in, Value value);
// A member as reading it by index gives it: ids and spans are not carried out of lists, and read
// as Nothing.
inline Value ReadMember(const Value& member) {
  return member.Is(Kind::Id) || member.Is(Kind::Span) ? Value(Noth{}) : member;
}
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
// The same along `steps` indices starting at `path`.
std::string DeepAssign(Interpreter& in, const Value& target, const Value& value, const Value* path,
                       size_t steps);

// A new list holding the values in order.
List MakeList(Interpreter& in, const std::vector<Value>& values);

}  // namespace vkr
