// Code records: action kinds, resolution, the one-line text form, node naming and the listing.
#include "front/action.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace vkr {
namespace {

// One row per Op: `exempt` says the operands need not be declared, and `runs_block` says the
// action runs the node its Target names.
struct OpInfo {
  std::string_view text;
  bool exempt;
  bool runs_block;
};

// The rows are built from the same opcodes.def as enum Op and in the same order, so kOps[i]
// describes static_cast<Op>(i), and the lookups below index by that.
constexpr OpInfo kOps[] = {
#define OP(name, text, exempt, block, handler) {text, exempt, block},
#include "front/opcodes.def"
#undef OP
};

const std::unordered_map<std::string_view, Op>& OpsByText() {
  // The map is built once, on the first call, and never freed. Its keys are views of the string
  // literals in kOps, which live as long as the program.
  static const auto* table = [] {
    auto* map = new std::unordered_map<std::string_view, Op>();
    for (size_t i = 0; i < std::size(kOps); ++i) {
      // An empty text marks a kind no Type text names: a syntax error, set by the compiler by
      // hand, and Call, the kind of every text not listed.
      if (!kOps[i].text.empty()) map->emplace(kOps[i].text, static_cast<Op>(i));
    }
    return map;
  }();
  return *table;
}

// Shared by every compile in the process; fetch_add gives each caller a distinct value, even
// across threads.
std::atomic<int64_t> node_counter{0};

// A decimal integer with an optional sign; 0 when the text is not one (or does not fit).
int64_t ParseLineNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  // Only the first sign is read, so a lone "+" or "-" returns 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    // Overflow check made before multiplying. With value 922337203685477580, a '7' passes
    // (INT64_MAX), but an '8' fails because 922337203685477580 > 922337203685477579, and the
    // result is 0.
    if (value > (INT64_MAX - (c - '0')) / 10) return 0;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

Op OpFromType(std::string_view type) {
  const auto& table = OpsByText();
  auto it = table.find(type);
  // A Type text not in the table is not an error: it becomes Call.
  return it == table.end() ? Op::Call : it->second;
}

bool OpIsDeclarationExempt(Op op) {
  // An Op value past the table reads as false rather than out of bounds.
  size_t i = static_cast<size_t>(op);
  return i < std::size(kOps) && kOps[i].exempt;
}

bool OpRunsBlock(Op op) {
  size_t i = static_cast<size_t>(op);
  return i < std::size(kOps) && kOps[i].runs_block;
}

uint32_t FindElse(const Node& node, size_t pc) {
  const size_t at = pc + 2;
  if (at >= node.size() || node[at].op != Op::Else) return Action::kNoJump;
  return static_cast<uint32_t>(at);
}

uint32_t FindLoopStart(const Node& node, size_t pc) {
  // The scan starts below pc, so the while at pc is never its own start. It is clamped to the
  // node's size, and the unsigned `at-- > 0` test stops at index 0 without wrapping.
  for (size_t at = std::min(pc, node.size()); at-- > 0;) {
    if (node[at].op == Op::WhileStart) return static_cast<uint32_t>(at);
  }
  return Action::kNoJump;
}

void LinkJumps(Node& node) {
  for (size_t pc = 0; pc < node.size(); ++pc) {
    Action& a = node[pc];
    // Other actions keep else_at and loop_start as kUnlinked.
    if (a.op != Op::If && a.op != Op::While) continue;
    a.else_at = FindElse(node, pc);
    if (a.op == Op::While) a.loop_start = FindLoopStart(node, pc);
  }
}

void Action::Resolve() {
  // Resolve recomputes op from Type, so an op set by hand is overwritten and must be set again
  // afterwards.
  op = OpFromType(Type);
  target_sym = Intern(Target);
  type_sym = Intern(Type);
  operand_syms.clear();
  operand_syms.reserve(Variables.size());
  for (const std::string& v : Variables) operand_syms.push_back(Intern(v));
  SetRunFlags();
}

void Action::SetRunFlags() {
  check_operands = !OpIsDeclarationExempt(op) && !operand_syms.empty();
  // If the target is also an operand, resetting it first would erase the operand's value before
  // the action reads it.
  reset_target = op != Op::Inc && op != Op::Dec && op != Op::RefAssign;
  for (Sym operand : operand_syms) {
    if (operand == target_sym) reset_target = false;
  }
  // Requires reset_target, so "x = x" does not count as assigns.
  assigns = reset_target && op == Op::Assign && operand_syms.size() == 1;
}

std::string Action::String() const {
  std::string out = "action:";
  out += Target;
  out += ',';
  out += Type;
  out += ',';
  for (size_t i = 0; i < Variables.size(); ++i) {
    if (i > 0) out += ',';
    out += Variables[i];
  }
  out += ';';
  out += std::to_string(Source ? Source->N : 0);
  out += ',';
  if (Source) out += Source->Source;
  return out;
}

Action Action::Parse(std::string_view text) {
  Action act;
  // For "action:x,=,a;3,x = a, b", head is "action:x,=,a" and tail is "3,x = a, b", giving N 3 and
  // Source "x = a, b".
  size_t semi = text.find(';');
  std::string_view head = text.substr(0, semi);
  std::string_view tail =
      semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);

  // Only the first "," of the tail separates: the source text keeps every other comma.
  auto line = std::make_shared<SourceLine>();
  size_t comma = tail.find(',');
  line->N = ParseLineNumber(tail.substr(0, comma));
  if (comma != std::string_view::npos) line->Source = std::string(tail.substr(comma + 1));
  act.Source = std::move(line);

  // Drops the 7-character "action:" prefix; a head no longer than that leaves one empty Target.
  head = head.size() > 7 ? head.substr(7) : std::string_view();
  size_t field = 0;
  while (true) {
    size_t next = head.find(',');
    std::string piece(head.substr(0, next));
    // Field 0 is the Target, field 1 the Type, and every later field is a Variable.
    if (field == 0) {
      act.Target = std::move(piece);
    } else if (field == 1) {
      act.Type = std::move(piece);
    } else {
      act.Variables.push_back(std::move(piece));
    }
    ++field;
    if (next == std::string_view::npos) break;
    head = head.substr(next + 1);
  }
  act.Resolve();
  return act;
}

int64_t NodeCounterValue() { return node_counter.load(); }

// fetch_add returns the value before the increment, so the first name handed out is "_node_0".
std::string TakeNodeName() { return "_node_" + std::to_string(node_counter.fetch_add(1)); }

void PrintActs(const NodeMap& code) {
  std::string out;
  for (const auto& [name, node] : code) {
    out += name;
    out += ":\n";
    // A null node prints only its name line.
    if (!node) continue;
    for (const Action& act : *node) {
      out += "  ";
      out += act.Target;
      out += " <-[";
      out += act.Type;
      out += "]- ";
      for (size_t i = 0; i < act.Variables.size(); ++i) {
        if (i > 0) out += ", ";
        out += act.Variables[i];
      }
      out += '\n';
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace vkr
