// The block statements (if, while, for, repeat, switch, case), func and return, the collector
// step, and the error-catching statements error and except.
#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "base/utf8_scan.h"
#include "engine/collector.h"
#include "engine/containers.h"
#include "engine/equality.h"
#include "engine/errors.h"
#include "engine/for_passes.h"
#include "engine/handlers.h"
#include "engine/interrupt.h"
#include "engine/library.h"
#include "engine/settings.h"
#include "value/span.h"

namespace vkr {
namespace {

// The condition of an if or a while: its operand, which must hold a bool.
Result ReadCondition(Interpreter& in, const Action& a, bool* holds) {
  const Value* condition = a.operand_syms.empty() ? nullptr : in.Operand(a, 0);
  if (!condition || !condition->Is(Kind::Bool)) VKR_TRY(in.CheckDtype(a, 0, {Kind::Bool}));
  *holds = condition && condition->Is(Kind::Bool) && condition->AsBool();
  return Result::Ok;
}

Sym CaseSym(const std::string& node) { return Intern("_case" + node); }

}  // namespace

Result DecideBranch(Interpreter& in, const Action& a, const Frame& f, Branch* to) {
  bool holds = false;
  VKR_TRY(ReadCondition(in, a, &holds));
  *to = BranchOf(a, f.node, f.pc, holds);
  return Result::Ok;
}

// Both run the block they choose nested: the run loop enters blocks itself (DecideBranch), and
// leaves if and while to these only where it has no room for one more block.
Result StmtIf(Interpreter& in, const Action& a, Frame& f) {
  Branch to;
  VKR_TRY(DecideBranch(in, a, f, &to));
  if (to.block) VKR_TRY(in.RunBlock(*to.block));
  f.pc = to.resume;
  return Result::Ok;
}

Result StmtWhile(Interpreter& in, const Action& a, Frame& f) { return StmtIf(in, a, f); }

namespace {

// Element r of a list, as the member is (ids and spans included).
Value ListMember(const List& list, uint64_t r) { return r < list.size() ? list[r] : Value(Noth{}); }

// Element r of a span, computed or stored; Nothing past the span or its run.
Value SpanElement(const Span& span, uint64_t r) {
  if (r >= span.Length || span.Start + r >= SpanRunLength(span)) return Value(Noth{});
  return SpanAt(span, r);
}

Value NextElement(Interpreter& in, ForWalk& w, uint64_t r, bool in_unit) {
  const Interpreter::Binding copy{w.copy, in_unit ? w.copy_at : SlotLayout::kNone};
  switch (w.kind) {
    case Kind::Str: {
      Utf8Char c = DecodeUtf8(w.text, w.cursor);
      std::string one = w.text.substr(w.cursor, c.length);
      w.cursor += c.length;
      return Value::FromText(std::move(one));
    }
    case Kind::List: {
      const Value* walked = in.Lookup(copy);
      return walked && walked->Is(Kind::List) ? ListMember(walked->AsList(), r) : Value(Noth{});
    }
    default: {
      const Value* walked = in.Lookup(copy);
      return walked && walked->Is(Kind::Span) ? SpanElement(walked->AsSpan(), r) : Value(Noth{});
    }
  }
}

}  // namespace

void StartFor(Interpreter& in, const Action& a, ForPasses* f) {
  for (size_t i = 0; i + 1 < a.operand_syms.size(); i += 2) {
    const Value* iterable = in.Lookup(a.operand_syms[i]);
    if (!iterable) continue;
    uint64_t length = 0;
    ForWalk w;
    w.copy = ForCopySym(a, i);
    if (const SlotLayout* unit = a.unit.get()) w.copy_at = unit->Find(w.copy);
    w.var = a.operand_syms[i + 1];
    w.var_at = a.operand_slots.empty() ? SlotLayout::kNone : a.operand_slots[i + 1];
    w.kind = iterable->kind();
    switch (w.kind) {
      case Kind::Span: length = iterable->AsSpan().Length; break;
      case Kind::Str:
        w.text = iterable->AsStr();
        length = CountCodePoints(w.text);
        break;
      case Kind::List: length = iterable->AsList().size(); break;
      default: continue;
    }
    Value copy = *iterable;
    in.Save(Interpreter::Binding{w.copy, in.InUnit(a) ? w.copy_at : SlotLayout::kNone},
            std::move(copy));
    f->passes = f->walks.empty() ? length : std::min(f->passes, length);
    f->walks.push_back(std::move(w));
  }
}

bool BeginNextPassInPlace(Interpreter& in, const Action& a, ForPasses* f) {
  if (f->begun >= f->passes || f->walks.size() != 1 || !in.InUnit(a)) return false;
  const ForWalk& w = f->walks.front();
  if (w.copy_at == SlotLayout::kNone || w.var_at == SlotLayout::kNone) return false;
  const uint64_t* copy = in.V->FindAt(w.copy_at);
  const uint64_t* var = in.V->FindAt(w.var_at);
  if (!copy || !var || in.V->At(*var).shared) return false;
  const Value& walked = in.V->At(*copy).value;
  Value element;
  if (w.kind == Kind::List && walked.Is(Kind::List)) {
    element = ListMember(walked.AsList(), f->begun);
  } else if (w.kind == Kind::Span && walked.Is(Kind::Span)) {
    element = SpanElement(walked.AsSpan(), f->begun);
  }
  // Noth (past the end, or another kind walked) is stored by the full path.
  if (element.Is(Kind::Noth)) return false;
  in.V->At(*var).value = std::move(element);
  ++f->begun;
  return true;
}

bool BeginNextPass(Interpreter& in, const Action& a, ForPasses* f) {
  if (BeginNextPassInPlace(in, a, f)) return true;
  if (f->begun >= f->passes) return false;
  // The variable is bound at its index while the store is laid out for the for's unit (the
  // body may lay a store without a layout out, so this is asked at every pass).
  const bool in_unit = in.InUnit(a);
  for (ForWalk& w : f->walks) {
    in.Save(Interpreter::Binding{w.var, in_unit ? w.var_at : SlotLayout::kNone},
            NextElement(in, w, f->begun, in_unit));
  }
  ++f->begun;
  return true;
}

void EndFor(Interpreter& in, const ForPasses& f) {
  for (const ForWalk& w : f.walks) in.RemoveName(w.copy);
}

// The run loop runs a for's body itself (see for_passes.h); this runs it nested, where the loop
// has no room for one more block. A halted body ends the for.
Result StmtFor(Interpreter& in, const Action& a, Frame&) {
  ForPasses f;
  StartFor(in, a, &f);
  while (!in.halt && BeginNextPass(in, a, &f)) VKR_TRY(in.RunBlock(a));
  EndFor(in, f);
  return Result::Ok;
}

Result StmtRepeat(Interpreter& in, const Action& a, Frame&) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Int}));
  int64_t n = in.NamedInt(a.operand_syms[0]).Low64();
  for (int64_t r = 0; r < n && !in.halt; ++r) {
    VKR_TRY(in.RunBlock(a));
  }
  return Result::Ok;
}

