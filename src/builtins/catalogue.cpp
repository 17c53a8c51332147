// The sixty built-in names in their fixed order, and the registration of the library.
#include "builtins/catalogue.h"

#include <algorithm>
#include <iterator>

#include "concurrency/pool.h"
#include "concurrency/process.h"

namespace vkr {
namespace {

// The position of each name here is its built-in's position in the entries handed to the engine,
// and a name no family Adds keeps a null handler.
const char* const kNames[kBuiltinCount] = {
    "print", "out",    "where",   "len",     "stats",    "except",
    "sleep", "read",   "write",   "remove",  "isdir",    "mkdir",
    "abs",   "lower",  "upper",   "map",     "jsonp",    "check_type",
    "exit",  "type",   "convert", "list",    "span",     "array",
    "pair",  "append", "system",  "keys",    "source",   "run",
    "runf",  "sort",   "id",      "ternary", "rand",     "input",
    "glob",  "env",    "range",   "fmt",     "chdir",    "split",
    "join",  "cp",     "mv",      "rm",      "pop",      "itc",
    "cti",   "has",    "index",   "replace", "re_match", "re_find",
    "rget",  "rpost",  "arrm",    "value",   "sub",      "html_set_inner",
};

// The built-ins that reach outside the run. Reading facts such as the working directory (system,
// abs) changes nothing and stays allowed.
const char* const kHostNames[] = {
    "stats",  "sleep", "read", "write", "remove", "isdir", "mkdir", "exit",
    "source", "input", "glob", "env",   "chdir",  "rget",  "rpost",
};

bool TouchesHost(std::string_view name) {
  // A linear scan of the fifteen host names, made once for each of the sixty names when a registry
  // is built.
  return std::find(std::begin(kHostNames), std::end(kHostNames), name) != std::end(kHostNames);
}

}  // namespace

BuiltinRegistry::BuiltinRegistry() {
  // Every entry starts with no handler and with its host flag taken from kHostNames.
  for (const char* name : kNames) entries_.push_back({name, nullptr, TouchesHost(name)});
}

void BuiltinRegistry::Add(std::string_view name, BuiltinHandler handler) {
  for (BuiltinEntry& entry : entries_) {
    // The loop does not stop at a match, and a name not in kNames leaves every entry as it was.
    if (entry.name == name) entry.handler = handler;
  }
}

void RegisterLibrary() {
  // A static local is initialized once even when threads call at the same time, so later calls
  // only read it.
  static const bool registered = [] {
    BuiltinRegistry r;
    RegisterConsoleBuiltins(r);
    RegisterCodeBuiltins(r);
    RegisterTextBuiltins(r);
    RegisterCollectionBuiltins(r);
    RegisterFileBuiltins(r);
    RegisterJsonBuiltins(r);
    // The entries go to the engine only after all six families have filled in their handlers.
    RegisterBuiltins(r.entries());
    RegisterShell(ShellCommand);
    RegisterParallelWork(ProcessStatement, PoolStatement, Pool2Statement, PollChildProcesses);
    return true;
  }();
  (void)registered;
}

}  // namespace vkr
