// The run loop: per action, poll processes, then do the action in place when it is one of the
// commonest and its names are bound here, else check declarations, reset the target, dispatch.
#include <atomic>
#include <new>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "engine/collector.h"
#include "engine/family_turn.h"
#include "engine/for_passes.h"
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

// Whether line ends have nothing to do but what every one asks (interrupts, the line budget):
// no collection is due and no other task of the family may run.
bool LineEndsQuiet(const Interpreter& in) {
  return !CollectionDue(*in.V) && in.family->tasks.load(std::memory_order_relaxed) <= 1;
}

// A line end with nothing to do: no interrupt waits, no line budget is counted, and line ends
// are quiet. Otherwise its "GC" action runs in full.
bool QuietLineEnd(const Interpreter& in) { return !LineEndNeedsAttention() && LineEndsQuiet(in); }

// A line end in full: the "GC" action (interrupt, collection, line budget), then the family's
// other tasks get their turn.
[[gnu::noinline]] Result EndLine(Interpreter& in, const Action& a, Frame& f) {
  VKR_TRY(ExecuteGuarded(in, a, f));
  if (in.family->tasks.load(std::memory_order_relaxed) > 1) YieldFamilyTurn(in);
  return Result::Ok;
}

// Whether every operand the action must check is bound in the store, at its index (so declared).
bool OperandsBoundHere(const Vars& vars, const Action& a) {
  if (!a.check_operands) return true;
  for (uint32_t at : a.operand_slots) {
    if (!vars.FindAt(at)) return false;
  }
  return true;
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
  if (a.reset_target && !(in_unit && TargetResetBeforeFull(in, *in.V, a))) {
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

// The two sides of a call whose body the run loop runs itself (EnterCall): the caller's and the
// callee's interpreters and the call action.
struct CallEnd {
  Interpreter* caller;
  Interpreter* callee;
  const Action* action;
};

// Such a call (CallEnd), and where the caller's walk stood, restored when the body's run ends.
struct EnteredBody {
  CallEnd call;
  const Node* base_node;
  const std::string* base_name;
  const Action* owner;
  size_t base;
};

// A for statement whose body the run loop runs itself: its passes, and the number of blocks
// entered (EnteredBlock) while its body runs, its own entry included.
struct EnteredFor {
  ForPasses passes;
  const Action* statement;
  size_t entry;
};

// The thread's records of one kind (EnteredBody, EnteredFor), innermost last, as the blocks
// entered are. Reached through the thread's walks, which look the vector up once each: every use
// of a thread-local object with a destructor checks that it was made.
template <typename Entered>
std::vector<Entered>& ThreadsEntered() {
  thread_local std::vector<Entered> entries;
  return entries;
}

// Where a run stands: the node being run and its actions. An if, else or while block is run by
// the same loop rather than by a nested run: entering it keeps the position its statement's
// node goes on from once the block ends (EnteredBlock). So is a user function's body: entering
// it keeps the caller's position (EnteredBody), and its blocks are the body's own. A for's body
// too: the block is entered again for each pass (EnteredFor).
class Walk {
 public:
  Walk(const Node& node, const std::string& name)
      : base_node_(&node),
        base_name_(&name),
        base_(entered_count),
        run_base_(entered_count),
        bodies_(ThreadsEntered<EnteredBody>()),
        bodies_base_(bodies_.size()),
        fors_(ThreadsEntered<EnteredFor>()),
        fors_base_(fors_.size()) {
    Show(&node);
  }
  // A run that ends by an exception ends the calls it entered, innermost first.
  ~Walk() {
    while (InCall()) Interpreter::EndCall(*LeaveBody().callee);
    entered_count = run_base_;
    DropFors();
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  const Node& node() const { return *node_; }
  const Action* first() const { return first_; }
  const Action* end() const { return end_; }
  // The name the node is run under: its statement's target, for a block entered.
  const std::string& name() const { return owner_ ? owner_->Target : *base_name_; }
  bool HasRoom() const { return entered_count < kEnteredRoom; }
  // Whether a block of the node being run (of the innermost body) was entered.
  bool Entered() const { return entered_count > base_; }
  // Whether a function's body was entered by this run and is being run.
  bool InCall() const { return bodies_.size() > bodies_base_; }
  // Makes room for one more body before a call is entered, so that entering its body cannot
  // fail once the callee's interpreter is taken.
  void MakeRoomForBody() {
    if (bodies_.size() == bodies_.capacity()) bodies_.reserve(2 * bodies_.size() + 16);
  }
  // Goes where a branch of the node sends the run: into the block chosen, which must be linked
  // to its statement, or on after the position given. Gives the action to run next.
  const Action* Take(const Branch& to) { return Enter(to.block, first_ + to.resume); }
  // As Take, for the statement whose block runs (nullptr: none) and the action of this node the
  // run goes on after.
  const Action* Enter(const Action* block, const Action* resume) {
    if (!block) return resume + 1;
    entered[entered_count++] = EnteredBlock{owner_, resume};
    owner_ = block;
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
  // The for whose body is the block being run, when the run loop runs it (EnterFor). Only a for
  // enters its own block as a for (an if, else or while enters theirs), so the statement tells.
  EnteredFor* InnermostFor() { return owner_ && owner_->op == Op::For ? &fors_.back() : nullptr; }
  // Enters the body of the for statement for its first pass, begun already; the run goes on
  // after the statement once the last pass ended. Gives the body's first action.
  const Action* EnterFor(const Action* statement, ForPasses passes) {
    fors_.push_back(EnteredFor{std::move(passes), statement, entered_count + 1});
    return Enter(statement, statement);
  }
  // The for of InnermostFor is over: its body is left; gives the action to run next.
  const Action* LeaveFor() {
    fors_.pop_back();
    return Leave();
  }
  // Ends the fors this run entered that are still running (a halt ended the run), innermost
  // first, as each would end after its last pass.
  void EndFors(Interpreter& in) {
    while (fors_.size() > fors_base_) {
      EndFor(in, fors_.back().passes);
      fors_.pop_back();
    }
  }
  // Goes into the body of the call `call` entered (EnterCall); gives its first action.
  const Action* EnterBody(Interpreter& caller, const EnteredCall& entered, const Action* call) {
    bodies_.push_back(
        EnteredBody{&caller, entered.callee, call, base_node_, base_name_, owner_, base_});
    base_node_ = entered.body;
    base_name_ = &entered.body->front().unit->first_node;
    owner_ = nullptr;
    base_ = entered_count;
    Show(base_node_);
    return first_;
  }
  // The innermost call whose body was entered, while InCall.
  const CallEnd& InnermostCall() const { return bodies_.back().call; }
  // Leaves the innermost body entered, with the blocks entered in it; the call must then be
  // ended (LeaveCall). The caller's position is the call's. The fields are read one by one from
  // the record in place: a copy of the whole record, read back in wider pieces than it was
  // written in, would stall.
  CallEnd LeaveBody() {
    const EnteredBody& body = bodies_.back();
    entered_count = base_;
    DropFors();  // a for in the body is over with its call, whose store goes
    base_node_ = body.base_node;
    base_name_ = body.base_name;
    owner_ = body.owner;
    base_ = body.base;
    const CallEnd call{body.call.caller, body.call.callee, body.call.action};
    bodies_.pop_back();
    Show(owner_ ? owner_->block.get() : base_node_);
    return call;
  }

 private:
  void Show(const Node* node) {
    node_ = node;
    first_ = node->data();  // a node never changes once made
    end_ = first_ + node->size();
  }
  const Node* base_node_;
  const std::string* base_name_;
  size_t base_;            // the entries of the runs and bodies this one is nested in
  const size_t run_base_;  // the entries of the runs this one is nested in
  // Drops the fors whose bodies were among the blocks left at once (see entered_count).
  void DropFors() {
    while (fors_.size() > fors_base_ && fors_.back().entry > entered_count) fors_.pop_back();
  }

  std::vector<EnteredBody>& bodies_;
  const size_t bodies_base_;  // the bodies entered by the runs this one is nested in
  std::vector<EnteredFor>& fors_;
  const size_t fors_base_;  // the fors entered by the runs this one is nested in
  const Node* node_ = nullptr;
  const Action* first_ = nullptr;
  const Action* end_ = nullptr;
  const Action* owner_ = nullptr;  // the statement whose block is being run, or nullptr
};

bool IsBranch(const Action& a) { return a.op == Op::If || a.op == Op::While; }

// An if or a while whose condition is decided in place (ConditionInPlace), its blocks being of
// its unit and its jumps linked (InPlace::kBranch): gives the action to run next, or nullptr to
// run it in full. The branch is BranchOf's, worked out on the node's actions.
const Action* BranchInPlace(Interpreter& in, const Vars& vars, Walk& walk, const Action* a) {
  bool holds = false;
  if (!walk.HasRoom() || !ConditionInPlace(in, vars, *a, &holds)) return nullptr;
  const Action* e = a->else_at == Action::kNoJump ? nullptr : walk.first() + a->else_at;
  const Action* after = e ? a + 2 : a;
  if (!holds) return walk.Enter(e, after);
  if (a->op == Op::While && a->loop_start != Action::kNoJump) {
    return walk.Enter(a, walk.first() + a->loop_start);
  }
  return walk.Enter(a, after);
}

// Whether the store's line ends are quiet (LineEndsQuiet) while it holds `*quiet_cells` cells:
// that holds until the store grows (a collection may then be due) or a process starts, which
// only an action run in full does and which ends the run in place. Asked afresh when the store
// has grown; SIZE_MAX when it is not known.
bool LineEndsStillQuiet(const Interpreter& in, const Vars& vars, size_t* quiet_cells) {
  const size_t cells = vars.heapSize();
  if (cells == *quiet_cells) return true;
  if (!LineEndsQuiet(in)) return false;
  *quiet_cells = cells;
  return true;
}

// A line end done in place: no interrupt waits and no line budget is counted (the one flag
// asked at every line end), line ends are quiet, and its target ("") needs no reset or only
// its first binding.
bool LineEndInPlace(Interpreter& in, const Vars& vars, const Action& a, size_t* quiet_cells) {
  return !LineEndNeedsAttention() && LineEndsStillQuiet(in, vars, quiet_cells) &&
         TargetResetInPlace(in, vars, a);
}

// Where a run in place goes on after the blocks that end at an action were left: the action, and
// whether the run in place may go on there.
struct Resume {
  const Action* at;
  bool in_place;
};

// Leaves the blocks that end at `a` while their enclosing nodes are of the unit. The run in place
// stops when the run's own node ended, a node of another unit goes on, or a for's body ended
// (see NextPassInPlace).
[[gnu::noinline]] Resume LeaveInPlace(Walk& walk, const SlotLayout* unit, const Action* a) {
  while (a == walk.end()) {
    if (!walk.Entered() || walk.InnermostFor()) return {a, false};
    a = walk.Leave();
    if (walk.node().front().unit.get() != unit) return {a, false};
  }
  return {a, true};
}

// At the end of a for's body that the loop runs: its next pass begun in place, when it can be
// (BeginNextPassInPlace) and the body has actions to run.
[[gnu::noinline]] bool NextPassInPlace(Interpreter& in, Walk& walk) {
  EnteredFor* f = walk.InnermostFor();
  return f && walk.first() != walk.end() && BeginNextPassInPlace(in, *f->statement, &f->passes);
}

// The value a return of one operand gives, when the operand is bound at its index in the store
// (so declared, and the return can end its call at once), else nullptr.
const Value* ReturnedInPlace(const Vars& vars, const Action& a) {
  if (a.operand_slots.size() != 1 || a.operand_slots[0] == SlotLayout::kNone) return nullptr;
  const uint64_t* bound = vars.FindAt(a.operand_slots[0]);
  return bound ? &vars.At(*bound).value : nullptr;
}

// Where the steps done in place stopped: the action to go on from, in the interpreter to go on
// in; no action when a call they ran failed. A call they entered, returned from or ran in full
// (a built-in, say) may have changed what the run loop watches, which it asks again.
struct Steps {
  const Action* at = nullptr;
  Interpreter* in = nullptr;
};

// A call action: its prologue (done on the store's cells when its operands are bound there),
// then the call entered for this loop to run its body (`entered->callee` set), or done in full
// (a built-in, say). A refused allocation is reported against the call.
inline Result EnterCallHere(Interpreter& in, Walk& walk, const Action& a, bool in_unit,
                            EnteredCall* entered) {
  try {
    if (!in_unit || !OperandsBoundHere(*in.V, a)) {
      VKR_TRY(Prologue(in, a, in_unit));
    } else if (a.reset_target && !TargetResetBeforeFull(in, *in.V, a)) {
      in.Nothing(TargetInUnit(a));
    }
    walk.MakeRoomForBody();
    return EnterCall(in, a, entered);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(in, a);
  }
}

// EnterCallHere out of line, for the run loop, which every call nests.
[[gnu::noinline]] Result StartCall(Interpreter& in, Walk& walk, const Action& a, bool in_unit,
                                   EnteredCall* entered) {
  return EnterCallHere(in, walk, a, in_unit, entered);
}

// A call action among the steps (EnterCallHere): the callee when the call was entered, its body's
// walk begun; this interpreter when the call was done in full (a built-in, a report); nullptr
// when it failed.
[[gnu::noinline]] Interpreter* CallInPlace(Interpreter& in, Walk& walk, const Action& a) {
  EnteredCall entered;
  if (Failed(EnterCallHere(in, walk, a, true, &entered))) return nullptr;
  if (!entered.callee) return &in;
  walk.EnterBody(in, entered, &a);
  return entered.callee;
}

// A return of one value from the body of a call this run entered, done in place when the value
// goes as it is into the caller's cell (PlainResultCell): the call is ended (ReturnInto) and
// the run goes on in the caller, after its call: gives where, or nothing (both null) having done
// nothing.
[[gnu::noinline]] Steps ReturnInPlace(const Vars& vars, Walk& walk, const Action& a) {
  if (!walk.InCall()) return {};
  const Value* returned = ReturnedInPlace(vars, a);
  if (!returned) return {};
  const CallEnd& innermost = walk.InnermostCall();
  Slot* target = PlainResultCell(*innermost.caller, *innermost.action, *returned);
  if (!target) return {};
  const CallEnd call = walk.LeaveBody();
  ReturnInto(*target, *call.caller, *call.callee, *returned);
  return {call.action + 1, call.caller};
}

// At the end of the node being run: the blocks that end there left (LeaveInPlace), or the next
// pass of a for begun (NextPassInPlace). Where the steps go on, and whether they may. The loop of
// steps writes the same out in its own words: through this function it keeps fewer of its
// values in registers (2 instructions more per pass of the loops benchmark).
inline Resume ResumeInPlace(Interpreter& in, Walk& walk, const SlotLayout* unit, const Action* a) {
  const Resume resume = LeaveInPlace(walk, unit, a);
  if (resume.in_place) return resume;
  if (resume.at != walk.end() || !NextPassInPlace(in, walk)) return resume;
  return {walk.first(), true};
}

// The actions done in place in one interpreter's store (see StepsInPlace), which stop at a call
// and at a return for StepsInPlace to do. Out of line, so that the loop keeps what it reads in
// registers: with the calls' work beside it, it loses some of them.
[[gnu::noinline]] const Action* StepsInStore(Interpreter& in, Walk& walk, const Action* a,
                                             bool watch) {
  Vars& vars = *in.V;
  const SlotLayout* unit = vars.layout();
  size_t quiet_cells = SIZE_MAX;
  const Action* end = walk.end();
  for (;;) {
    const Action* next = a + 1;
    switch (static_cast<InPlace>(a->in_place)) {
      case InPlace::kLiteral: LiteralInPlace(in, vars, *a); break;
      case InPlace::kCopy:
        if (!CopyInPlace(in, vars, *a)) return a;
        break;
      case InPlace::kLineEnd:
        if (!LineEndInPlace(in, vars, *a, &quiet_cells)) return a;
        break;
      case InPlace::kResetOnly:
        if (a->reset_target && !TargetResetInPlace(in, vars, *a)) return a;
        break;
      case InPlace::kAdd:
        if (!SmallArithmeticInPlace<Op::Add>(in, vars, *a)) return a;
        break;
      case InPlace::kMinus:
        if (!SmallArithmeticInPlace<Op::Minus>(in, vars, *a)) return a;
        break;
      case InPlace::kMul:
        if (!SmallArithmeticInPlace<Op::Mul>(in, vars, *a)) return a;
        break;
      case InPlace::kIntDiv:
        if (!SmallArithmeticInPlace<Op::IntDiv>(in, vars, *a)) return a;
        break;
      case InPlace::kMod:
        if (!SmallArithmeticInPlace<Op::Mod>(in, vars, *a)) return a;
        break;
      case InPlace::kLess:
        if (!SmallCompareInPlace<Op::Less>(in, vars, *a)) return a;
        break;
      case InPlace::kGreater:
        if (!SmallCompareInPlace<Op::Greater>(in, vars, *a)) return a;
        break;
      case InPlace::kLessEq:
        if (!SmallCompareInPlace<Op::LessEq>(in, vars, *a)) return a;
        break;
      case InPlace::kGreaterEq:
        if (!SmallCompareInPlace<Op::GreaterEq>(in, vars, *a)) return a;
        break;
      case InPlace::kEqual:
        if (!SmallCompareInPlace<Op::Equal>(in, vars, *a)) return a;
        break;
      case InPlace::kNotEqual:
        if (!SmallCompareInPlace<Op::NotEqual>(in, vars, *a)) return a;
        break;
      case InPlace::kIndex:
        if (!IndexInPlace(in, vars, *a)) return a;
        break;
      case InPlace::kSub:
        if (!SubInPlace(in, vars, *a)) return a;
        break;
      case InPlace::kAnd:
        if (!LogicInPlace<Op::And>(in, vars, *a)) return a;
        break;
      case InPlace::kOr:
        if (!LogicInPlace<Op::Or>(in, vars, *a)) return a;
        break;
      case InPlace::kBranch:
        next =
            BranchInPlace(in, vars, walk, a);  // into the block chosen, or on after the statement
        if (!next) return a;
        end = walk.end();
        break;
      case InPlace::kCall:    // entered or run by StepsInPlace
      case InPlace::kReturn:  // ended by StepsInPlace
      case InPlace::kNone: return a;
      default: __builtin_unreachable();  // the byte holds an InPlace, set by DecideInPlace
    }
    a = next;
    if (watch) return a;
    if (a == end) {
      const Resume resume = LeaveInPlace(walk, unit, a);
      a = resume.at;
      if (!resume.in_place) {
        if (a != walk.end() || !NextPassInPlace(in, walk)) return a;
        a = walk.first();
      }
      end = walk.end();
    }
  }
}

// Actions done in place one after another from `a`, which is of the store's unit, until one
// must run in full (see in_place.h): gives the action to go on from, `a` itself when nothing
// was done, and the interpreter to go on in. None of them can halt the run, start a process or
// lay a store out afresh, but a call: a call of a user function is entered, and a return of one
// value from it ended, here too, and the steps then go on in the other interpreter, whose store
// is laid out for the unit of the actions it goes on with; any other call (a built-in) runs in
// full here, and the steps go on after it while it changed none of that. A block that ends is
// left here when its enclosing node is of the unit too; the end of the run's own node is given
// back. When something must be watched (a halt, processes to poll) one action at most is done.
// Out of line, as the run loop's other work beside its own checks is.
[[gnu::noinline]] Steps StepsInPlace(Interpreter* in, Walk& walk, const Action* a, bool watch) {
  for (;;) {
    const Action* at = StepsInStore(*in, walk, a, watch);
    const Steps steps{at, in};
    // When something must be watched, an action done already was the one allowed.
    if (at == walk.end() || (watch && at != a)) return steps;
    if (at->in_place == static_cast<uint8_t>(InPlace::kCall)) {
      Interpreter* callee = CallInPlace(*in, walk, *at);
      if (!callee) return {nullptr, in};  // the call failed
      if (callee == in) {
        // Run in full. It may have halted the run, started a process, or laid the store out
        // afresh or replaced it (by running code): the steps go on only when none of that needs
        // the full loop.
        a = at + 1;
        if (watch || in->halt || !in->Processes.empty() || a == walk.end() || !in->InUnit(*a)) {
          return {a, in};
        }
        continue;
      }
      in = callee;
      a = walk.first();
      if (watch) return {a, in};
      continue;
    }
    if (at->in_place != static_cast<uint8_t>(InPlace::kReturn)) return steps;
    const Steps back = ReturnInPlace(*in->V, walk, *at);
    if (!back.in) return steps;  // a return the full loop ends
    // The steps go on in the caller's store, unless the end of the call halted the caller (a line
    // budget spent) or it has processes to poll, which the full loop watches for.
    in = back.in;
    a = back.at;
    if (watch || in->halt || !in->Processes.empty()) return back;
    if (a == walk.end()) {
      const Resume resume = ResumeInPlace(*in, walk, in->V->layout(), a);
      if (!resume.in_place) return {resume.at, in};
      a = resume.at;
    }
  }
}

// Whether the block an if, while or else runs is linked, holds actions, and is of the unit.
bool BlockOfUnit(const Action& statement, const SlotLayout* unit) {
  return statement.block && !statement.block->empty() &&
         statement.block->front().unit.get() == unit;
}

// An if or a while is decided in place when its jumps are linked and every block it may enter is
// of its own unit, so the run loop stays on the same store's indices.
bool BranchesInUnit(const Action& a, const Node& node) {
  if (a.else_at == Action::kUnlinked || (a.op == Op::While && a.loop_start == Action::kUnlinked)) {
    return false;
  }
  if (!BlockOfUnit(a, a.unit.get())) return false;
  return a.else_at == Action::kNoJump || BlockOfUnit(node[a.else_at], a.unit.get());
}

// How the action at its place in the node is done in place (see InPlace).
InPlace InPlaceOf(const Action& a, const Node& node) {
  if (!a.unit || a.target_slot == SlotLayout::kNone ||
      a.operand_slots.size() != a.operand_syms.size()) {
    return InPlace::kNone;
  }
  for (uint32_t at : a.operand_slots) {
    if (at == SlotLayout::kNone) return InPlace::kNone;
  }
  const size_t operands = a.operand_syms.size();
  switch (a.op) {
    case Op::Const: return a.assigns && a.literal ? InPlace::kLiteral : InPlace::kNone;
    case Op::Assign: return a.assigns ? InPlace::kCopy : InPlace::kNone;
    case Op::GC: return operands == 0 && a.reset_target ? InPlace::kLineEnd : InPlace::kNone;
    case Op::WhileStart: return operands == 0 ? InPlace::kResetOnly : InPlace::kNone;
    case Op::If:
    case Op::While:
      return operands == 1 && BranchesInUnit(a, node) ? InPlace::kBranch : InPlace::kNone;
    case Op::Sub: return operands == 3 && a.Target.empty() ? InPlace::kSub : InPlace::kNone;
    case Op::Call: return InPlace::kCall;
    case Op::Return: return operands == 1 ? InPlace::kReturn : InPlace::kNone;
    default: break;
  }
  if (operands != 2) return InPlace::kNone;
  switch (a.op) {
    case Op::Add: return InPlace::kAdd;
    case Op::Minus: return InPlace::kMinus;
    case Op::Mul: return InPlace::kMul;
    case Op::IntDiv: return InPlace::kIntDiv;
    case Op::Mod: return InPlace::kMod;
    case Op::Less: return InPlace::kLess;
    case Op::Greater: return InPlace::kGreater;
    case Op::LessEq: return InPlace::kLessEq;
    case Op::GreaterEq: return InPlace::kGreaterEq;
    case Op::Equal: return InPlace::kEqual;
    case Op::NotEqual: return InPlace::kNotEqual;
    case Op::Index: return InPlace::kIndex;
    case Op::And: return InPlace::kAnd;
    case Op::Or: return InPlace::kOr;
    default: return InPlace::kNone;
  }
}

}  // namespace

// Decided once per action when its code is loaded: an action done in place must be of a unit,
// with every name it reads or writes at an index of the unit's layout.
void DecideInPlace(Node& node) {
  for (Action& a : node) {
    a.in_place = static_cast<uint8_t>(InPlaceOf(a, node));
    if (a.in_place == static_cast<uint8_t>(InPlace::kNone)) continue;
    if (!a.operand_slots.empty()) a.first_at = a.operand_slots[0];
    if (a.operand_slots.size() > 1) a.second_at = a.operand_slots[1];
  }
}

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

namespace {

// Ends the calls whose bodies the run entered, innermost first, each as failed: every caller
// takes the failure, as a nested run's would. Gives Failed.
[[gnu::noinline]] Result FailEnteredCalls(Walk& walk) {
  while (walk.InCall()) {
    const CallEnd call = walk.LeaveBody();
    (void)LeaveCall(*call.caller, *call.action, *call.callee, true);
  }
  return Result::Failed;
}

// The end of an entered call's body (its last action, a return that halted it, or a return of
// `returned`, not null, done here): the caller takes the result. A result refused memory while
// it is copied fails the call.
[[gnu::noinline]] Result FinishCall(Interpreter& caller, const Action& call, Interpreter& callee,
                                    const Value* returned) {
  try {
    if (!returned) return LeaveCall(caller, call, callee, false);
    ReturnFromCall(caller, call, callee, *returned);
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(caller, call);
  }
}

// A for statement: its prologue, then the private copies bound and its body entered for the
// first pass, or the run going on after it when there is none. Gives where the run goes on.
[[gnu::noinline]] Result StartForInLoop(Interpreter& in, Walk& walk, const Action& a, bool in_unit,
                                        const Action** next) {
  VKR_TRY(Prologue(in, a, in_unit));
  try {
    ForPasses passes;
    StartFor(in, a, &passes);
    if (!BeginNextPass(in, a, &passes)) {
      EndFor(in, passes);
      *next = &a + 1;
    } else {
      *next = walk.EnterFor(&a, std::move(passes));
    }
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(in, a);
  }
}

// The end of a pass of the for whose body the loop runs: the next pass begins, or the for is
// over (every pass made, or the run halted) and the run goes on after it.
[[gnu::noinline]] Result EndForPass(Interpreter& in, Walk& walk, EnteredFor& f,
                                    const Action** next) {
  try {
    if (!in.halt && BeginNextPass(in, *f.statement, &f.passes)) {
      *next = walk.first();
    } else {
      EndFor(in, f.passes);
      *next = walk.LeaveFor();
    }
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(in, *f.statement);
  }
}

}  // namespace

// The node's actions in order. The if, else and while blocks they choose run in the same loop,
// and so do the bodies of the user functions they call (Walk): a call switches the loop to the
// callee's interpreter, and the end of the body switches it back to the caller's.
Result Interpreter::RunNode(const Node& node, const std::string& name) {
  Walk walk{node, name};
  Interpreter* in = this;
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
  // The body of an entered call ended, or returns `returned` (see FinishCall): the loop goes on
  // in the caller, after its call.
  const auto back_to_caller = [&](const Value* returned) {
    const CallEnd call = walk.LeaveBody();
    const Result taken = FinishCall(*call.caller, *call.action, *call.callee, returned);
    in = call.caller;
    in_unit = in->InUnit(*call.action);
    watch = in->halt || !in->Processes.empty();
    a = call.action + 1;
    return taken;
  };
  for (;;) {
    if (a == walk.end()) {
      if (EnteredFor* f = walk.InnermostFor()) {
        if (Failed(EndForPass(*in, walk, *f, &a))) return FailEnteredCalls(walk);
        in_unit = a < walk.end() && in->InUnit(*a);
        continue;
      }
      if (walk.Entered()) {
        a = walk.Leave();
        in_unit = in->InUnit(walk.node().front());
        continue;
      }
      if (!walk.InCall()) return Result::Ok;
      if (Failed(back_to_caller(nullptr))) return FailEnteredCalls(walk);
      continue;
    }
    if (watch) {
      if (in->halt) {
        if (!walk.InCall()) {
          walk.EndFors(*in);
          return Result::Ok;
        }
        if (Failed(back_to_caller(nullptr))) return FailEnteredCalls(walk);
        continue;
      }
      if (!in->Processes.empty()) in->checkChildProcesses();
      watch = in->halt || !in->Processes.empty();
    }
    if (in_unit && a->in_place == static_cast<uint8_t>(InPlace::kCall)) {
      // A call where the loop stands (after an action run in full, say) is entered, or run in
      // full, straight away.
      Interpreter* other = CallInPlace(*in, walk, *a);
      if (!other) return FailEnteredCalls(walk);
      a = other == in ? a + 1 : walk.first();
      in = other;
      in_unit = a < walk.end() && in->InUnit(*a);
      watch = in->halt || !in->Processes.empty();
      continue;
    }
    if (in_unit && a->in_place != static_cast<uint8_t>(InPlace::kNone)) {
      // Actions done in place, one after another until one must run in full. They may enter a
      // call or return from one, which switches the loop to the other interpreter, and may run
      // a call in full, which can change anything the loop watches: both are asked again.
      const Steps steps = StepsInPlace(in, walk, a, watch);
      if (!steps.at) return FailEnteredCalls(walk);
      const bool moved = steps.at != a || steps.in != in;
      const bool watched = watch;
      in = steps.in;
      a = steps.at;
      in_unit = a < walk.end() && in->InUnit(*a);
      watch = in->halt || !in->Processes.empty();
      // The steps stop at an action they could not do, which then runs in full here. What the
      // loop's top sees to comes first: the end of the node, and something to watch that the
      // steps brought about (a halt after a call, say; when nothing moved, that can only follow
      // a call made while going round a loop).
      if (a == walk.end() || (watch && (moved || !watched))) continue;
    }
    if (a->op == Op::Return && in_unit && walk.InCall()) {
      if (const Value* returned = ReturnedInPlace(*in->V, *a)) {
        if (Failed(back_to_caller(returned))) return FailEnteredCalls(walk);
        continue;
      }
    }
    if (a->op == Op::For && a->block && walk.HasRoom()) {
      if (Failed(StartForInLoop(*in, walk, *a, in_unit, &a))) return FailEnteredCalls(walk);
      in_unit = a < walk.end() && in->InUnit(*a);
      watch = in->halt || !in->Processes.empty();
      continue;
    }
    if (a->op == Op::Call) {
      EnteredCall entered;
      if (Failed(StartCall(*in, walk, *a, in_unit, &entered))) return FailEnteredCalls(walk);
      if (entered.callee) {
        a = walk.EnterBody(*in, entered, a);
        in = entered.callee;
      } else {
        ++a;
      }
      in_unit = a < walk.end() && in->InUnit(*a);
      watch = in->halt || !in->Processes.empty();
      continue;
    }
    // Statements move through the node (if, while, case) by the frame's position.
    Frame frame{walk.node(), walk.name()};
    frame.pc = static_cast<size_t>(a - walk.first());
    if (IsBranch(*a) && walk.HasRoom()) {
      Branch to;
      if (Failed(DecideInFull(*in, *a, frame, in_unit, &to))) return FailEnteredCalls(walk);
      if (to.block && !to.block->block) {
        // A block that was not linked to its statement (an action built alone) runs nested.
        if (Failed(in->RunBlock(*to.block))) return FailEnteredCalls(walk);
        to.block = nullptr;
      }
      watch = in->halt || !in->Processes.empty();
      a = walk.Take(to);
      in_unit = a < walk.end() && in->InUnit(*a);
      continue;
    }
    if (Failed(RunInFull(*in, *a, frame, in_unit))) return FailEnteredCalls(walk);
    in_unit = in->InUnit(*a);
    watch = in->halt || !in->Processes.empty();
    // A matching case ends the block it is in.
    a = frame.end_run ? walk.end() : walk.first() + frame.pc + 1;
  }
}

}  // namespace vkr
