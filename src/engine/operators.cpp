// Operator actions: arithmetic, ordering, equality, and/or/not, increment and assignment.
#include <optional>

#include "base/messages.h"
#include "engine/copy.h"
#include "engine/equality.h"
#include "engine/handlers.h"
#include "engine/in_place.h"

namespace vkr {
namespace {

// Every operator ends here: inlined, so that a result held in the value's words (an int, a bool)
// goes into the target's cell without a call or a copy of the value in memory.
[[gnu::always_inline]] inline Result Store(Interpreter& in, const Action& a, Value value) {
  in.SaveTarget(a, std::move(value));
  return Result::Ok;
}

// An operator that has no result for its operands leaves its target noth. The run loop has
// already reset the target unless the target is also an operand, which it then still holds.
Result StoreNothing(Interpreter& in, const Action& a) {
  for (Sym operand : a.operand_syms) {
    if (operand == a.target_sym) {
      in.Nothing(in.TargetOf(a));
      break;
    }
  }
  return Result::Ok;
}

Result DivisionByZero(Interpreter& in, const Action& a) {
  return in.Error(a, msg::kDivisionByZero, msg::kValue);
}

// Operands whose kinds EqualizeTypes could not bring together: operand 1 is reported with the
// kinds that operand 0 would have accepted. A number accepts every number kind, since those are
// reconciled; any other kind accepts only itself.
Result MismatchReport(Interpreter& in, const Action& a, Kind left) {
  switch (left) {
    case Kind::Int: return in.CheckDtype(a, 1, {Kind::Int, Kind::Float, Kind::Byte});
    case Kind::Float: return in.CheckDtype(a, 1, {Kind::Float, Kind::Int, Kind::Byte});
    case Kind::Byte: return in.CheckDtype(a, 1, {Kind::Byte, Kind::Int, Kind::Float});
    default: return in.CheckDtype(a, 1, {left});
  }
}

// ---- arithmetic, by the common kind of the operands ----

Result IntArithmetic(Interpreter& in, const Action& a, const Int& x, const Int& y) {
  switch (a.op) {
    case Op::Add: return Store(in, a, x + y);
    case Op::Minus: return Store(in, a, x - y);
    case Op::Mul: return Store(in, a, x * y);
    case Op::Div:
      if (y.IsZero()) return DivisionByZero(in, a);
      return Store(in, a, Float::FromInt(x) / Float::FromInt(y));
    case Op::IntDiv:
      if (y.IsZero()) return DivisionByZero(in, a);
      return Store(in, a, Int::EuclidDiv(x, y));
    case Op::Mod:
      if (y.IsZero()) return DivisionByZero(in, a);
      return Store(in, a, Int::EuclidMod(x, y));
    case Op::Pow: {
      std::optional<Int> power = Int::PowChecked(x, y);
      if (!power) return in.Error(a, msg::kPowerTooLarge, msg::kValue);
      return Store(in, a, std::move(*power));
    }
    default: return StoreNothing(in, a);
  }
}

Result FloatArithmetic(Interpreter& in, const Action& a, const Float& x, const Float& y) {
  switch (a.op) {
    case Op::Add: return Store(in, a, x + y);
    case Op::Minus: return Store(in, a, x - y);
    case Op::Mul: return Store(in, a, x * y);
    case Op::Div:
      // A non-zero dividend over zero is an infinity; 0 / 0 has no value at all.
      if (y.IsZero() && x.IsZero()) return DivisionByZero(in, a);
      return Store(in, a, x / y);
    case Op::IntDiv: {
      if (y.IsZero()) return DivisionByZero(in, a);
      Float quotient = x / y;
      if (quotient.IsInf() || quotient.IsNaN()) return DivisionByZero(in, a);
      return Store(in, a, quotient.TruncToInt());
    }
    case Op::Mod:
      if (y.IsZero()) return DivisionByZero(in, a);
      return Store(in, a, Float::EuclidMod(x, y));
    case Op::Pow: {
      Float power = Float::Pow(x, y);
      if (power.IsNaN()) return in.Error(a, msg::kInvalidPower, msg::kValue);
      return Store(in, a, std::move(power));
    }
    default: return StoreNothing(in, a);
  }
}

Result ByteArithmetic(Interpreter& in, const Action& a, uint8_t x, uint8_t y) {
  const auto byte = [](unsigned v) { return Value(static_cast<uint8_t>(v & 0xFF)); };
  switch (a.op) {
    case Op::Add: return Store(in, a, byte(x + y));
    case Op::Minus: return Store(in, a, byte(x - y));
    case Op::Mul: return Store(in, a, byte(x * y));
    case Op::Div:
    case Op::IntDiv:
      if (y == 0) return DivisionByZero(in, a);
      return Store(in, a, byte(x / y));
    case Op::Mod:
      if (y == 0) return DivisionByZero(in, a);
      return Store(in, a, byte(x % y));
    default: return StoreNothing(in, a);
  }
}

Result StrArithmetic(Interpreter& in, const Action& a, const std::string& x, const std::string& y) {
  if (a.op != Op::Add) return StoreNothing(in, a);
  std::string joined;
  joined.reserve(x.size() + y.size());
  joined.append(x).append(y);
  return Store(in, a, Value::FromText(std::move(joined)));
}

// Operands of different kinds, or of kinds without a fast path.
Result GeneralArithmetic(Interpreter& in, const Action& a) {
  Equalized e = Equalize(in, a.operand_syms[0], a.operand_syms[1]);
  const Kind kind = e.x.kind();
  if (kind != e.y.kind()) return MismatchReport(in, a, kind);
  switch (kind) {
    case Kind::Int: return IntArithmetic(in, a, e.x.AsInt(), e.y.AsInt());
    case Kind::Float: return FloatArithmetic(in, a, e.x.AsFloat(), e.y.AsFloat());
    case Kind::Byte: return ByteArithmetic(in, a, e.x.AsByte(), e.y.AsByte());
    case Kind::Str: return StrArithmetic(in, a, e.x.AsStr(), e.y.AsStr());
    default: return StoreNothing(in, a);
  }
}

// ---- ordering ----

// `order` is <0, 0, >0, or 2 for operands without an order (a NaN).
bool Ordered(Op op, int order) {
  switch (op) {
    case Op::Less: return order < 0;
    case Op::Greater: return order > 0 && order != 2;
    case Op::LessEq: return order <= 0;
    case Op::GreaterEq: return order >= 0 && order != 2;
    default: return false;
  }
}

int Order(int compare) { return (compare > 0) - (compare < 0); }

Result GeneralCompare(Interpreter& in, const Action& a) {
  Equalized e = Equalize(in, a.operand_syms[0], a.operand_syms[1]);
  const Kind kind = e.x.kind();
  if (kind != e.y.kind()) return MismatchReport(in, a, kind);
  switch (kind) {
    case Kind::Int: return Store(in, a, Ordered(a.op, Int::Compare(e.x.AsInt(), e.y.AsInt())));
    case Kind::Float:
      return Store(in, a, Ordered(a.op, Float::Compare(e.x.AsFloat(), e.y.AsFloat())));
    case Kind::Byte: return Store(in, a, Ordered(a.op, Order(e.x.AsByte() - e.y.AsByte())));
    // Byte-wise, as sorting orders strs.
    case Kind::Str: return Store(in, a, Ordered(a.op, Order(e.x.AsStr().compare(e.y.AsStr()))));
    default: return StoreNothing(in, a);
  }
}

}  // namespace

Result OpArithmetic(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() != 2) return in.CheckArgN(a, 2, 2);
  const Value* x = in.Operand(a, 0);
  const Value* y = in.Operand(a, 1);
  if (x && y && x->kind() == y->kind()) {
    if (x->IsSmallInt() && y->IsSmallInt()) {
      int64_t r;
      if (SmallIntResult(a.op, x->SmallIntValue(), y->SmallIntValue(), &r)) {
        return Store(in, a, Value::SmallInt(r));
      }
    }
    // Same kinds need no conversion; the operands are read in place.
    if (x->Is(Kind::Int)) return IntArithmetic(in, a, x->AsInt(), y->AsInt());
    if (x->Is(Kind::Float)) return FloatArithmetic(in, a, x->AsFloat(), y->AsFloat());
    // The joined text is made before the store is written.
    if (x->Is(Kind::Str)) return StrArithmetic(in, a, x->AsStr(), y->AsStr());
  }
  return GeneralArithmetic(in, a);
}

