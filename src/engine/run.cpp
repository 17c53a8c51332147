// The run loop: per action, poll processes, check declarations, reset the target, dispatch.
#include <atomic>
#include <new>

#include "builtins/catalogue.h"
#include "concurrency/family_lock.h"
#include "engine/handlers.h"
#include "engine/interpreter.h"
#include "base/format.h"
#include "base/messages.h"

namespace vkr {
namespace {

Result Execute(Interpreter& in, const Action& a, Frame& f) {
  switch (a.op) {
    case Op::Const: return OpConst(in, a, f);
    case Op::Assign: return OpAssign(in, a, f);
    case Op::RefAssign: return OpRefAssign(in, a, f);
    case Op::Index:
    case Op::Alias: return OpIndex(in, a, f);
    case Op::Sub: return OpSub(in, a, f);
    case Op::Deep: return OpDeep(in, a, f);
    case Op::Pair: return OpPair(in, a, f);
    case Op::Not: return OpNot(in, a, f);
    case Op::Pow:
    case Op::Mul:
    case Op::Div:
    case Op::IntDiv:
    case Op::Mod:
    case Op::Add:
    case Op::Minus: return OpArithmetic(in, a, f);
    case Op::Equal:
    case Op::NotEqual: return OpEquality(in, a, f);
    case Op::Less:
    case Op::Greater:
    case Op::LessEq:
    case Op::GreaterEq: return OpCompare(in, a, f);
    case Op::Or:
    case Op::And: return OpLogic(in, a, f);
    case Op::Inc:
    case Op::Dec: return OpIncDec(in, a, f);
    case Op::Shell:
    case Op::ShellCapture: return OpShell(in, a, f);
    case Op::If: return StmtIf(in, a, f);
    case Op::While: return StmtWhile(in, a, f);
    case Op::WhileStart: return Result::Ok;
    case Op::For: return StmtFor(in, a, f);
    case Op::Repeat: return StmtRepeat(in, a, f);
    case Op::Switch: return StmtSwitch(in, a, f);
    case Op::Case: return StmtCase(in, a, f);
    case Op::Func: return StmtFunc(in, a, f);
    case Op::Return: return StmtReturn(in, a, f);
    case Op::GC: return StmtGC(in, a, f);
    case Op::Error: return StmtError(in, a, f);
    case Op::Except: return StmtExcept(in, a, f);
    case Op::Process: return StmtProcess(in, a, f);
    case Op::Pool: return StmtPool(in, a, f);
    case Op::Pool2: return StmtPool2(in, a, f);
    case Op::SyntaxError: return in.Error(a, a.message, msg::kSyntax);
    case Op::Call: return CallFunction(in, a);
  }
  return CallFunction(in, a);
}

// Memory held back for the report of a refused allocation: when what the failed action had
// allocated is not enough (memory filled by many small pieces that are all still in use), this
// is given up first. When even then the report cannot be made, the run fails without one.
constexpr size_t kReportReserve = size_t{1} << 20;
std::atomic<char*> report_reserve{new char[kReportReserve]};

Result ReportOutOfMemory(Interpreter& in, const Action& a) {
  delete[] report_reserve.exchange(nullptr);
  Result reported = Result::Failed;
  try {
    reported = in.Error(a, msg::kOutOfMemory, msg::kMemory);
  } catch (const std::bad_alloc&) {
  }
  char* fresh = new (std::nothrow) char[kReportReserve];
  char* none = nullptr;
  if (fresh && !report_reserve.compare_exchange_strong(none, fresh)) delete[] fresh;
  return reported;
}

// Runs the action; an allocation the machine refuses (a text doubled until it fills memory)
// fails this action with a report that an error block can catch. What the action had allocated
// is released while the exception unwinds, so the report itself finds memory.
Result ExecuteGuarded(Interpreter& in, const Action& a, Frame& f) {
  try {
    return Execute(in, a, f);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(in, a);
  }
}

// Every operand must be bound somewhere along the chain, unless the action declares names.
Result CheckDeclared(Interpreter& in, const Action& a) {
  for (size_t i = 0; i < a.vars.size(); ++i) {
    if (!in.Declared(a.vars[i])) {
      return in.Error(a, Format(msg::kUndeclaredVariable, a.Variables[i]), msg::kUndeclared);
    }
  }
  return Result::Ok;
}

// A "const" of a literal read at load time, or a "=" of one declared operand: actions that
// cannot fail and always store their value into a target that is not an operand.
bool Assigns(const Action& a) {
  if (!a.reset_target) return false;
  if (a.op == Op::Const) return a.literal != nullptr;
  return a.op == Op::Assign && a.vars.size() == 1;
}

}  // namespace

Result Interpreter::Run(const std::string& node_name) {
  FamilyTurn turn(*this);  // a run from outside (script, console, server, task) takes its turn
  NodePtr node = Code->Find(node_name);
  if (!node) {
    if (node_name.size() >= 6 && node_name.compare(0, 6, "action") == 0) {
      auto single = std::make_shared<Node>();
      single->push_back(Action::Parse(node_name));
      node = std::move(single);
    } else {
      return Result::Ok;
    }
  }
  return RunNode(*node, node_name);
}

Result Interpreter::RunNode(const Node& node, const std::string& name) {
  Frame frame{node, name};
  for (; frame.pc < node.size(); ++frame.pc) {
    if (halt) return Result::Ok;
    const Action& a = node[frame.pc];
    if (!Processes.empty()) checkChildProcesses();
    if (a.check_operands) VKR_TRY(CheckDeclared(*this, a));
    if (Assigns(a)) {
      // A literal or a copy: the commonest actions, done without resetting the target first.
      const Value* value = a.literal ? a.literal.get() : Lookup(a.vars[0]);
      Replace(a.target, *value);
      continue;
    }
    // Before an action runs its target holds Nothing, so an action that stores no result leaves
    // Nothing; a target that is also an operand is read before it is written.
    if (a.reset_target) Nothing(a.target);
    VKR_TRY(ExecuteGuarded(*this, a, frame));
    if (a.op == Op::GC && family->tasks.load(std::memory_order_relaxed) > 1) YieldFamilyTurn(*this);
    if (frame.end_run) return Result::Ok;
  }
  return Result::Ok;
}

}  // namespace vkr
