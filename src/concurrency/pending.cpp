// Statements whose engines are not built yet report that plainly instead of misbehaving.
#include "engine/handlers.h"

namespace vkr {
namespace {
Result NotBuilt(Interpreter& in, const Action& a) {
  return in.Error(a, "not available in this build: " + a.Type, "sys");
}
}  // namespace

Result StmtProcess(Interpreter& in, const Action& a, Frame&) { return NotBuilt(in, a); }
Result StmtPool(Interpreter& in, const Action& a, Frame&) { return NotBuilt(in, a); }
Result StmtPool2(Interpreter& in, const Action& a, Frame&) { return NotBuilt(in, a); }
void Interpreter::checkChildProcesses() {}

}  // namespace vkr
