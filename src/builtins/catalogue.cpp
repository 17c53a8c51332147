// The sixty built-in names in their fixed order, and the table of their handlers.
#include "builtins/catalogue.h"

#include <array>
#include <unordered_map>

namespace vkr {
namespace {

const char* const kNames[kBuiltinCount] = {
    "print", "out", "where", "len", "stats", "except", "sleep", "read", "write", "remove",
    "isdir", "mkdir", "abs", "lower", "upper", "map", "jsonp", "check_type", "exit", "type",
    "convert", "list", "span", "array", "pair", "append", "system", "keys", "source", "run",
    "runf", "sort", "id", "ternary", "rand", "input", "glob", "env", "range", "fmt",
    "chdir", "split", "join", "cp", "mv", "rm", "pop", "itc", "cti", "has",
    "index", "replace", "re_match", "re_find", "rget", "rpost", "arrm", "value", "sub",
    "html_set_inner",
};

// The built-ins that reach outside the run. Reading facts such as the working directory (system,
// abs) changes nothing and stays allowed.
const char* const kHostNames[] = {
    "stats", "sleep", "read", "write", "remove", "isdir", "mkdir", "exit", "source",
    "input", "glob", "env", "chdir", "rget", "rpost",
};

struct Table {
  std::vector<std::string> names;
  std::unordered_map<std::string, int> index;
  std::array<BuiltinHandler, kBuiltinCount> handlers{};
  std::array<bool, kBuiltinCount> host{};
};

Table& BuildTable();

const Table& TheTable() {
  static const Table& table = BuildTable();
  return table;
}

Table& BuildTable() {
  auto* table = new Table();
  for (int i = 0; i < kBuiltinCount; ++i) {
    table->names.emplace_back(kNames[i]);
    table->index.emplace(kNames[i], i);
  }
  for (const char* name : kHostNames) table->host[table->index.at(name)] = true;
  return *table;
}

}  // namespace

void BuiltinRegistry::Add(std::string_view name, BuiltinHandler handler) {
  auto& table = const_cast<Table&>(TheTable());
  auto it = table.index.find(std::string(name));
  if (it != table.index.end()) table.handlers[it->second] = handler;
}

const std::vector<std::string>& BuiltinNames() { return TheTable().names; }

int BuiltinIndex(std::string_view name) {
  const auto& index = TheTable().index;
  auto it = index.find(std::string(name));
  return it == index.end() ? -1 : it->second;
}

bool BuiltinTouchesHost(int index) {
  return index >= 0 && index < kBuiltinCount && TheTable().host[index];
}

BuiltinHandler BuiltinHandlerAt(int index) {
  static const bool registered = [] {
    BuiltinRegistry r;
    RegisterConsoleBuiltins(r);
    RegisterCodeBuiltins(r);
    RegisterTextBuiltins(r);
    RegisterCollectionBuiltins(r);
    RegisterFileBuiltins(r);
    RegisterJsonBuiltins(r);
    return true;
  }();
  (void)registered;
  if (index < 0 || index >= kBuiltinCount) return nullptr;
  return TheTable().handlers[index];
}

}  // namespace vkr
