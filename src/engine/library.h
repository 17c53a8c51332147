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
// function, else "Undeclared function!".
Result CallFunction(Interpreter& in, const Action& action);

}  // namespace vkr