Result OpCompare(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() != 2) return in.CheckArgN(a, 2, 2);
  const Value* x = in.Operand(a, 0);
  const Value* y = in.Operand(a, 1);
  if (x && y && x->kind() == y->kind()) {
    if (x->IsSmallInt() && y->IsSmallInt()) {
      const int64_t i = x->SmallIntValue(), j = y->SmallIntValue();
      return Store(in, a, Ordered(a.op, (i > j) - (i < j)));
    }
    if (x->Is(Kind::Int)) return Store(in, a, Ordered(a.op, Int::Compare(x->AsInt(), y->AsInt())));
    if (x->Is(Kind::Float)) {
      return Store(in, a, Ordered(a.op, Float::Compare(x->AsFloat(), y->AsFloat())));
    }
  }
  return GeneralCompare(in, a);
}

Result OpEquality(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() != 2) return in.CheckArgN(a, 2, 2);
  const bool negate = a.op == Op::NotEqual;
  const Value* x = in.Operand(a, 0);
  const Value* y = in.Operand(a, 1);
  if (x && y && x->IsSmallInt() && y->IsSmallInt()) {
    return Store(in, a, (x->SmallIntValue() == y->SmallIntValue()) != negate);
  }
  if (x && y && x->Is(Kind::Int) && y->Is(Kind::Int)) {
    return Store(in, a, (x->AsInt() == y->AsInt()) != negate);
  }
  return Store(in, a, NamesEqual(in, a.operand_syms[0], a.operand_syms[1]) != negate);
}

