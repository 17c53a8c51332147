// Equality of values and the step that brings two numeric operands to one kind.
#pragma once
#include <utility>

#include "engine/interpreter.h"

namespace vkr {

// The working variable that receives a converted operand.
Sym TempASym();

// Brings two operands to a common kind: an int or a byte beside a float becomes a float, a byte
// beside an int becomes an int. The converted operand is saved as "_temp_a" in `in`, whose name
// then replaces it in the result. Any other combination comes back unchanged.
std::pair<Sym, Sym> EqualizeTypes(Interpreter& in, Sym a, Sym b);

// Whether two variables are equal: the same name, the same cell of `in`, or values of the same
// kind that ValuesEqual finds equal.
bool VariablesEqual(const Interpreter& in, Sym a, Sym b);

// Whether two values are equal. Values of different kinds never are. Numbers, strs, bools and
// bytes compare by value, funcs by identity, lists and spans member by member, pairs by key
// texts and members; noth, arr and id never compare equal. Members are read through `in`.
// Containers that hold themselves are safe: a pair of containers met again counts as equal.
bool ValuesEqual(const Interpreter& in, const Value& x, const Value& y);

// The outcome of EqualizeTypes with the operands' values, copied because saving "_temp_a" may
// move the store's cells. `converted` tells that one operand was replaced by "_temp_a".
struct Equalized {
  Sym a = 0, b = 0;
  Value x, y;
  bool converted = false;
};
Equalized Equalize(Interpreter& in, Sym a, Sym b);

// EqualizeTypes followed by VariablesEqual: the equality of "==", "case", "has" and "where".
bool NamesEqual(Interpreter& in, Sym a, Sym b);

}  // namespace vkr
