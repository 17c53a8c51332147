// Built-ins that load code into the calling interpreter (source, run, runf), fmt, and
// html_set_inner, which has nothing to act on in this build.
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/messages.h"
#include "builtins/catalogue.h"
#include "builtins/file_io.h"
#include "builtins/template_format.h"
#include "engine/family_turn.h"
#include "engine/handlers.h"
#include "engine/stack_guard.h"
#include "front/compile.h"

namespace vkr {
namespace {

// Code loaded while a line runs names its temporaries "_temp_r<k>_<n>" with a k of its own, so
// it never overwrites the temporaries of the line that loaded it, nor those of code loaded
// earlier whose functions may still run. A k is handed back only by a runf that removed every
// node compiled with it; other loads keep theirs for good.
class TempPrefixes {
 public:
  uint64_t Acquire() {
    std::lock_guard guard(lock_);
    if (free_.empty()) return next_++;
    uint64_t k = free_.back();
    free_.pop_back();
    return k;
  }
  void Release(uint64_t k) {
    std::lock_guard guard(lock_);
    free_.push_back(k);
  }
  static std::string Prefix(uint64_t k) { return "_temp_r" + std::to_string(k) + "_"; }

 private:
  std::mutex lock_;
  std::vector<uint64_t> free_;
  uint64_t next_ = 0;
};

TempPrefixes& Prefixes() {
  static auto* prefixes = new TempPrefixes();
  return *prefixes;
}

// Marks the interpreter as running loaded code for the scope. Loaded code nests like a call: code
// that loads itself meets the recursion limit.
class LoadScope {
 public:
  explicit LoadScope(Interpreter& in) : in_(in) {
    ++in_.loads_running;
    ++in_.depth;
  }
  ~LoadScope() {
    --in_.loads_running;
    --in_.depth;
  }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;

 private:
  Interpreter& in_;
};

// Compiles the text into the interpreter's code and runs its root node there: the loaded code
// reads and writes the caller's variables, and its functions stay callable.
Result LoadAndRun(Interpreter& in, const Action& a, const std::string& text) {
  if (NestingExhausted(in.depth)) return in.Error(a, msg::kRecursionDepth, msg::kRecursion);
  std::string root = in.Compile(text, TempPrefixes::Prefix(Prefixes().Acquire()));
  LoadScope loading(in);
  return in.Run(root);
}

Result Source(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  const std::string path = in.NamedStr(a.operand_syms[0]);
  std::string text, error;
  bool read;
  {
    BlockingSection wait(in);
    read = ReadWholeFile(path, &text, &error);
  }
  if (!read) return in.Error(a, error, msg::kSys);
  return LoadAndRun(in, a, text);
}

Result RunCode(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  return LoadAndRun(in, a, in.NamedStr(a.operand_syms[0]));
}

// The number of a "_node_<n>" name, or -1.
int64_t NodeNumber(const std::string& name) {
  static constexpr std::string_view kPrefix = "_node_";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  char* end = nullptr;
  long long n = std::strtoll(name.c_str() + kPrefix.size(), &end, 10);
  return *end == '\0' ? n : -1;
}

// runf TEXT: runs the text like run and gives the value of its root node's last action; the
// nodes added meanwhile are removed afterwards (they stay when the code fails).
Result RunForValue(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  if (NestingExhausted(in.depth)) return in.Error(a, msg::kRecursionDepth, msg::kRecursion);
  // Node names come from one counter, so every node added from here on has a number at least
  // this one.
  const int64_t first_new = NodeCounterValue();
  const uint64_t k = Prefixes().Acquire();
  Compiled compiled = GetCode(in.NamedStr(a.operand_syms[0]), TempPrefixes::Prefix(k));
  PrepareCode(compiled.nodes);
  Node root;
  if (auto it = compiled.nodes.find(compiled.root); it != compiled.nodes.end() && it->second) {
    root = *it->second;
  }
  // The collection step that ends the last line would drop the temporary holding the value.
  if (root.size() > 1) root.pop_back();
  auto root_node = std::make_shared<const Node>(root);
  compiled.nodes[compiled.root] = root_node;
  in.Code->Merge(std::move(compiled.nodes));
  {
    LoadScope loading(in);
    VKR_TRY(in.RunNode(*root_node, compiled.root));
  }
  Value result = root.empty() ? Value(Noth{}) : in.GetAny(root.back().target_sym);
  for (const std::string& name : in.Code->Names()) {
    if (NodeNumber(name) >= first_new) in.Code->Erase(name);
  }
  Prefixes().Release(k);
  in.Save(a.target_sym, std::move(result));
  return Result::Ok;
}

Result HtmlSetInner(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 2, 2));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  VKR_TRY(in.CheckDtype(a, 1, {Kind::Str}));
  return in.Error(a, msg::kNotInThisBuild, msg::kSys);
}

Result Format(Interpreter& in, const Action& a) {
  const Value* given = a.operand_syms.size() == 1 ? in.Operand(a, 0) : nullptr;
  if (!given || !given->Is(Kind::Str)) {
    VKR_TRY(in.CheckArgN(a, 1, 1));
    VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  }
  // The template's text is held while its holes are filled: a hole that runs code could rebind
  // the variable it came from.
  const Value held_template = *in.Operand(a, 0);
  in.SaveTarget(a, Value::FromText(Fmt(in, held_template.AsStr())));
  return Result::Ok;
}

}  // namespace

void RegisterCodeBuiltins(BuiltinRegistry& r) {
  r.Add("source", Source);
  r.Add("run", RunCode);
  r.Add("runf", RunForValue);
  r.Add("html_set_inner", HtmlSetInner);
  r.Add("fmt", Format);
}

}  // namespace vkr
