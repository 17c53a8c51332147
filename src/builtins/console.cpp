// Console built-ins: print and out.
#include <string>

#include "builtins/catalogue.h"
#include "engine/output.h"
#include "value/text_form.h"

namespace vkr {
namespace {

// Writes the arguments' texts separated by spaces; "print" called by its own name ends the line.
Result Print(Interpreter& in, const Action& a) {
  std::string text;
  for (size_t i = 0; i < a.vars.size(); ++i) {
    if (i > 0) text += ' ';
    const Value* v = in.Lookup(a.vars[i]);
    text += v ? Stringify(in, *v) : "Nothing";
  }
  if (a.Type == "print") text += '\n';
  Out(text);
  return Result::Ok;
}

}  // namespace

void RegisterConsoleBuiltins(BuiltinRegistry& r) {
  r.Add("print", Print);
  r.Add("out", Print);
}

}  // namespace vkr
