// Actions done in place: the word forms of the commonest actions, which the run loop tries before
// running an action in full. Each applies to an action of the unit the store is laid out for
// (Interpreter::InUnit) whose operands are bound in the store; it then does the whole action
// (declaration check, reset of the target, work, store), in the common case as one write of the
// target's cell, and gives true. When its case does not apply it does nothing and gives false.
#pragma once
#include <cstdint>
#include <new>

#include "engine/containers.h"
#include "engine/interpreter.h"

namespace vkr {

// How an action is done in place (Action::in_place), decided once when its code is loaded
// (DecideInPlace), so that running it is one switch on a byte with no further test of its op,
// its operand count or its flags.
enum class InPlace : uint8_t {
  kNone,       // always run in full
  kLiteral,    // a "const" whose literal was read at load time
  kCopy,       // a "=" of one operand
  kLineEnd,    // the "GC" action that ends a line
  kResetOnly,  // a "while_start": only its target is reset
  kBranch,     // an if or a while whose blocks are of its own unit
  kAdd,
  kMinus,
  kMul,
  kIntDiv,
  kMod,
  kLess,
  kGreater,
  kLessEq,
  kGreaterEq,
  kEqual,
  kNotEqual,
  kIndex,  // "'" of two operands
  kSub,    // "sub" of three operands with no target: a member written by one index
  kAnd,
  kOr,
  kCall,    // a call, entered or run in full beside the steps (CallInPlace)
  kReturn,  // a return of one value from a body the run loop entered (ReturnInPlace)
};

// Decides how each action of a freshly loaded node is done in place (its blocks linked already).
void DecideInPlace(Node& node);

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

// The first binding of an action's target not bound here yet, to Nothing: its made cell when it
// can take it, else Nothing() binds it.
inline void BindTargetToNothing(Interpreter& in, const Action& a) {
  if (!in.BindFreshToNothing(a.target_slot)) in.Nothing(TargetInUnit(a));
}

// BindTargetToNothing out of line: the loop of steps done in place keeps its registers for the
// steps that find their names bound.
[[gnu::noinline]] inline void BindTargetFirst(Interpreter& in, const Action& a) {
  BindTargetToNothing(in, a);
}

// Whether a bound target needs no reset: its cell is unshared and holds Nothing already.
inline bool TargetIsReset(const Slot& target) {
  return !target.shared && target.value.Is(Kind::Noth);
}

// The reset of an action's target, done on the store's cells when that is a step of nothing:
// true when the target's unshared cell holds Nothing already, or when the target is not bound
// here yet and only its first binding is made (to Nothing). False, having done nothing, when the
// full reset must run.
inline bool TargetResetInPlace(Interpreter& in, const Vars& vars, const Action& a) {
  const uint64_t* bound = vars.FindAt(a.target_slot);
  if (!bound) {
    BindTargetFirst(in, a);
    return true;
  }
  return TargetIsReset(vars.At(*bound));
}

// TargetResetInPlace for an action about to run in full (a call, a return), which makes a first
// binding inline: the call's frame has no loop registers to keep.
inline bool TargetResetBeforeFull(Interpreter& in, const Vars& vars, const Action& a) {
  const uint64_t* bound = vars.FindAt(a.target_slot);
  if (!bound) {
    BindTargetToNothing(in, a);
    return true;
  }
  return TargetIsReset(vars.At(*bound));
}

// Binds a target new to the store, for which its layout made no cell, to a new cell holding the
// value, as a reset and a store together would. Out of line: the word forms stay free of the
// call's frame.
[[gnu::noinline]] inline void StoreNew(Interpreter& in, const Action& a, Value value) {
  in.Save(TargetInUnit(a), std::move(value));
}

// Puts a value made by `make` into a cell, built in the cell itself: a word value is then two
// word stores, which a later read of the whole cell finds without waiting for a copy through
// memory to settle.
template <typename Make>
inline void WriteCell(Value& cell, Make make) {
  cell.~Value();
  new (&cell) Value(make());
}

// Stores a value that is not noth, made by `make`, as the result of an action that resets its
// target first. Into an unshared cell it is written in place: a reset followed by the store
// leaves that cell as the store alone does. A name not yet bound here (a call's temporaries, on
// their first line) is bound to the cell its layout made for it, or else to a new cell
// (StoreNew). A shared cell is left to the full path (the reset moves the name off it), and
// false given.
template <typename Make>
inline bool StoreResult(Interpreter& in, Vars& vars, const Action& a, Make make) {
  const uint64_t* bound = vars.FindAt(a.target_slot);
  if (!bound) {
    if (Slot* made = vars.BindFresh(a.target_slot)) {
      WriteCell(made->value, make);  // the cell the layout made for the name
    } else {
      StoreNew(in, a, make());
    }
    return true;
  }
  Slot& target = vars.At(*bound);
  if (target.shared) return false;
  WriteCell(target.value, make);
  return true;
}

// The operands of an action when they are two small ints bound in the store (so declared); the
// kinds of both are tested together.
inline bool ReadSmallOperands(const Vars& vars, const Action& a, int64_t* x, int64_t* y) {
  const uint64_t* left = vars.FindAt(a.first_at);
  const uint64_t* right = vars.FindAt(a.second_at);
  if (!left || !right) return false;
  const Value& l = vars.At(*left).value;
  const Value& r = vars.At(*right).value;
  if (!(l.IsSmallInt() & r.IsSmallInt())) return false;
  *x = l.SmallIntValue();
  *y = r.SmallIntValue();
  return true;
}

// + - * // % of two small ints; one instance per operator, so the operator costs no dispatch.
template <Op op>
[[gnu::always_inline]] inline bool SmallArithmeticInPlace(Interpreter& in, Vars& vars,
                                                          const Action& a) {
  int64_t x, y, r;
  if (!ReadSmallOperands(vars, a, &x, &y) || !SmallIntResult(op, x, y, &r)) return false;
  return StoreResult(in, vars, a, [r] { return Value::SmallInt(r); });
}

// < > <= >= == != of two small ints, one instance per operator.
template <Op op>
[[gnu::always_inline]] inline bool SmallCompareInPlace(Interpreter& in, Vars& vars,
                                                       const Action& a) {
  int64_t x, y;
  if (!ReadSmallOperands(vars, a, &x, &y)) return false;
  const bool holds = SmallIntHolds(op, x, y);
  return StoreResult(in, vars, a, [holds] { return Value(holds); });
}

// The store of a copy whose cell cannot simply be written: Replace is the full path's own store
// of a copy. Out of line, as StoreNew.
[[gnu::noinline]] inline void ReplaceTarget(Interpreter& in, const Action& a, const Value& value) {
  in.Replace(TargetInUnit(a), value);
}

// A value that is not noth (a literal read at load time, or a copy of a variable bound in the
// store) stored without a reset first. An unshared cell is written in place; a target not bound
// here yet takes its made cell, as Replace would bind it; every other case is Replace's.
inline void CopySomethingInPlace(Interpreter& in, Vars& vars, const Action& a, const Value& value) {
  if (const uint64_t* bound = vars.FindAt(a.target_slot)) {
    Slot& target = vars.At(*bound);
    if (!target.shared) {
      target.value = value;
      return;
    }
  } else if (Slot* made = vars.BindFresh(a.target_slot)) {
    made->value = value;
    return;
  }
  ReplaceTarget(in, a, value);
}

// A literal is never noth.
inline bool LiteralInPlace(Interpreter& in, Vars& vars, const Action& a) {
  CopySomethingInPlace(in, vars, a, *LoadedLiteral(a));
  return true;
}

// A copy of a variable bound in the store (so declared); a copy of noth is Replace's.
inline bool CopyInPlace(Interpreter& in, Vars& vars, const Action& a) {
  const uint64_t* source = vars.FindAt(a.first_at);
  if (!source) return false;
  const Value& value = vars.At(*source).value;
  if (value.Is(Kind::Noth)) {
    ReplaceTarget(in, a, value);
  } else {
    CopySomethingInPlace(in, vars, a, value);
  }
  return true;
}

// The condition of an if or a while, when it is a bool bound in the store (the temporary a
// comparison just wrote, typically) and the statement's target (its block's name) needs no
// reset or only its first binding, which is then made: gives true and whether it holds.
inline bool ConditionInPlace(Interpreter& in, const Vars& vars, const Action& a, bool* holds) {
  const uint64_t* bound = vars.FindAt(a.first_at);
  if (!bound) return false;
  const Value& condition = vars.At(*bound).value;
  if (!condition.Is(Kind::Bool)) return false;
  *holds = condition.AsBool();
  return !a.reset_target || TargetResetInPlace(in, vars, a);
}

// Whether a member read by index may be stored by the in-place steps: word values, texts, big ints
// and functions. Ids and spans read as Nothing, and lists and pairs go to the full path.
inline bool PlainMember(const Value& member) {
  switch (member.kind()) {
    case Kind::Noth:
    case Kind::Id:
    case Kind::Span:
    case Kind::List:
    case Kind::Pair: return false;
    default: return true;
  }
}

// The member of a pair under a str key, when it is in a cell of this store (where the full path
// reads it too), else nullptr. Keying a str allocates nothing. Out of line, as are the other
// pair steps: the loop of steps keeps its registers for list members.
[[gnu::noinline]] inline const Value* PairMemberInPlace(Interpreter& in, const Value& pair,
                                                        const Value& key) {
  if (!key.Is(Kind::Str) || !pair.AsPair().map) return nullptr;
  const ValueKey keyed(in, key);
  const Slot* cell = OwnMemberCell(in, pair.AsPair().map->Find(keyed.view()));
  return cell ? &cell->value : nullptr;
}

// "'" of two operands bound in the store reading a plain member (PlainMember) of a list at a
// small int index or of a pair under a str key: stored as the full path's save would store it.
inline bool IndexInPlace(Interpreter& in, Vars& vars, const Action& a) {
  const uint64_t* held = vars.FindAt(a.first_at);
  const uint64_t* at = vars.FindAt(a.second_at);
  if (!held || !at) return false;
  const Value& container = vars.At(*held).value;
  const Value& index = vars.At(*at).value;
  const Value* member = nullptr;
  if (container.Is(Kind::List)) {
    if (!index.IsSmallInt()) return false;
    const List& list = container.AsList();
    const int64_t i = ListPosition(index.SmallIntValue(), list.size());
    if (i < 0) return false;
    member = &list[static_cast<size_t>(i)];
  } else if (container.Is(Kind::Pair)) {
    member = PairMemberInPlace(in, container, index);
  }
  if (!member || !PlainMember(*member)) return false;
  // Copied out first: the target may be the cell that holds the container.
  Value copy = *member;
  return StoreResult(in, vars, a, [&copy] { return std::move(copy); });
}

// The write of SubInPlace into a pair under a str key: into the member's cell when it may be
// rewritten (RewritableMemberCell), as the full path writes it in place.
[[gnu::noinline]] inline bool WritePairMemberInPlace(Interpreter& in, const Value& pair,
                                                     const Value& key, const Value& value) {
  if (!key.Is(Kind::Str) || !pair.AsPair().map) return false;
  const PairMap& map = *pair.AsPair().map;
  const ValueKey keyed(in, key);
  Slot* cell = RewritableMemberCell(in, map, map.Find(keyed.view()));
  if (!cell) return false;
  cell->value = value;
  return true;
}

// A "sub" with no target writing one member by one index, as the full path writes it in place:
// a list member at a small int index, or a pair's member under a str key. Values that make a
// list's buffer hold containers (lists, pairs, spans), and buffers that hold some already, are
// left to the full path, which watches such buffers for cycles. The target ("") is reset first,
// as the full path's prologue resets it, and the operands read after it: a reset may bind a new
// cell.
inline bool SubInPlace(Interpreter& in, Vars& vars, const Action& a) {
  if (a.reset_target && !TargetResetInPlace(in, vars, a)) return false;
  const uint64_t* held = vars.FindAt(a.first_at);
  const uint64_t* value_at = vars.FindAt(a.second_at);
  const uint64_t* at = vars.FindAt(a.operand_slots[2]);
  if (!held || !value_at || !at) return false;
  const Value& container = vars.At(*held).value;
  const Value& index = vars.At(*at).value;
  const Value& value = vars.At(*value_at).value;
  if (!container.Is(Kind::List)) {
    return container.Is(Kind::Pair) && WritePairMemberInPlace(in, container, index, value);
  }
  if (!index.IsSmallInt()) return false;
  const List& list = container.AsList();
  if (!list.buf || list.buf->HoldsContainers()) return false;
  if (value.Is(Kind::List) || value.Is(Kind::Pair) || value.Is(Kind::Span)) return false;
  const int64_t i = ListPosition(index.SmallIntValue(), list.size());
  if (i < 0) return false;
  list.buf->Put(static_cast<size_t>(i), value);
  return true;
}

// "and" and "or" of two bools bound in the store; one instance per operator.
template <Op op>
[[gnu::always_inline]] inline bool LogicInPlace(Interpreter& in, Vars& vars, const Action& a) {
  const uint64_t* left = vars.FindAt(a.first_at);
  const uint64_t* right = vars.FindAt(a.second_at);
  if (!left || !right) return false;
  const Value& x = vars.At(*left).value;
  const Value& y = vars.At(*right).value;
  if (!x.Is(Kind::Bool) || !y.Is(Kind::Bool)) return false;
  const bool holds = op == Op::And ? x.AsBool() && y.AsBool() : x.AsBool() || y.AsBool();
  return StoreResult(in, vars, a, [holds] { return Value(holds); });
}

}  // namespace vkr
