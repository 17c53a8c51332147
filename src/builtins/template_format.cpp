// Template formatting: name holes, expression holes run in a temporary interpreter.
#include "builtins/template_format.h"

#include "builtins/template_holes.h"
#include "engine/copy.h"
#include "engine/text_form.h"

namespace vkr {
namespace {

// Every occurrence of `from` in `text` replaced by `to`, left to right, without rescanning
// replaced text.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t at = 0;
  for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out += to;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Runs the inside of a hole as code on copies of the caller's own variables and gives the text
// of its last action's result. Nothing the code does reaches the caller.
std::string ExpressionHole(const Interpreter& caller, const std::string& code) {
  std::string root;
  std::shared_ptr<Interpreter> scratch = Interpreter::NewInterpreter(code, ".", &root);
  caller.V->ForEachName([&](Sym name, uint64_t slot) {
    scratch->Save(name, CopyValue(*scratch, caller.V->At(slot).value, caller));
  });
  NodePtr node = scratch->Code->Find(root);
  if (!node) return "";
  // The collection step that ends the line would drop the temporary holding the result.
  Node actions = *node;
  if (!actions.empty() && actions.back().op == Op::GC) actions.pop_back();
  if (actions.empty()) return "";
  // A failure has printed its report; the hole takes whatever the last target holds.
  (void)scratch->RunNode(actions, root);
  return HoleText(*scratch, scratch->GetAny(actions.back().target_sym));
}

}  // namespace

std::string FillHole(Interpreter& in, const std::string& inside) {
  if (const uint64_t* slot = in.V->Find(Intern(inside))) {
    return HoleText(in, in.V->At(*slot).value);
  }
  return ExpressionHole(in, inside);
}

std::string HoleText(const Interpreter& in, const Value& value) {
  switch (value.kind()) {
    case Kind::Str: return value.AsStr();
    case Kind::Int: return IntText(value.AsInt());
    case Kind::Float: return FloatText(value.AsFloat());
    case Kind::Bool: return value.AsBool() ? "true" : "false";
    case Kind::Byte: return std::to_string(value.AsByte());
    case Kind::Func: return "func." + value.AsFunc()->Name;
    case Kind::List: return ListString(value.AsList(), in);
    case Kind::Pair: return PairString(value.AsPair(), in);
    case Kind::Arr: return ArrayString(value.AsArr());
    default: return "";
  }
}

std::string Fmt(Interpreter& in, std::string_view text) {
  std::string filled(text);
  // The holes are those of the template as written, found once before any replacement.
  for (const std::string& hole : FindHoles(text)) {
    std::string replacement = FillHole(in, hole.substr(1, hole.size() - 2));
    filled = ReplaceAll(filled, hole, replacement);
  }
  return filled;
}

}  // namespace vkr
