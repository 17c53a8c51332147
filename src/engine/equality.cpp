// Equality of values (member by member for containers) and the numeric kind reconciliation.
#include "engine/equality.h"

#include <unordered_set>
#include <vector>

#include "value/span.h"
#include "value/view_key.h"

namespace vkr {

Sym TempASym() {
  static const Sym sym = Intern("_temp_a");
  return sym;
}

Equalized Equalize(Interpreter& in, Sym a, Sym b) {
  const Value* px = in.Lookup(a);
  const Value* py = in.Lookup(b);
  Equalized e{a, b, px ? *px : Value(Noth{}), py ? *py : Value(Noth{}), false};
  const Kind ka = e.x.kind(), kb = e.y.kind();
  if (ka == kb) return e;
  // The operand to convert and its new value: the narrower kind moves to the wider one.
  Value* from = nullptr;
  Sym* name = nullptr;
  const auto convert = [&](Value& operand, Sym& operand_name, Value converted) {
    operand = std::move(converted);
    from = &operand;
    name = &operand_name;
  };
  if (ka == Kind::Int && kb == Kind::Float) {
    convert(e.x, e.a, Float::FromInt(e.x.AsInt()));
  } else if (ka == Kind::Float && kb == Kind::Int) {
    convert(e.y, e.b, Float::FromInt(e.y.AsInt()));
  } else if (ka == Kind::Byte && kb == Kind::Int) {
    convert(e.x, e.a, Int(e.x.AsByte()));
  } else if (ka == Kind::Int && kb == Kind::Byte) {
    convert(e.y, e.b, Int(e.y.AsByte()));
  } else if (ka == Kind::Byte && kb == Kind::Float) {
    convert(e.x, e.a, Float::FromDouble(e.x.AsByte()));
  } else if (ka == Kind::Float && kb == Kind::Byte) {
    convert(e.y, e.b, Float::FromDouble(e.y.AsByte()));
  } else {
    return e;
  }
  in.Save(TempASym(), *from);
  *name = TempASym();
  e.converted = true;
  return e;
}

std::pair<Sym, Sym> EqualizeTypes(Interpreter& in, Sym a, Sym b) {
  Equalized e = Equalize(in, a, b);
  return {e.a, e.b};
}

namespace {

const Value& NothValue() {
  static const Value* noth = new Value(Noth{});
  return *noth;
}

// A member as reading it gives it: ids and spans, which members never hand out, read as noth and
// so equal nothing.
const Value& Member(const Value& member) {
  if (member.Is(Kind::Id) || member.Is(Kind::Span)) return NothValue();
  return member;
}

// A pair member read through its reference; one that resolves to nothing reads as noth.
const Value& Member(const Interpreter& in, const VkrPtr& ref) {
  const Slot* slot = in.RefSlot(ref);
  return slot ? Member(slot->value) : NothValue();
}

// Compares values of one kind that hold no members; `*nested` is set for lists, pairs and
// spans, which the caller walks.
bool FlatEqual(const Value& x, const Value& y, bool* nested) {
  *nested = false;
  switch (x.kind()) {
    case Kind::Int: return x.AsInt() == y.AsInt();
    case Kind::Float: return Float::Equal(x.AsFloat(), y.AsFloat());
    case Kind::Str: return x.AsStr() == y.AsStr();
    case Kind::Bool: return x.AsBool() == y.AsBool();
    case Kind::Byte: return x.AsByte() == y.AsByte();
    case Kind::Func: return x.AsFunc() == y.AsFunc();
    case Kind::List:
    case Kind::Pair:
    case Kind::Span: *nested = true; return true;
    case Kind::Noth:
    case Kind::Arr:
    case Kind::Id: return false;
  }
  return false;
}

// Walks the members of nested containers with an explicit stack, so neither deep nesting nor a
// container that holds itself can exhaust the call stack. A pair of containers is compared once:
// met again it is either still being compared (a cycle, taken as equal) or already found equal,
// since the first unequal member ends the whole comparison.
class Walker {
 public:
  explicit Walker(const Interpreter& in) : in_(in) {}

  bool Equal(const Value& x, const Value& y) {
    pending_.push_back({&x, &y});
    while (!pending_.empty()) {
      auto [a, b] = pending_.back();
      pending_.pop_back();
      if (a->kind() != b->kind()) return false;
      bool nested = false;
      if (!FlatEqual(*a, *b, &nested)) return false;
      if (nested && !Expand(*a, *b)) return false;
    }
    return true;
  }