Result OpLogic(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() != 2) return in.CheckArgN(a, 2, 2);
  const Value* x = in.Operand(a, 0);
  const Value* y = in.Operand(a, 1);
  if (!x || !x->Is(Kind::Bool)) return in.CheckDtype(a, 0, {Kind::Bool});
  if (!y || !y->Is(Kind::Bool)) return in.CheckDtype(a, 1, {Kind::Bool});
  const bool result = a.op == Op::And ? x->AsBool() && y->AsBool() : x->AsBool() || y->AsBool();
  return Store(in, a, result);
}

// "not x" arrives as 0 not x: the negated value is operand 1.
Result OpNot(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() != 2) return in.CheckArgN(a, 2, 2);
  const Value* x = in.Operand(a, 1);
  if (!x || !x->Is(Kind::Bool)) return in.CheckDtype(a, 1, {Kind::Bool});
  return Store(in, a, !x->AsBool());
}

// The operand is the target's own name; a value that is no int is left as it is.
Result OpIncDec(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() != 1) return in.CheckArgN(a, 1, 1);
  const Value* x = in.Operand(a, 0);
  if (!x || !x->Is(Kind::Int)) return Result::Ok;
  return Store(in, a, a.op == Op::Inc ? x->AsInt() + Int(1) : x->AsInt() - Int(1));
}

Result OpAssign(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() != 1) return in.CheckArgN(a, 1, 1);
  return Store(in, a, in.OperandValue(a, 0));
}

// Saves into the nearest interpreter of the chain that already binds the target, so a function
// can write a variable of its caller. The members of a list or pair live in the store that made
// them, so a value written into another interpreter is rebuilt there first.
Result OpRefAssign(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() != 1) return in.CheckArgN(a, 1, 1);
  Interpreter* owner = in.Owner(a.target_sym, nullptr);
  if (!owner) return in.Error(a, msg::kUndeclaredName, msg::kUndeclared);
  Value v = in.GetAny(a.operand_syms[0]);
  if (owner != &in) v = CopyValue(*owner, v, in);
  owner->Save(a.target_sym, std::move(v));
  return Result::Ok;
}

}  // namespace vkr
