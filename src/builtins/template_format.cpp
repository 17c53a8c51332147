// Template formatting: name holes, expression holes run in a temporary interpreter.
#include "builtins/template_format.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/int_digits.h"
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

// The text of a hole whose inside, interned as `name`, may name a variable of the caller's own.
std::string FillNamedHole(Interpreter& in, const std::string& inside, Sym name) {
  if (const uint64_t* slot = in.V->Find(name)) return HoleText(in, in.V->At(*slot).value);
  return ExpressionHole(in, inside);
}

// A template's holes, each with its place, its inside (the hole without its braces) as text and
// as a name.
struct TemplateHoles {
  std::string text;
  std::vector<HoleSpan> spans;
  std::vector<std::string> holes;
  std::vector<std::string> insides;
  std::vector<Sym> names;
  // Whether every opening brace of the template begins a hole.
  bool braces_open_holes = false;
};

// The holes of the template, found once for the last few templates this thread filled: a loop
// fills the same template again and again. The handle given is the remembered one: a hole that
// runs code can fill templates itself and push this one out, so a caller that runs code copies
// the handle first.
const std::shared_ptr<const TemplateHoles>& HolesOf(std::string_view text) {
  constexpr size_t kRemembered = 8;
  thread_local std::vector<std::shared_ptr<const TemplateHoles>> recent;
  thread_local size_t oldest = 0;
  for (const auto& known : recent) {
    if (known->text == text) return known;
  }
  auto found = std::make_shared<TemplateHoles>();
  found->text = std::string(text);
  found->spans = FindHoleSpans(text);
  for (const HoleSpan& span : found->spans) {
    found->holes.emplace_back(text.substr(span.begin, span.length));
    found->insides.push_back(found->holes.back().substr(1, span.length - 2));
    found->names.push_back(Intern(found->insides.back()));
  }
  found->braces_open_holes =
      static_cast<size_t>(std::count(text.begin(), text.end(), '{')) == found->spans.size();
  if (recent.size() < kRemembered) return recent.emplace_back(std::move(found));
  recent[oldest] = std::move(found);
  const auto& kept = recent[oldest];
  oldest = (oldest + 1) % kRemembered;
  return kept;
}

// Appends the text a value leaves in a hole: strs and ints written at once, the others through
// HoleText. Gives whether the appended text may hold an opening brace (an int's digits never do).
bool AppendHoleText(std::string& out, const Interpreter& in, const Value& value) {
  if (value.IsSmallInt()) {
    out += IntDigits(value.SmallIntValue()).view();
    return false;
  }
  const size_t from = out.size();
  if (value.Is(Kind::Str)) {
    out += value.AsStr();
  } else {
    out += HoleText(in, value);
  }
  return std::memchr(out.data() + from, '{', out.size() - from) != nullptr;
}

// Fills the template in one pass, where that gives what filling hole after hole gives: every
// hole names a variable of the caller's own, every opening brace of the template begins a hole,
// and no filling holds an opening brace. A hole's text begins with an opening brace and ends at
// the first closing brace after its first character, so then each hole's text is found only where
// a hole of that text stands, before and after the holes before it are filled. Gives false,
// with `out` left unfinished, when the one pass would not do.
bool FillInOnePass(Interpreter& in, const TemplateHoles& holes, std::string& out) {
  if (!holes.braces_open_holes) return false;
  const std::string_view text = holes.text;
  size_t at = 0;
  for (size_t k = 0; k < holes.spans.size(); ++k) {
    const uint64_t* slot = in.V->Find(holes.names[k]);
    if (!slot) return false;
    const HoleSpan& span = holes.spans[k];
    out.append(text, at, span.begin - at);
    if (AppendHoleText(out, in, in.V->At(*slot).value)) return false;
    at = span.begin + span.length;
  }
  out.append(text, at, std::string_view::npos);
  return true;
}

}  // namespace

std::string FillHole(Interpreter& in, const std::string& inside) {
  return FillNamedHole(in, inside, Intern(inside));
}

std::string HoleText(const Interpreter& in, const Value& value) {
  switch (value.kind()) {
    case Kind::Str: return value.AsStr();
    case Kind::Int: {
      if (!value.IsSmallInt()) return IntText(value.AsInt());
      return std::string(IntDigits(value.SmallIntValue()).view());
    }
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
  // The holes are those of the template as written, found once before any replacement. The one
  // pass runs no code, so it reads the remembered holes without a handle of its own.
  std::string filled;
  if (FillInOnePass(in, *HolesOf(text), filled)) return filled;
  const std::shared_ptr<const TemplateHoles> holes = HolesOf(text);
  filled = text;
  for (size_t k = 0; k < holes->holes.size(); ++k) {
    std::string replacement = FillNamedHole(in, holes->insides[k], holes->names[k]);
    filled = ReplaceAll(filled, holes->holes[k], replacement);
  }
  return filled;
}

}  // namespace vkr
