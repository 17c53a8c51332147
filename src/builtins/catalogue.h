// The sixty built-in names, the families that fill in their handlers, and the registration of
// the whole library with the engine.
#pragma once
#include <string_view>
#include <vector>

#include "engine/library.h"

namespace vkr {

constexpr int kBuiltinCount = 60;

// Registers the library with the engine: the sixty built-ins in their fixed order, host
// programs, and the process and pool statements. Main, the server program, the fuzz targets and
// the tests call it before any interpreter is made, the way an embedding registers its
// libraries; calling it again changes nothing.
void RegisterLibrary();

// Each family file fills in its handlers by name.
class BuiltinRegistry {
 public:
  BuiltinRegistry();
  void Add(std::string_view name, BuiltinHandler handler);
  const std::vector<BuiltinEntry>& entries() const { return entries_; }

 private:
  std::vector<BuiltinEntry> entries_;
};
void RegisterConsoleBuiltins(BuiltinRegistry& r);     // print, out, input, exit, sleep, system, env
void RegisterCodeBuiltins(BuiltinRegistry& r);        // source, run, runf, html_set_inner, fmt
void RegisterTextBuiltins(BuiltinRegistry& r);        // convert, type, check_type, itc, cti, ...
void RegisterCollectionBuiltins(BuiltinRegistry& r);  // list, span, range, append, len, ...
void RegisterFileBuiltins(BuiltinRegistry& r);        // read, write, remove, ..., rget, rpost
void RegisterJsonBuiltins(BuiltinRegistry& r);        // jsonp

// "$" and "$$": runs a host program (shell.cpp).
Result ShellCommand(Interpreter& in, const Action& a, Frame& f);

}  // namespace vkr
