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
