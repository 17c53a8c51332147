// The registered library: the built-in table, the seeding of built-in names into a store, and the
// handlers of host programs and parallel work that the run loop calls through it.
#include "engine/library.h"

#include <memory>
#include <unordered_map>

#include "base/messages.h"

namespace vkr {
namespace {

struct BuiltinTable {
  std::vector<std::string> names;
  std::unordered_map<std::string, int> index;
  std::vector<BuiltinHandler> handlers;
  std::vector<bool> host;
};

BuiltinTable& Builtins() {
  static BuiltinTable table;
  return table;
}

// The handlers registered from above; null until the embedding registers them.
struct Statements {
  StatementHandler shell = nullptr;
  StatementHandler process = nullptr;
  StatementHandler pool = nullptr;
  StatementHandler pool2 = nullptr;
  void (*poll_processes)(Interpreter& in) = nullptr;
};

Statements& Registered() {
  static Statements statements;
  return statements;
}

// Runs a registered statement; one nobody registered is as unknown as an undeclared function.
Result RunRegistered(StatementHandler handler, Interpreter& in, const Action& a, Frame& f) {
  if (!handler) return in.Error(a, msg::kUndeclaredFunction, msg::kUndeclared);
  return handler(in, a, f);
}

}  // namespace

void RegisterBuiltins(const std::vector<BuiltinEntry>& entries) {
  BuiltinTable table;
  for (const BuiltinEntry& entry : entries) {
    table.index.emplace(std::string(entry.name), static_cast<int>(table.names.size()));
    table.names.emplace_back(entry.name);
    table.handlers.push_back(entry.handler);
    table.host.push_back(entry.touches_host);
  }
  Builtins() = std::move(table);
}

void RegisterShell(StatementHandler shell) { Registered().shell = shell; }

void RegisterParallelWork(StatementHandler process, StatementHandler pool, StatementHandler pool2,
                          void (*poll_processes)(Interpreter& in)) {
  Statements& s = Registered();
  s.process = process;
  s.pool = pool;
  s.pool2 = pool2;
  s.poll_processes = poll_processes;
}

const std::vector<std::string>& BuiltinNames() { return Builtins().names; }

int BuiltinIndex(std::string_view name) {
  const auto& index = Builtins().index;
  auto it = index.find(std::string(name));
  return it == index.end() ? -1 : it->second;
}

bool BuiltinTouchesHost(int index) {
  const BuiltinTable& table = Builtins();
  return index >= 0 && static_cast<size_t>(index) < table.host.size() && table.host[index];
}

BuiltinHandler BuiltinHandlerAt(int index) {
  const BuiltinTable& table = Builtins();
  if (index < 0 || static_cast<size_t>(index) >= table.handlers.size()) return nullptr;
  return table.handlers[index];
}

void SeedBuiltins(Interpreter& in) {
  const auto& names = BuiltinNames();
  for (size_t i = 0; i < names.size(); ++i) {
    Sym name = Intern(names[i]);
    if (in.HoldsOwn(name)) continue;
    auto fn = std::make_shared<Function>();
    fn->Name = names[i];
    fn->builtin = static_cast<int>(i);
    in.Save(name, Value(fn));
  }
}

Result OpShell(Interpreter& in, const Action& a, Frame& f) {
  return RunRegistered(Registered().shell, in, a, f);
}

Result StmtProcess(Interpreter& in, const Action& a, Frame& f) {
  return RunRegistered(Registered().process, in, a, f);
}

Result StmtPool(Interpreter& in, const Action& a, Frame& f) {
  return RunRegistered(Registered().pool, in, a, f);
}

Result StmtPool2(Interpreter& in, const Action& a, Frame& f) {
  return RunRegistered(Registered().pool2, in, a, f);
}

// Only a registered process statement fills Processes, so its poller is registered with it.
void Interpreter::checkChildProcesses() {
  if (auto poll = Registered().poll_processes) poll(*this);
}

}  // namespace vkr