Result StmtSwitch(Interpreter& in, const Action& a, Frame&) {
  Sym value = CaseSym(a.Target);
  in.Save(value, a.operand_syms.empty() ? Value(true) : in.GetAny(a.operand_syms[0]));
  VKR_TRY(in.RunBlock(a));
  in.RemoveName(value);
  return Result::Ok;
}

namespace {

// Whether a case value matches the switch value, once both are brought to one kind: ints and
// floats by value, strs by their bytes, bools and bytes by value; other kinds never match.
bool CaseMatches(Interpreter& in, Sym case_value, Sym switch_value) {
  Equalized e = Equalize(in, case_value, switch_value);
  if (e.x.kind() != e.y.kind()) return false;
  switch (e.x.kind()) {
    case Kind::Int: return e.x.AsInt() == e.y.AsInt();
    case Kind::Float: return Float::Equal(e.x.AsFloat(), e.y.AsFloat());
    case Kind::Str: return e.x.AsStr() == e.y.AsStr();
    case Kind::Bool: return e.x.AsBool() == e.y.AsBool();
    case Kind::Byte: return e.x.AsByte() == e.y.AsByte();
    default: return false;
  }
}

}  // namespace

Result StmtCase(Interpreter& in, const Action& a, Frame& f) {
  const Sym value = CaseSym(f.name);
  if (!in.Declared(value)) return in.Error(a, msg::kCaseOutsideSwitch, msg::kSyntax);
  if (!a.operand_syms.empty() && !CaseMatches(in, a.operand_syms[0], value)) return Result::Ok;
  // The first matching case (or the default) ends the switch block.
  f.end_run = true;
  return in.RunBlock(a);
}

