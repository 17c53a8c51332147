// The handlers of the actions, one per opcode family; front/opcodes.def names the handler of
// each op, and the run loop's dispatch is generated from it.
#pragma once
#include "engine/interpreter.h"

namespace vkr {

// Operators (operators.cpp).
Result OpArithmetic(Interpreter& in, const Action& a, Frame& f);  // + - * / // % ^
Result OpCompare(Interpreter& in, const Action& a, Frame& f);     // < > <= >=
Result OpEquality(Interpreter& in, const Action& a, Frame& f);    // == !=
Result OpLogic(Interpreter& in, const Action& a, Frame& f);       // and or
Result OpNot(Interpreter& in, const Action& a, Frame& f);
Result OpIncDec(Interpreter& in, const Action& a, Frame& f);     // ++ --
Result OpAssign(Interpreter& in, const Action& a, Frame& f);     // =
Result OpRefAssign(Interpreter& in, const Action& a, Frame& f);  // &=

// Literals, containers and indexing (literals.cpp).
// Readies freshly compiled nodes: reads every literal once, so running a "const" only copies a
// value, and links each block statement to the node it runs.
void PrepareCode(NodeMap& nodes);
Result OpConst(Interpreter& in, const Action& a, Frame& f);
Result OpPair(Interpreter& in, const Action& a, Frame& f);
Result OpDeep(Interpreter& in, const Action& a, Frame& f);
Result OpSub(Interpreter& in, const Action& a, Frame& f);
Result OpIndex(Interpreter& in, const Action& a, Frame& f);  // ' and ''

// Statements (statements.cpp).
// Where an if or a while sends the run: the statement whose block runs next (the if or while
// itself, or its else; nullptr when no block runs), and the position in the statement's node
// the run goes on from once that block is done, as Frame::pc.
struct Branch {
  const Action* block = nullptr;
  size_t resume = 0;
};
// The branch of the if or while `a`, at `pc` in `node`, whose condition `holds` or not. An if
// runs its block when the condition holds, else its else's block, and goes on after its else. A
// while runs its block and goes back to its line's "while_start", where the condition is
// computed again; once it fails, it runs its else's block and goes on after its else. Without an
// else the run goes on at the statement's own line end. The jumps were linked when the code was
// compiled; an action built alone finds them afresh.
inline Branch BranchOf(const Action& a, const Node& node, size_t pc, bool holds) {
  const uint32_t else_at = a.else_at == Action::kUnlinked ? FindElse(node, pc) : a.else_at;
  const Action* e = else_at == Action::kNoJump ? nullptr : &node[else_at];
  const size_t after = e ? pc + 2 : pc;
  if (!holds) return {e, after};
  if (a.op == Op::While) {
    const uint32_t start =
        a.loop_start == Action::kUnlinked ? FindLoopStart(node, pc) : a.loop_start;
    if (start != Action::kNoJump) return {&a, start};
  }
  return {&a, after};
}
// Reads the condition of the if or while at f.pc (reporting one that is not a bool) and gives
// its branch, without running any block.
Result DecideBranch(Interpreter& in, const Action& a, const Frame& f, Branch* to);
Result StmtIf(Interpreter& in, const Action& a, Frame& f);
Result StmtWhile(Interpreter& in, const Action& a, Frame& f);
// Marks where a while line's condition begins (StmtWhile steps back to it); running it does
// nothing.
inline Result StmtWhileStart(Interpreter&, const Action&, Frame&) { return Result::Ok; }
Result StmtFor(Interpreter& in, const Action& a, Frame& f);
Result StmtRepeat(Interpreter& in, const Action& a, Frame& f);
Result StmtSwitch(Interpreter& in, const Action& a, Frame& f);
Result StmtCase(Interpreter& in, const Action& a, Frame& f);
Result StmtFunc(Interpreter& in, const Action& a, Frame& f);
Result StmtReturn(Interpreter& in, const Action& a, Frame& f);
Result StmtGC(Interpreter& in, const Action& a, Frame& f);
// Stops the run on a spent line budget: halts it, and reports the stop once when that was asked.
Result StopForLineBudget(Interpreter& in, const Action& a);
Result StmtError(Interpreter& in, const Action& a, Frame& f);
Result StmtExcept(Interpreter& in, const Action& a, Frame& f);

// Host programs: calls the handler the built-ins register (library.cpp).
Result OpShell(Interpreter& in, const Action& a, Frame& f);  // $ and $$

// Parallel work: calls the handlers concurrency/ registers (library.cpp).
Result StmtProcess(Interpreter& in, const Action& a, Frame& f);
Result StmtPool(Interpreter& in, const Action& a, Frame& f);
Result StmtPool2(Interpreter& in, const Action& a, Frame& f);

}  // namespace vkr