 private:
  // Two containers met during one comparison; meeting them again means the values hold
  // themselves, and those members are being compared already.
  bool FirstMeeting(const ViewKeyPair& m) { return met_.insert(m).second; }

  bool Expand(const Value& x, const Value& y) {
    switch (x.kind()) {
      case Kind::List: return ExpandList(x.AsList(), y.AsList());
      case Kind::Pair: return ExpandPair(x.AsPair(), y.AsPair());
      case Kind::Span: return ExpandSpan(x.AsSpan(), y.AsSpan());
      default: return true;
    }
  }

  bool ExpandList(const List& x, const List& y) {
    if (x.size() != y.size()) return false;
    if (x.size() == 0 || !FirstMeeting({{x.buf.get(), 0, x.size()}, {y.buf.get(), 0, x.size()}}))
      return true;
    for (size_t i = 0; i < x.size(); ++i) {
      pending_.push_back({&Member(x[i]), &Member(y[i])});
    }
    return true;
  }

  bool ExpandPair(const Pair& x, const Pair& y) {
    static const PairMap kEmpty;
    const PairMap& mx = x.map ? *x.map : kEmpty;
    const PairMap& my = y.map ? *y.map : kEmpty;
    if (mx.size() != my.size()) return false;
    if (mx.size() == 0 || !FirstMeeting({{&mx, 0, 0}, {&my, 0, 0}})) return true;
    for (const auto& [key, ref] : mx.entries) {
      const VkrPtr* other = my.Find(key.View());
      if (!other) return false;
      pending_.push_back({&Member(in_, ref), &Member(in_, *other)});
    }
    return true;
  }

  bool ExpandSpan(const Span& x, const Span& y) {
    if (x.Dtype != y.Dtype || x.Length != y.Length) return false;
    if (x.Length == 0) return true;
    if (!x.run || !y.run) return false;
    // A span of spans may hold itself.
    if (!FirstMeeting({{x.run.get(), x.Start, x.Length}, {y.run.get(), y.Start, x.Length}}))
      return true;
    if (x.Start + x.Length > SpanRunLength(x) || y.Start + y.Length > SpanRunLength(y)) {
      return false;
    }
    if (x.Dtype == Kind::Byte) {
      return x.run->bytes.compare(x.Start, x.Length, y.run->bytes, y.Start, y.Length) == 0;
    }
    if (!RunAlwaysStored(x.Dtype)) {
      // Numbers, bools and functions: compared here, element by element, as they read.
      for (uint64_t i = 0; i < x.Length; ++i) {
        const Value a = SpanAt(x, i), b = SpanAt(y, i);
        bool nested = false;
        if (a.kind() != b.kind() || !FlatEqual(a, b, &nested)) return false;
      }
      return true;
    }
    // Runs of lists, pairs and spans are always stored: their elements are walked in place.
    for (uint64_t i = 0; i < x.Length; ++i) {
      pending_.push_back({&x.run->items[x.Start + i], &y.run->items[y.Start + i]});
    }
    return true;
  }

  const Interpreter& in_;
  std::vector<std::pair<const Value*, const Value*>> pending_;
  std::unordered_set<ViewKeyPair, ViewKeyPairHash> met_;
};

}  // namespace

bool ValuesEqual(const Interpreter& in, const Value& x, const Value& y) {
  if (x.kind() != y.kind()) return false;
  bool nested = false;
  bool equal = FlatEqual(x, y, &nested);
  if (!nested) return equal;
  return Walker(in).Equal(x, y);
}

bool VariablesEqual(const Interpreter& in, Sym a, Sym b) {
  if (a == b) return true;
  const uint64_t* slot_a = in.V->Find(a);
  const uint64_t* slot_b = in.V->Find(b);
  if (slot_a && slot_b && *slot_a == *slot_b) return true;
  const Value* x = in.Lookup(a);
  const Value* y = in.Lookup(b);
  if (!x || !y) return false;
  return ValuesEqual(in, *x, *y);
}

bool NamesEqual(Interpreter& in, Sym a, Sym b) {
  Equalized e = Equalize(in, a, b);
  // A converted operand is compared by value: "_temp_a" may have been one of the operands.
  if (e.converted) return ValuesEqual(in, e.x, e.y);
  return VariablesEqual(in, a, b);
}

}  // namespace vkr
