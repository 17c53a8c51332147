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

// The declaration check and the reset of the target, for an action of the store's unit, done on
// the store's cells: true when every operand is bound here and the target needs no reset (its
// unshared cell holds Nothing already) or only its first binding, which is then made. False,
// having done nothing, when the full prologue must run (an operand bound only by a caller, say).
bool PrologueInPlace(Interpreter& in, const Action& a) {
  Vars& vars = *in.V;
  if (a.check_operands) {
    for (uint32_t at : a.operand_slots) {
      if (!vars.FindAt(at)) return false;
    }
  }
  return !a.reset_target || TargetResetInPlace(in, a);
}

// The commonest actions, done in place (see in_place.h) when their case applies.
bool RunInPlace(Interpreter& in, const Action& a) {
  switch (a.op) {
    case Op::Const:
    case Op::Assign: return a.assigns && CopyInPlace(in, a, LoadedLiteral(a));
    case Op::Add: return SmallArithmeticInPlace<Op::Add>(in, a);
    case Op::Minus: return SmallArithmeticInPlace<Op::Minus>(in, a);
    case Op::Mul: return SmallArithmeticInPlace<Op::Mul>(in, a);
    case Op::IntDiv: return SmallArithmeticInPlace<Op::IntDiv>(in, a);
    case Op::Mod: return SmallArithmeticInPlace<Op::Mod>(in, a);
    case Op::Less: return SmallCompareInPlace<Op::Less>(in, a);
    case Op::Greater: return SmallCompareInPlace<Op::Greater>(in, a);
    case Op::LessEq: return SmallCompareInPlace<Op::LessEq>(in, a);
    case Op::GreaterEq: return SmallCompareInPlace<Op::GreaterEq>(in, a);
    case Op::Equal: return SmallCompareInPlace<Op::Equal>(in, a);
    case Op::NotEqual: return SmallCompareInPlace<Op::NotEqual>(in, a);
    case Op::GC: return LineEndInPlace(in, a);
    case Op::WhileStart: return PrologueInPlace(in, a);  // it does nothing but reset its target
    default: return false;
  }
}

// The declaration check and the reset of the target of an action that is neither a copy nor a
// line end, which have prologues of their own (RunInFull).
Result Prologue(Interpreter& in, const Action& a, bool in_unit) {
  if (in_unit && PrologueInPlace(in, a)) return Result::Ok;
  if (a.check_operands) VKR_TRY(CheckDeclared(in, a, in_unit));
  // Before an action runs its target holds Nothing, so an action that stores no result leaves
  // Nothing; a target that is also an operand is read before it is written.
  if (a.reset_target) {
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

// The blocks a run has entered in its own loop, as a stack: an if, else or while block of the
// node being run is run by the same loop rather than by a nested run, and the position to go
// on from in the enclosing node is kept here until the block ends. Blocks nested deeper than
// the room here run nested, by the statement's handler.
class Blocks {
 public:
  static constexpr int kRoom = 8;
  Blocks(const Node& node, const std::string& name) : base_(node), base_name_(name) {}
  bool HasRoom() const { return depth_ < kRoom; }
  bool Entered() const { return depth_ > 0; }
  // The node being run (the innermost block entered, else the run's own node) and its name.
  const Node& node() const { return owner_ ? *owner_->block : base_; }
  const std::string& name() const { return owner_ ? owner_->Target : base_name_; }
  // Enters the block of `owner` (an if, else or while whose block is linked); the enclosing
  // node's run goes on after `resume` once the block ends.
  void Enter(const Action* owner, const Action* resume) {
    levels_[depth_++] = Level{owner_, resume};
    owner_ = owner;
  }
  // Leaves the innermost block; gives the action of the enclosing node to go on after.
  const Action* Leave() {
    const Level& level = levels_[--depth_];
    owner_ = level.owner;
    return level.resume;
  }

 private:
  struct Level {
    const Action* owner;  // whose block the enclosing node is (nullptr: the run's own node)
    const Action* resume;
  };
  const Node& base_;
  const std::string& base_name_;
  const Action* owner_ = nullptr;
  int depth_ = 0;
  Level levels_[kRoom];
};

bool IsBranch(const Action& a) { return a.op == Op::If || a.op == Op::While; }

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

// The node's actions in order, and the if, else and while blocks they choose run in the same
// loop: a block entered keeps where its statement's node goes on once it ends (Blocks).
Result Interpreter::RunNode(const Node& node, const std::string& name) {
  Blocks blocks{node, name};
  // Every action of a node belongs to one unit, so whether the actions' indices serve this store
  // is settled once per node entered. An action run in full may run other code, which can lay
  // the store out (a nested run adopting its unit's layout) or replace it (a collection), so it
  // is settled again after each of those; an action done in place changes one cell only.
  bool in_unit = !node.empty() && InUnit(node.front());
  // Before each action a halted run ends and finished processes are polled. Both change only in
  // an action run in full (a return, a process started, a nested run) or in a poll, so whether
  // there is anything to watch is settled again only after those.
  bool watch = true;
  const Node* current = &node;  // a node never changes once made
  const Action* first = node.data();
  const Action* end = first + node.size();
  const Action* a = first;
  // Goes where a branch sends the run: into a block, or on after the position it gives.
  auto take = [&](const Branch& to) {
    if (!to.block) {
      a = first + to.resume + 1;
      return;
    }
    blocks.Enter(to.block, first + to.resume);
    current = to.block->block.get();
    first = current->data();
    end = first + current->size();
    a = first;
    in_unit = a < end && InUnit(*a);
  };
  for (;;) {
    if (a == end) {
      if (!blocks.Entered()) return Result::Ok;
      const Action* resume = blocks.Leave();
      current = &blocks.node();
      first = current->data();
      end = first + current->size();
      in_unit = InUnit(*resume);
      a = resume + 1;
      continue;
    }
    if (watch) {
      if (halt) return Result::Ok;
      if (!Processes.empty()) checkChildProcesses();
      watch = halt || !Processes.empty();
    }
    if (in_unit) {
      if (RunInPlace(*this, *a)) {
        ++a;
        continue;
      }
      bool holds = false;
      if (IsBranch(*a) && a->block && blocks.HasRoom() && ConditionInPlace(*this, *a, &holds)) {
        const Branch to = BranchOf(*a, *current, static_cast<size_t>(a - first), holds);
        if (!to.block || to.block->block) {
          take(to);
          continue;
        }
      }
    }
    // Statements move through the node (if, while, case) by the frame's position.
    Frame frame{*current, blocks.name()};
    frame.pc = static_cast<size_t>(a - first);
    if (IsBranch(*a) && blocks.HasRoom()) {
      Branch to;
      VKR_TRY(DecideInFull(*this, *a, frame, in_unit, &to));
      if (to.block && !to.block->block) {
        // A block that was not linked to its statement (an action built alone) runs nested.
        VKR_TRY(RunBlock(*to.block));
        to.block = nullptr;
      }
      in_unit = InUnit(*a);
      watch = halt || !Processes.empty();
      take(to);
      continue;
    }
    VKR_TRY(RunInFull(*this, *a, frame, in_unit));
    in_unit = InUnit(*a);
    watch = halt || !Processes.empty();
    if (frame.end_run) {
      // A matching case ends the block it is in.
      if (!blocks.Entered()) return Result::Ok;
      a = end;
      continue;
    }
    a = first + frame.pc + 1;
  }
}

}  // namespace vkr
