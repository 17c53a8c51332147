// The sixty built-in names, their handlers, and the dispatch of a call by the function's Name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {

using BuiltinHandler = Result (*)(Interpreter& in, const Action& action);

constexpr int kBuiltinCount = 60;

// The built-in names in table order ("print", "out", "where", ...).
const std::vector<std::string>& BuiltinNames();
// The table index of a built-in name, or -1.
int BuiltinIndex(std::string_view name);
// Whether the built-in of a table index reaches outside the run: files, programs, the network,
// the environment, the clock, standard input or the process itself. The sandbox refuses these.
bool BuiltinTouchesHost(int index);
// The handler of a table index, or nullptr for the names registered without one.
BuiltinHandler BuiltinHandlerAt(int index);

// Each family file fills in its handlers by name.
class BuiltinRegistry {
 public:
  void Add(std::string_view name, BuiltinHandler handler);
};
void RegisterConsoleBuiltins(BuiltinRegistry& r);      // print, out, input, exit, sleep, system, env
void RegisterCodeBuiltins(BuiltinRegistry& r);         // source, run, runf, html_set_inner, fmt
void RegisterTextBuiltins(BuiltinRegistry& r);         // convert, type, check_type, itc, cti, ...
void RegisterCollectionBuiltins(BuiltinRegistry& r);   // list, span, range, append, len, ...
void RegisterFileBuiltins(BuiltinRegistry& r);         // read, write, remove, ..., rget, rpost
void RegisterJsonBuiltins(BuiltinRegistry& r);         // jsonp

// Function dispatch of a call action: the built-in named by the function's Name, else a user
// function, else "Undeclared function!".
Result CallFunction(Interpreter& in, const Action& action);

}  // namespace vkr
