// The run loop: per action, poll processes, then do the action in place when it is one of the
// commonest and its names are bound here, else check declarations, reset the target, dispatch.
#include <atomic>
#include <new>

#include "base/format.h"
#include "base/messages.h"
#include "engine/collector.h"
#include "engine/family_turn.h"
#include "engine/handlers.h"
#include "engine/in_place.h"
#include "engine/interpreter.h"
#include "engine/library.h"
#include "engine/settings.h"

namespace vkr {
namespace {

// The report of a malformed line, made when the run reaches it.
Result OpSyntaxError(Interpreter& in, const Action& a, Frame&) {
  return in.Error(a, a.message, msg::kSyntax);
}

Result OpCall(Interpreter& in, const Action& a, Frame&) { return CallFunction(in, a); }

// An else that no if or while took (they step over theirs) is run as a call of the name "else":
// an undeclared function, unless the script bound a function to that name.
Result StmtElse(Interpreter& in, const Action& a, Frame& f) { return OpCall(in, a, f); }

// One case per op of front/opcodes.def, each calling the op's handler.
Result Execute(Interpreter& in, const Action& a, Frame& f) {
  switch (a.op) {
#define OP(name, text, exempt, block, handler) \
  case Op::name:                               \
    return handler(in, a, f);
#include "front/opcodes.def"
#undef OP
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

// Reports and other rare work are kept out of the run loop's native frame: every call nests
// one, and a deep recursion's frames should take as little of the caches as they can.
[[gnu::noinline]] Result ReportUndeclared(Interpreter& in, const Action& a, size_t i) {
  return in.Error(a, Format(msg::kUndeclaredVariable, a.Variables[i]), msg::kUndeclared);
}

// Every operand must be bound somewhere along the chain, unless the action declares names.
// Whether the action's indices serve this store is settled once for all its operands.
Result CheckDeclared(Interpreter& in, const Action& a, bool in_unit) {
  const size_t operands = a.operand_syms.size();
  for (size_t i = 0; i < operands; ++i) {
    const uint32_t at = in_unit ? a.operand_slots[i] : SlotLayout::kNone;
    if (!in.Lookup(Interpreter::Binding{a.operand_syms[i], at})) return ReportUndeclared(in, a, i);
  }
  return Result::Ok;
}

// A line end with nothing to do: no interrupt waits, no line budget is counted, no collection
// is due and no other task of the family may run. Otherwise its "GC" action runs in full.
bool QuietLineEnd(const Interpreter& in) {
  return !LineEndNeedsAttention() && !CollectionDue(*in.V) &&
         in.family->tasks.load(std::memory_order_relaxed) <= 1;
}

// A line end in full: the "GC" action (interrupt, collection, line budget), then the family's
// other tasks get their turn.
[[gnu::noinline]] Result EndLine(Interpreter& in, const Action& a, Frame& f) {
  VKR_TRY(ExecuteGuarded(in, a, f));
  if (in.family->tasks.load(std::memory_order_relaxed) > 1) YieldFamilyTurn(in);
  return Result::Ok;
}

// A quiet line end whose target ("") needs no reset, or only its first binding (a call's store).
bool LineEndInPlace(Interpreter& in, const Action& a) {
  return QuietLineEnd(in) && TargetResetInPlace(in, a);
}

// Whether every operand the action must check is bound in the store, at its index (so declared).
bool OperandsBoundHere(const Vars& vars, const Action& a) {
  if (!a.check_operands) return true;
  for (uint32_t at : a.operand_slots) {
    if (!vars.FindAt(at)) return false;
  }
  return true;
}

// The declaration check and the reset of the target, for an action of the store's unit, done on
// the store's cells: true when every operand is bound here and the target needs no reset (its
// unshared cell holds Nothing already) or only its first binding, which is then made. False,
// having done nothing, when the full prologue must run (an operand bound only by a caller, say).
bool PrologueInPlace(Interpreter& in, const Action& a) {
  return OperandsBoundHere(*in.V, a) && (!a.reset_target || TargetResetInPlace(in, a));
}

// The declaration check and the reset of the target of an action that is neither a copy nor a
// line end, which have prologues of their own (RunInFull). Each step is done on the store's
// cells when it can be: operands bound here need no walk up the chain, and a target that holds a
// value from an earlier pass (a call's result in a loop, say) is then reset in full alone.
Result Prologue(Interpreter& in, const Action& a, bool in_unit) {
  if (a.check_operands && !(in_unit && OperandsBoundHere(*in.V, a))) {
    VKR_TRY(CheckDeclared(in, a, in_unit));
  }
  // Before an action runs its target holds Nothing, so an action that stores no result leaves
  // Nothing; a target that is also an operand is read before it is written.
  if (a.reset_target && !(in_unit && TargetResetInPlace(in, a))) {
    in.Nothing(Interpreter::Binding{a.target_sym, in_unit ? a.target_slot : SlotLayout::kNone});
  }
  return Result::Ok;
}

// An action in full: the declaration check, the reset of its target, then its handler. Kept out
// of the run loop's native frame, which every call nests.
[[gnu::noinline]] Result RunInFull(Interpreter& in, const Action& a, Frame& frame, bool in_unit) {
  // Copies and line ends have prologues of their own, below.
  if (!a.assigns && a.op != Op::GC) {
    VKR_TRY(Prologue(in, a, in_unit));
    return ExecuteGuarded(in, a, frame);
  }
  if (a.check_operands) VKR_TRY(CheckDeclared(in, a, in_unit));
  const Interpreter::Binding target{a.target_sym, in_unit ? a.target_slot : SlotLayout::kNone};
  if (a.assigns) {
    // A literal or a copy: done without resetting the target first.
    const Value* value =
        a.literal ? LoadedLiteral(a)
                  : in.Lookup(Interpreter::Binding{a.operand_syms[0], in_unit ? a.operand_slots[0]
                                                                              : SlotLayout::kNone});
    in.Replace(target, *value);
    return Result::Ok;
  }
  if (a.reset_target) in.Nothing(target);
  return QuietLineEnd(in) ? Result::Ok : EndLine(in, a, frame);
}

// An if or a while in full: its prologue, then its condition read and its branch chosen, the
// block not yet run. Out of line, as RunInFull.
[[gnu::noinline]] Result DecideInFull(Interpreter& in, const Action& a, const Frame& frame,
                                      bool in_unit, Branch* to) {
  VKR_TRY(Prologue(in, a, in_unit));
  try {
    return DecideBranch(in, a, frame, to);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(in, a);
  }
}

// The if, else and while blocks the runs of this thread have entered, innermost last: for each,
// the statement whose block encloses it (nullptr: the run's own node) and the action of that
// node the run goes on after once the block ends. A run's entries follow those of the run it is
// nested in and are dropped when it ends (Walk). They are kept here rather than in the run's
// native frame, which every call nests: a deep recursion's frames stay small. A run that finds
// no room left runs its blocks nested, by the statement's handler.
struct EnteredBlock {
  const Action* owner;
  const Action* resume;
};
constexpr size_t kEnteredRoom = 1024;
thread_local EnteredBlock entered[kEnteredRoom];
thread_local size_t entered_count = 0;

// Where a run stands: the node being run and its actions. An if, else or while block is run by
// the same loop rather than by a nested run: entering it keeps the position its statement's
// node goes on from once the block ends (EnteredBlock).
class Walk {
 public:
  Walk(const Node& node, const std::string& name)
      : base_node_(&node), base_name_(name), base_(entered_count) {
    Show(&node);
  }
  ~Walk() { entered_count = base_; }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  const Node& node() const { return *node_; }
  const Action* first() const { return first_; }
  const Action* end() const { return end_; }
  // The name the node is run under: its statement's target, for a block entered.
  const std::string& name() const { return owner_ ? owner_->Target : base_name_; }
  bool HasRoom() const { return entered_count < kEnteredRoom; }
  bool Entered() const { return entered_count > base_; }
  // Goes where a branch of the node sends the run: into the block chosen, which must be linked
  // to its statement, or on after the position given. Gives the action to run next.
  const Action* Take(const Branch& to) {
    const Action* resume = first_ + to.resume;
    if (!to.block) return resume + 1;
    entered[entered_count++] = EnteredBlock{owner_, resume};
    owner_ = to.block;
    Show(owner_->block.get());
    return first_;
  }
  // Leaves the innermost block entered; gives the action to run next in the enclosing node.
  const Action* Leave() {
    const EnteredBlock& level = entered[--entered_count];
    owner_ = level.owner;
    Show(owner_ ? owner_->block.get() : base_node_);
    return level.resume + 1;
  }

 private:
  void Show(const Node* node) {
    node_ = node;
    first_ = node->data();  // a node never changes once made
    end_ = first_ + node->size();
  }
  const Node* base_node_;
  const std::string& base_name_;
  const size_t base_;  // the entries of the runs this one is nested in
  const Node* node_ = nullptr;
  const Action* first_ = nullptr;
  const Action* end_ = nullptr;
  const Action* owner_ = nullptr;  // the statement whose block is being run, or nullptr
};

bool IsBranch(const Action& a) { return a.op == Op::If || a.op == Op::While; }

// An if or a while whose condition is decided in place (ConditionInPlace), and whose block, when
// one runs, is of the same unit: gives the action to run next, or nullptr to run it in full.
const Action* BranchInPlace(Interpreter& in, Walk& walk, const Action* a) {
  bool holds = false;
  if (!a->block || !walk.HasRoom() || !ConditionInPlace(in, *a, &holds)) return nullptr;
  const Branch to = BranchOf(*a, walk.node(), static_cast<size_t>(a - walk.first()), holds);
  if (to.block &&
      (!to.block->block || to.block->block->empty() || to.block->block->front().unit != a->unit)) {
    return nullptr;  // the full path reads the condition again, which changes nothing
  }
  return walk.Take(to);
}

// The commonest actions, done in place (see in_place.h) when their case applies: gives the action
// to run next, or nullptr when the action must run in full. None of them can halt the run, start
// a process or lay the store out afresh.
const Action* StepInPlace(Interpreter& in, Walk& walk, const Action* a) {
  bool done = false;
  switch (a->op) {
    case Op::Const:
    case Op::Assign: done = a->assigns && CopyInPlace(in, *a, LoadedLiteral(*a)); break;
    case Op::Add: done = SmallArithmeticInPlace<Op::Add>(in, *a); break;
    case Op::Minus: done = SmallArithmeticInPlace<Op::Minus>(in, *a); break;
    case Op::Mul: done = SmallArithmeticInPlace<Op::Mul>(in, *a); break;
    case Op::IntDiv: done = SmallArithmeticInPlace<Op::IntDiv>(in, *a); break;
    case Op::Mod: done = SmallArithmeticInPlace<Op::Mod>(in, *a); break;
    case Op::Less: done = SmallCompareInPlace<Op::Less>(in, *a); break;
    case Op::Greater: done = SmallCompareInPlace<Op::Greater>(in, *a); break;
    case Op::LessEq: done = SmallCompareInPlace<Op::LessEq>(in, *a); break;
    case Op::GreaterEq: done = SmallCompareInPlace<Op::GreaterEq>(in, *a); break;
    case Op::Equal: done = SmallCompareInPlace<Op::Equal>(in, *a); break;
    case Op::NotEqual: done = SmallCompareInPlace<Op::NotEqual>(in, *a); break;
    case Op::GC: done = LineEndInPlace(in, *a); break;
    case Op::WhileStart: done = PrologueInPlace(in, *a); break;  // it only resets its target
    case Op::If:
    case Op::While: return BranchInPlace(in, walk, a);
    default: break;
  }
  return done ? a + 1 : nullptr;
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
  // A store with no layout yet (a process's, a pool worker's, a function value's call from a
  // built-in) takes the layout of the unit it runs, so the unit's actions find its names by index.
  if (!node->empty()) AdoptLayoutOf(node->front().unit);
  return RunNode(*node, node_name);
}

// The node's actions in order; the if, else and while blocks they choose run in the same loop
// (Walk).
Result Interpreter::RunNode(const Node& node, const std::string& name) {
  Walk walk{node, name};
  // Every action of a node belongs to one unit, so whether the actions' indices serve this store
  // is settled once per node entered. An action run in full may run other code, which can lay
  // the store out (a nested run adopting its unit's layout) or replace it (a collection), so it
  // is settled again after each of those; an action done in place changes one cell only.
  bool in_unit = !node.empty() && InUnit(node.front());
  // Before each action a halted run ends and finished processes are polled. Both change only in
  // an action run in full (a return, a process started, a nested run) or in a poll, so whether
  // there is anything to watch is settled again only after those.
  bool watch = true;
  const Action* a = walk.first();
  for (;;) {
    if (a == walk.end()) {
      if (!walk.Entered()) return Result::Ok;
      a = walk.Leave();
      in_unit = InUnit(walk.node().front());
      continue;
    }
    if (watch) {
      if (halt) return Result::Ok;
      if (!Processes.empty()) checkChildProcesses();
      watch = halt || !Processes.empty();
    }
    if (in_unit) {
      // Actions done in place, one after another until one must run in full: nothing done in
      // place changes what is watched, nor the store's layout (a block entered in place is of
      // the same unit).
      const Action* next;
      while ((next = StepInPlace(*this, walk, a))) {
        a = next;
        if (watch || a == walk.end()) break;
      }
      if (next) continue;
    }
    // Statements move through the node (if, while, case) by the frame's position.
    Frame frame{walk.node(), walk.name()};
    frame.pc = static_cast<size_t>(a - walk.first());
    if (IsBranch(*a) && walk.HasRoom()) {
      Branch to;
      VKR_TRY(DecideInFull(*this, *a, frame, in_unit, &to));
      if (to.block && !to.block->block) {
        // A block that was not linked to its statement (an action built alone) runs nested.
        VKR_TRY(RunBlock(*to.block));
        to.block = nullptr;
      }
      watch = halt || !Processes.empty();
      a = walk.Take(to);
      in_unit = a < walk.end() && InUnit(*a);
      continue;
    }
    VKR_TRY(RunInFull(*this, *a, frame, in_unit));
    in_unit = InUnit(*a);
    watch = halt || !Processes.empty();
    // A matching case ends the block it is in.
    a = frame.end_run ? walk.end() : walk.first() + frame.pc + 1;
  }
}

}  // namespace vkr
