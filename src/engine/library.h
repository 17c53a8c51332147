// The library an embedding registers: the built-in functions' table, and the handlers of host
// programs and parallel work, which the engine runs but the layers above it provide.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {

using BuiltinHandler = Result (*)(Interpreter& in, const Action& action);
using StatementHandler = Result (*)(Interpreter& in, const Action& action, Frame& frame);

// One built-in function: its name, its handler (nullptr for a name kept without one), and
// whether it reaches outside the run (files, programs, the network, the environment, the clock,
// standard input or the process itself), which the sandbox refuses.
struct BuiltinEntry {
  std::string_view name;
  BuiltinHandler handler = nullptr;
  bool touches_host = false;
};

// Registers the built-in functions in table order: a function value's `builtin` is its index.
// Done once, before any interpreter is made (main, the server program and the tests do it).
void RegisterBuiltins(const std::vector<BuiltinEntry>& entries);
// Registers the handler of "$" and "$$".
void RegisterShell(StatementHandler shell);
// Registers the process, pool and pool2 statements and the polling of finished processes.
void RegisterParallelWork(StatementHandler process, StatementHandler pool, StatementHandler pool2,
                          void (*poll_processes)(Interpreter& in));

// The built-in names in table order ("print", "out", "where", ...).
const std::vector<std::string>& BuiltinNames();
// The table index of a built-in name, or -1.
int BuiltinIndex(std::string_view name);
// Whether the built-in of a table index reaches outside the run.
bool BuiltinTouchesHost(int index);
// The handler of a table index, or nullptr for the names registered without one.
BuiltinHandler BuiltinHandlerAt(int index);

// Binds every built-in name the store does not hold itself to the built-in's function value.
void SeedBuiltins(Interpreter& in);

// Function dispatch of a call action: the built-in named by the function's Name, else a user
// function, else "Undeclared function!". The user function's body runs nested.
Result CallFunction(Interpreter& in, const Action& action);

// A call of a user function entered for the run loop to run its body itself (no native frame
// per call): the callee's interpreter, laid out and with its parameters bound, and the body.
struct EnteredCall {
  Interpreter* callee = nullptr;
  const Node* body = nullptr;
};
// The first half of CallFunction: a call of a user function whose body can run is entered
// (`entered->callee` set) and must be ended by LeaveCall once its body's run ends; any other
// call (a built-in, a body unloaded or empty, a failure) is done here in full.
Result EnterCall(Interpreter& in, const Action& action, EnteredCall* entered);
// Ends a call EnterCall entered: the caller takes the result, or the failure when the body's
// run failed, and the callee's interpreter is given back.
Result LeaveCall(Interpreter& caller, const Action& action, Interpreter& callee, bool failed);
// Ends a call EnterCall entered whose body returns one value, `returned` (a cell of the callee),
// at once: the caller takes it as LeaveCall takes what a return stored in "_return_". Nothing
// reads a callee's store once its body returned, so neither "_return_" nor the return's own
// target need be written.
void ReturnFromCall(Interpreter& caller, const Action& action, Interpreter& callee,
                    const Value& returned);
// The caller's cell that takes a value returned by the call action as it is, with no copy into
// its store nor a new binding (which could be refused memory): the action's target, bound at its
// index and unshared, for a value that is not a list, a pair or Nothing. Else nullptr.
Slot* PlainResultCell(Interpreter& caller, const Action& action, const Value& returned);
// ReturnFromCall for a value that goes into the caller's cell PlainResultCell gave.
void ReturnInto(Slot& target, Interpreter& caller, Interpreter& callee, const Value& returned);

}  // namespace vkr
