// Actions done in place: the word forms of the commonest actions, which the run loop tries before
// running an action in full. Each applies to an action of the unit the store is laid out for
// (Interpreter::InUnit) whose operands are bound in the store; it then does the whole action
// (declaration check, reset of the target, work, store), in the common case as one write of the
// target's cell, and gives true. When its case does not apply it does nothing and gives false.
#pragma once
#include <cstdint>

#include "engine/interpreter.h"

namespace vkr {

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

// The reset of an action's target, done on the store's cells when that is a step of nothing:
// true when the target's unshared cell holds Nothing already, or when the target is not bound
// here yet and only its first binding is made (to Nothing). False, having done nothing, when the
// full reset must run.
inline bool TargetResetInPlace(Interpreter& in, const Action& a) {
  const Vars& vars = *in.V;
  const uint64_t* bound = vars.FindAt(a.target_slot);
  if (!bound) {
    in.Nothing(TargetInUnit(a));
    return true;
  }
  const Slot& target = vars.At(*bound);
  return !target.shared && target.value.Is(Kind::Noth);
}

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
inline bool StoreResult(Interpreter& in, const Action& a, Value value) {
  Vars& vars = *in.V;
  const uint64_t* bound = vars.FindAt(a.target_slot);
  if (!bound) {
    if (Slot* made = in.TakeFreshAt(TargetInUnit(a))) {
      made->value = std::move(value);  // the cell the layout made for the name
    } else {
      StoreNew(in, a, std::move(value));
    }
    return true;
  }
  Slot& target = vars.At(*bound);
  if (target.shared) return false;
  target.value = std::move(value);
  return true;
}

// The operands of an action when they are two small ints bound in the store (so declared).
inline bool ReadSmallOperands(const Vars& vars, const Action& a, int64_t* x, int64_t* y) {
  if (a.operand_slots.size() != 2) return false;
  const uint64_t* left = vars.FindAt(a.operand_slots[0]);
  const uint64_t* right = vars.FindAt(a.operand_slots[1]);
  if (!left || !right) return false;
  const Value& l = vars.At(*left).value;
  const Value& r = vars.At(*right).value;
  if (!l.IsSmallInt() || !r.IsSmallInt()) return false;
  *x = l.SmallIntValue();
  *y = r.SmallIntValue();
  return true;
}

// + - * // % of two small ints; one instance per operator, so the operator costs no dispatch.
template <Op op>
bool SmallArithmeticInPlace(Interpreter& in, const Action& a) {
  int64_t x, y, r;
  if (!ReadSmallOperands(*in.V, a, &x, &y) || !SmallIntResult(op, x, y, &r)) return false;
  return StoreResult(in, a, Value::SmallInt(r));
}

// < > <= >= == != of two small ints, one instance per operator.
template <Op op>
bool SmallCompareInPlace(Interpreter& in, const Action& a) {
  int64_t x, y;
  if (!ReadSmallOperands(*in.V, a, &x, &y)) return false;
  return StoreResult(in, a, Value(SmallIntHolds(op, x, y)));
}

// A literal read at load time, or a copy of a variable bound in the store. Replace is the full
// path's own store of a copy, for every case but an unshared cell written in place.
inline bool CopyInPlace(Interpreter& in, const Action& a, const Value* literal) {
  Vars& vars = *in.V;
  const Value* value = literal;
  if (!value) {
    const uint64_t* source = vars.FindAt(a.operand_slots[0]);
    if (!source) return false;
    value = &vars.At(*source).value;
  }
  const uint64_t* bound = vars.FindAt(a.target_slot);
  if (!value->Is(Kind::Noth)) {
    if (bound && !vars.At(*bound).shared) {
      vars.At(*bound).value = *value;
      return true;
    }
    // A target not bound here yet takes its made cell, as Replace would bind it.
    if (!bound) {
      if (Slot* made = in.TakeFreshAt(TargetInUnit(a))) {
        made->value = *value;
        return true;
      }
    }
  }
  in.Replace(TargetInUnit(a), *value);
  return true;
}

// The condition of an if or a while, when it is a bool bound in the store (the temporary a
// comparison just wrote, typically) and the statement's target (its block's name) needs no
// reset or only its first binding, which is then made: gives true and whether it holds.
inline bool ConditionInPlace(Interpreter& in, const Action& a, bool* holds) {
  Vars& vars = *in.V;
  if (a.operand_slots.size() != 1) return false;
  const uint64_t* condition = vars.FindAt(a.operand_slots[0]);
  if (!condition || !vars.At(*condition).value.Is(Kind::Bool)) return false;
  *holds = vars.At(*condition).value.AsBool();
  return !a.reset_target || TargetResetInPlace(in, a);
}

}  // namespace vkr
