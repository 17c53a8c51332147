// Actions done in place: the word forms of the commonest actions, which the run loop tries before
// running an action in full. Each applies to an action of the unit the store is laid out for
// (Interpreter::InUnit) whose operands are bound in the store; it then does the whole action
// (declaration check, reset of the target, work, store), in the common case as one write of the
// target's cell, and gives true. When its case does not apply it does nothing and gives false.
#pragma once
#include <cstdint>

#include "engine/interpreter.h"

namespace vkr {

// The cell a name of an action is bound to at its layout index in this store, or nullptr.
inline Slot* CellAt(Vars& vars, uint32_t at) {
  const uint64_t* bound = vars.FindAt(at);
  return bound ? &vars.At(*bound) : nullptr;
}

// Ints that fit 64 bits, with a result that fits too, are worked on as words, without building
// number records. Everything else (overflow, a divisor that is not positive, `/` and `^`) takes
// the general path.
inline bool SmallIntResult(Op op, int64_t x, int64_t y, int64_t* r) {
  switch (op) {
    case Op::Add: return !__builtin_add_overflow(x, y, r);
    case Op::Minus: return !__builtin_sub_overflow(x, y, r);
    case Op::Mul: return !__builtin_mul_overflow(x, y, r);
    case Op::Mod:  // Euclidean: never negative
      if (y <= 0) return false;
      *r = x % y + (x % y < 0 ? y : 0);
      return true;
    case Op::IntDiv:
      if (y <= 0) return false;
      *r = x / y - (x % y < 0 ? 1 : 0);
      return true;
    default: return false;
  }
}

// An ordering or equality of two ints.
inline bool SmallIntHolds(Op op, int64_t x, int64_t y) {
  switch (op) {
    case Op::Less: return x < y;
    case Op::Greater: return x > y;
    case Op::LessEq: return x <= y;
    case Op::GreaterEq: return x >= y;
    case Op::Equal: return x == y;
    case Op::NotEqual: return x != y;
    default: return false;
  }
}

// Where the action's target is bound, for an action of the store's unit.
inline Interpreter::Binding TargetInUnit(const Action& a) { return {a.target_sym, a.target_slot}; }

// Binds a target new to the store to a new cell holding the value, as a reset and a store
// together would. Out of line: the word forms stay free of the call's frame.
[[gnu::noinline]] inline void StoreNew(Interpreter& in, const Action& a, Value value) {
  in.Save(TargetInUnit(a), std::move(value));
}

// Stores a value that is not noth as the result of an action that resets its target first. Into
// an unshared cell it is written in place: a reset followed by the store leaves that cell as the
// store alone does. A name not yet bound here (a call's temporaries, on their first line) is
// bound to the cell its layout made for it, or else to a new cell (StoreNew). A shared cell is left
// to the full path (the reset moves the name off it), and false given.
inline bool StoreResult(Interpreter& in, const Action& a, Slot* target, Value value) {
  if (!target) {
    if (Slot* made = in.TakeFreshAt(TargetInUnit(a))) {
      made->value = std::move(value);  // the cell the layout made for the name
    } else {
      StoreNew(in, a, std::move(value));
    }
    return true;
  }
  if (target->shared) return false;
  target->value = std::move(value);
  return true;
}

// The operands of an action when they are two small ints bound in the store (so declared).
inline bool ReadSmallOperands(Vars& vars, const Action& a, int64_t* x, int64_t* y) {
  if (a.operand_slots.size() != 2) return false;
  const Slot* left = CellAt(vars, a.operand_slots[0]);
  const Slot* right = CellAt(vars, a.operand_slots[1]);
  if (!left || !right || !left->value.IsSmallInt() || !right->value.IsSmallInt()) return false;
  *x = left->value.SmallIntValue();
  *y = right->value.SmallIntValue();
  return true;
}

// + - * // % of two small ints; one instance per operator, so the operator costs no dispatch.
template <Op op>
bool SmallArithmeticInPlace(Interpreter& in, const Action& a) {
  int64_t x, y, r;
  if (!ReadSmallOperands(*in.V, a, &x, &y) || !SmallIntResult(op, x, y, &r)) return false;
  return StoreResult(in, a, CellAt(*in.V, a.target_slot), Value::SmallInt(r));
}

// < > <= >= == != of two small ints, one instance per operator.
template <Op op>
bool SmallCompareInPlace(Interpreter& in, const Action& a) {
  int64_t x, y;
  if (!ReadSmallOperands(*in.V, a, &x, &y)) return false;
  return StoreResult(in, a, CellAt(*in.V, a.target_slot), Value(SmallIntHolds(op, x, y)));
}

// A literal read at load time, or a copy of a variable bound in the store. Replace is the full
// path's own store of a copy, for every case but an unshared cell written in place.
inline bool CopyInPlace(Interpreter& in, const Action& a, const Value* literal) {
  const Value* value = literal;
  if (!value) {
    const Slot* source = CellAt(*in.V, a.operand_slots[0]);
    if (!source) return false;
    value = &source->value;
  }
  Slot* target = CellAt(*in.V, a.target_slot);
  if (target && !target->shared && !value->Is(Kind::Noth)) {
    target->value = *value;
  } else {
    in.Replace(TargetInUnit(a), *value);
  }
  return true;
}

}  // namespace vkr