Result StmtFunc(Interpreter& in, const Action& a, Frame&) {
  VKR_TRY(in.CheckArgN(a, 1, -1));
  auto fn = std::make_shared<Function>();
  fn->Name = a.Variables[0];
  fn->Target = a.Target;
  fn->Node = a.Target;
  fn->Vars.assign(a.Variables.begin() + 1, a.Variables.end());
  fn->params.assign(a.operand_syms.begin() + 1, a.operand_syms.end());
  fn->body = a.block;
  fn->builtin = BuiltinIndex(fn->Name);  // a handled built-in name runs the built-in
  in.Save(a.operand_syms[0], Value(std::move(fn)));
  return Result::Ok;
}

Result StmtReturn(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() == 1) {
    const Value* value = in.Operand(a, 0);
    if (value) {
      in.SaveCopy(in.ReturnBinding(), *value);
    } else {
      in.Save(in.ReturnBinding(), Value(Noth{}));
    }
  } else if (a.operand_syms.size() > 1) {
    std::vector<Value> values;
    values.reserve(a.operand_syms.size());
    for (size_t i = 0; i < a.operand_syms.size(); ++i) values.push_back(in.OperandValue(a, i));
    in.Save(in.ReturnBinding(), Value(MakeList(in, values)));
  }
  in.halt = true;
  return Result::Ok;
}

// Every line ends here, loop bodies included, so a spent line budget or an interrupt stops any
// run at its next line end: the halt ends this node's run and each enclosing loop's.
Result StmtGC(Interpreter& in, const Action& a, Frame& f) {
  if (InterruptRequested()) return StopForInterrupt(in, f);
  GCE(in);
  // The stop is reported at the line's last action, which carries the line's source.
  if (!SpendLine()) return StopForLineBudget(in, f.pc > 0 ? f.node[f.pc - 1] : a);
  return Result::Ok;
}

Result StopForLineBudget(Interpreter& in, const Action& a) {
  in.halt = true;
  if (TakeBudgetReport()) {
    // Printed even inside an `error` block: the stop is not an error the script may handle.
    bool quiet = in.IgnoreErr;
    in.IgnoreErr = false;
    (void)in.Error(a, Format(msg::kLineBudgetSpent, static_cast<unsigned long long>(LineBudget())),
                   msg::kSys);
    in.IgnoreErr = quiet;
  }
  return Result::Ok;
}

namespace {

Pair ErrorDetails(Interpreter& in) {
  LastError last = ReadLastError();
  const SourceLine* source = in.ErrSource.get();
  Pair details = Pair::New();
  auto add = [&](const char* key, Value value) {
    PairAppend(details, in, std::move(value), Value::FromText(key));
  };
  // Without any error seen by this interpreter, the line is 0 and the source empty.
  add("line", Value(Int(source ? source->N + 1 : 0)));
  add("source", Value::FromText(source ? source->Source : std::string()));
  add("action", Value::FromText(last.action));
  add("type", Value::FromText(last.type));
  add("message", Value::FromText(last.message));
  return details;
}

}  // namespace

Result StmtError(Interpreter& in, const Action& a, Frame&) {
  VKR_TRY(in.CheckArgN(a, 0, 2));
  in.IgnoreErr = true;
  bool failed = Failed(in.RunBlock(a));
  if (!a.operand_syms.empty()) in.Save(a.operand_syms[0], Value(failed));
  if (a.operand_syms.size() == 2) {
    Pair details = ErrorDetails(in);
    ClearLastErrorMessage();
    in.Save(a.operand_syms[1], Value(std::move(details)));
  }
  in.IgnoreErr = false;  // quiet mode ends here, also inside an outer error block
  return Result::Ok;
}

Result StmtExcept(Interpreter& in, const Action& a, Frame&) {
  VKR_TRY(in.CheckArgN(a, 2, 2));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  VKR_TRY(in.CheckDtype(a, 1, {Kind::Str}));
  return in.Error(a, in.NamedStr(a.operand_syms[0]), in.NamedStr(a.operand_syms[1]));
}

}  // namespace vkr
