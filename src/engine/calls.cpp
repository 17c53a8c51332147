// Calls: a call action runs the built-in its function value names, or the user function's body in
// a child interpreter (argument binding, results, the recursion limit).
#include <string>
#include <vector>

#include "base/messages.h"
#include "engine/containers.h"
#include "engine/copy.h"
#include "engine/handlers.h"
#include "engine/library.h"
#include "engine/settings.h"
#include "engine/stack_guard.h"

namespace vkr {
namespace {

// Binds a parameter to argument m as it arrives in the callee: lists and pairs deep-copied into
// the callee's store, ids as the same reference (so the callee can write into the caller's
// variable), anything else by value (numbers and functions shared).
void BindArgument(Interpreter& callee, const Interpreter& caller, const Action& a, size_t m,
                  Interpreter::Binding param) {
  const Value* v = caller.Operand(a, m);
  if (!v) {
    callee.Save(param, Value(Noth{}));
    return;
  }
  switch (v->kind()) {
    case Kind::List: callee.Save(param, Value(CopyList(callee, v->AsList(), caller))); break;
    case Kind::Pair: callee.Save(param, Value(CopyPair(callee, v->AsPair(), caller))); break;
    default: callee.SaveCopy(param, *v); break;
  }
}

// Where parameter m is bound in the callee's store: the body's layout puts the parameters
// first, in order, so the m-th name is the m-th parameter unless a name was repeated.
Interpreter::Binding ParameterBinding(const Interpreter& callee, size_t m, Sym param) {
  const SlotLayout* unit = callee.V->layout();
  const bool laid_out = unit && m < unit->size() && unit->NameAt(static_cast<uint32_t>(m)) == param;
  return {param, laid_out ? static_cast<uint32_t>(m) : SlotLayout::kNone};
}

// Binds the parameters from the m-th on: a last parameter with more arguments than parameters
// takes a new list of the remaining argument values; parameters without an argument hold Nothing.
void BindParameters(Interpreter& callee, const Interpreter& caller, const Action& a,
                    const Function& fn, size_t first) {
  const size_t params = fn.Vars.size();
  const size_t args = a.operand_syms.size();
  for (size_t m = first; m < params; ++m) {
    Sym param = m < fn.params.size() ? fn.params[m] : Intern(fn.Vars[m]);
    const Interpreter::Binding at = ParameterBinding(callee, m, param);
    if (m + 1 == params && args > params) {
      std::vector<Value> rest;
      rest.reserve(args - m);
      for (size_t k = m; k < args; ++k) rest.push_back(caller.OperandValue(a, k));
      callee.Save(at, Value(MakeList(callee, rest)));
    } else if (m < args) {
      BindArgument(callee, caller, a, m, at);
    } else {
      callee.Save(at, Value(Noth{}));
    }
  }
}

// The commonest binding, argument by argument: one argument per parameter, each parameter laid
// out at its own position (so its made cell is ready in the fresh store), each argument a value
// that is copied as it is (not a list or pair, which are copied deep, nor Nothing). Gives how
// many parameters it bound; the general binding does the rest.
size_t BindArgumentsInPlace(Interpreter& callee, const Interpreter& caller, const Action& a,
                            const Function& fn) {
  const size_t params = fn.params.size();
  const SlotLayout* unit = callee.V->layout();
  if (a.operand_syms.size() != params || fn.Vars.size() != params || !unit ||
      unit->size() < params) {
    return 0;
  }
  for (size_t m = 0; m < params; ++m) {
    const Value* v = caller.Operand(a, m);
    if (!v || v->Is(Kind::List) || v->Is(Kind::Pair) || v->Is(Kind::Noth)) return m;
    const auto at = static_cast<uint32_t>(m);
    if (unit->NameAt(at) != fn.params[m]) return m;
    Slot* cell = callee.V->BindFresh(at);
    if (!cell) return m;
    cell->value = *v;
  }
  return params;
}

// The value the callee left in "_return_", or nullptr when it never returned one.
const Value* ReturnedValue(const Interpreter& callee) {
  const uint64_t* bound = callee.FindBound(callee.ReturnBinding());
  return bound ? &callee.V->At(*bound).value : nullptr;
}

}  // namespace

Slot* PlainResultCell(Interpreter& caller, const Action& a, const Value& returned) {
  if (returned.Is(Kind::List) || returned.Is(Kind::Pair) || returned.Is(Kind::Noth) ||
      !caller.InUnit(a)) {
    return nullptr;
  }
  const uint64_t* bound = caller.V->FindAt(a.target_slot);
  if (!bound) return nullptr;
  Slot& target = caller.V->At(*bound);
  return target.shared ? nullptr : &target;
}

namespace {

// The value a call returned (nullptr: none) crosses into the caller's target: lists and pairs
// are rebuilt in the caller's store, anything else is copied straight from the callee's cell.
void SaveResult(Interpreter& caller, const Action& a, const Interpreter& callee,
                const Value* returned) {
  // The commonest case in place: a value copied as it is, into the caller's unshared cell.
  if (returned) {
    if (Slot* target = PlainResultCell(caller, a, *returned)) {
      target->value = *returned;
      return;
    }
  }
  if (!returned) {
    caller.SaveTarget(a, Value(Noth{}));
    return;
  }
  switch (returned->kind()) {
    case Kind::List: {
      Value list = *returned;
      caller.SaveTarget(a, Value(CopyList(caller, list.AsList(), callee)));
      break;
    }
    case Kind::Pair: {
      Value pair = *returned;
      caller.SaveTarget(a, Value(CopyPair(caller, pair.AsPair(), callee)));
      break;
    }
    default: caller.SaveCopy(caller.TargetOf(a), *returned); break;
  }
}

// The body a call runs, and what holds it for the length of the call: the caller's hold when
// the caller runs the same body (a recursive call), which outlives the call and spares it
// taking a hold of its own; else a hold of its own, empty when the body's code was unloaded.
struct BodyHold {
  const NodePtr* shared = nullptr;
  NodePtr own;
  const Node* body() const { return shared ? shared->get() : own.get(); }
};

BodyHold HoldBody(const Interpreter& caller, const Function& fn) {
  const NodePtr* running = caller.running_body;
  if (running && !running->owner_before(fn.body) && !fn.body.owner_before(*running)) {
    return {running, nullptr};
  }
  return {nullptr, fn.body.lock()};
}

// The callee's interpreter for a call: taken laid out for the body (the body's names are bound
// at the fixed places its actions were compiled for), holding the body, with the parameters
// bound. Every interpreter taken is ended by LeaveCall, or given back here when binding the
// parameters throws (memory refused). Out of line, as are the ends of a call: the run loop that
// enters calls stays small.
[[gnu::noinline]] Interpreter& TakeCallee(Interpreter& in, const Action& a, const Function& fn,
                                          BodyHold&& hold) {
  Interpreter& callee = Interpreter::NewCall(in);
  callee.depth = in.depth + 1;
  const Node* body = hold.body();
  if (hold.shared) {
    callee.running_body = hold.shared;
  } else if (hold.own) {
    callee.own_body = std::move(hold.own);
    callee.running_body = &callee.own_body;
  }
  try {
    // A frame kept from a call of the same function is laid out for it already.
    if (body && !body->empty() && callee.V->layout() != body->front().unit.get()) {
      callee.LayOutForCall(body->front().unit);
    }
    BindParameters(callee, in, a, fn, BindArgumentsInPlace(callee, in, a, fn));
  } catch (...) {
    Interpreter::EndCall(callee);
    throw;
  }
  return callee;
}

// Runs the callee's body nested in this native frame, and ends the call however the run ends.
Result RunNested(Interpreter& in, const Action& a, Interpreter& callee, const Node* body,
                 const std::string& name) {
  bool failed = false;
  try {
    failed = Failed(body ? callee.RunNode(*body, name) : callee.Run(name));
  } catch (...) {
    Interpreter::EndCall(callee);
    throw;
  }
  return LeaveCall(in, a, callee, failed);
}

// A call that holds the function value for its whole run, as its name is read while the body
// runs: a body whose code was unloaded is run by that name (which then finds nothing), and a
// body without a unit's layout to hold the name (an empty one) runs under it.
[[gnu::noinline]] Result CallHoldingValue(Interpreter& in, const Action& a, const FuncPtr& named,
                                          BodyHold hold) {
  const FuncPtr fn = named;
  const NodePtr body = hold.own;
  Interpreter& callee = TakeCallee(in, a, *fn, std::move(hold));
  return RunNested(in, a, callee, body.get(), fn->Node);
}

// A call of a user function value, entered when its body can run: the caller's loop runs it.
// The call may rebind the variable the value came from, which may free it: what the run needs
// is held through the body, whose actions hold their unit's layout, which holds the body's name.
// The value itself is read only before the body runs.
Result EnterUserFunction(Interpreter& in, const Action& a, const FuncPtr& named,
                         EnteredCall* entered) {
  // EnterCall has checked the native stack; the nesting bound is left.
  if (in.depth >= kMaxNesting) return in.Error(a, msg::kRecursionDepth, msg::kRecursion);
  BodyHold hold = HoldBody(in, *named);
  const Node* body = hold.body();
  if (!body || body->empty() || !body->front().unit) {
    return CallHoldingValue(in, a, named, std::move(hold));
  }
  entered->callee = &TakeCallee(in, a, *named, std::move(hold));
  entered->body = body;
  return Result::Ok;
}

// A call that gives its result here: a built-in's, or a user function's run nested. A call that
// spent the last of the line budget was cut short and gave no result: the caller stops too,
// before an action of its line reads that missing result.
Result EndedHere(Interpreter& in, Result result) {
  if (LineBudgetSpent()) in.halt = true;
  return result;
}

}  // namespace

Result EnterCall(Interpreter& in, const Action& action, EnteredCall* entered) {
  entered->callee = nullptr;
  const Value* found = in.LookupCalled(action);
  // A name that holds no function is as uncallable as a name never declared.
  if (!found || !found->Is(Kind::Func)) {
    return in.Error(action, msg::kUndeclaredFunction, msg::kUndeclared);
  }
  // A call counts against the line budget like a line end: recursion may never reach one.
  if (!SpendLine()) return StopForLineBudget(in, action);
  const FuncPtr& named = found->AsFunc();
  if (!named) return in.Error(action, msg::kUndeclaredFunction, msg::kUndeclared);
  // Code loading and function values can nest calls without a user function in between.
  if (StackNearlyExhausted()) return in.Error(action, msg::kRecursionDepth, msg::kRecursion);
  // The built-in is chosen by the function's Name, whatever variable it is called through.
  int index = named->builtin;
  if (index < 0 && named->IsBuiltin()) index = BuiltinIndex(named->Name);
  if (BuiltinHandler handler = index < 0 ? nullptr : BuiltinHandlerAt(index)) {
    // The handler never reads the function value, so the value need not be held.
    if (Sandbox() && BuiltinTouchesHost(index)) {
      return in.Error(action, msg::kSandboxed, msg::kPermission);
    }
    return EndedHere(in, handler(in, action));
  }
  if (named->IsBuiltin()) return in.Error(action, msg::kUndeclaredFunction, msg::kUndeclared);
  const Result result = EnterUserFunction(in, action, named, entered);
  return entered->callee ? result : EndedHere(in, result);
}

namespace {

// The end of an entered call: the callee is given back however this ends, once its result is
// taken (or its failure); the caller takes its error source, and stops when the call spent the
// last of the line budget (as EndedHere).
class Ending {
 public:
  Ending(Interpreter& caller, Interpreter& callee) : callee_(callee) {
    if (caller.ErrSource != callee.ErrSource) caller.ErrSource = callee.ErrSource;
    if (LineBudgetSpent()) caller.halt = true;
  }
  ~Ending() { Interpreter::EndCall(callee_); }
  Ending(const Ending&) = delete;
  Ending& operator=(const Ending&) = delete;

 private:
  Interpreter& callee_;
};

}  // namespace

Result LeaveCall(Interpreter& caller, const Action& a, Interpreter& callee, bool failed) {
  const Ending ending(caller, callee);
  if (failed) return Result::Failed;
  SaveResult(caller, a, callee, ReturnedValue(callee));
  return Result::Ok;
}

void ReturnFromCall(Interpreter& caller, const Action& a, Interpreter& callee,
                    const Value& returned) {
  const Ending ending(caller, callee);
  SaveResult(caller, a, callee, &returned);
}

void ReturnInto(Slot& target, Interpreter& caller, Interpreter& callee, const Value& returned) {
  const Ending ending(caller, callee);
  target.value = returned;
}

Result CallFunction(Interpreter& in, const Action& action) {
  EnteredCall entered;
  VKR_TRY(EnterCall(in, action, &entered));
  if (!entered.callee) return Result::Ok;
  return RunNested(in, action, *entered.callee, entered.body,
                   entered.body->front().unit->first_node);
}

}  // namespace vkr
