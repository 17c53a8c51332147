// Function dispatch: a call action runs the built-in its function value names, or the user
// function's body.
#include "base/messages.h"
#include "engine/handlers.h"
#include "engine/library.h"
#include "engine/settings.h"
#include "engine/stack_guard.h"

namespace vkr {

Result CallFunction(Interpreter& in, const Action& action) {
  const Value* found = in.Lookup(action.type_sym);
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
  Result result = Result::Ok;
  if (BuiltinHandler handler = index < 0 ? nullptr : BuiltinHandlerAt(index)) {
    // The handler never reads the function value, so the value need not be held.
    if (Sandbox() && BuiltinTouchesHost(index)) {
      return in.Error(action, msg::kSandboxed, msg::kPermission);
    }
    result = handler(in, action);
  } else if (!named->IsBuiltin()) {
    // Held for the whole call: the call may rebind the variable the function came from.
    const FuncPtr fn = named;
    result = CallUserFunction(in, action, *fn);
  } else {
    return in.Error(action, msg::kUndeclaredFunction, msg::kUndeclared);
  }
  // A call that spent the last of the budget was cut short and gave no result: the caller stops
  // too, before an action of its line reads that missing result.
  if (LineBudgetSpent()) in.halt = true;
  return result;
}

}  // namespace vkr
