// Code records: source lines, actions, nodes and the node map, with their text forms.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/slot_layout.h"
#include "base/symbols.h"

namespace vkr {

// Resolved action kinds; Call means "look the Type up as a function value".
enum class Op : uint8_t {
#define OP(name, text, exempt, block, handler) name,
#include "front/opcodes.def"
#undef OP
};

// The Op for an action Type text (Op::Call for every other text).
Op OpFromType(std::string_view type);
// Whether the operands of this Op need not be declared.
bool OpIsDeclarationExempt(Op op);
// Whether this Op runs the node its Target names: a block statement, an else, a function.
bool OpRunsBlock(Op op);

// One logical source line, shared by every action compiled from it.
struct SourceLine {
  std::string Source;  // the line as written, literals restored
  int64_t N = 0;       // zero-based physical line where it begins
};

struct Action;
using Node = std::vector<Action>;
using NodePtr = std::shared_ptr<const Node>;

// One compiled instruction.
struct Action {
  std::string Target;
  std::string Type;
  std::vector<std::string> Variables;
  std::shared_ptr<const SourceLine> Source;  // null only on the "GC" that ends a line

  // Resolved at compile time (Resolve) so the run loop never parses text: the kind of the
  // Type, and the symbols of Target and of each of the Variables.
  Op op = Op::Call;
  Sym target_sym = 0;
  Sym type_sym = 0;
  std::vector<Sym> operand_syms;
  // What the run loop does before the action: check that every operand is declared, and bind
  // the target to Nothing (not for "++", "--", "&=", nor when the target is also an operand).
  bool check_operands = false;
  bool reset_target = false;
  // A "=" of one operand, or a "const" whose literal was read at load time (set then): an
  // action that cannot fail and stores its value into its target, done without a reset first.
  bool assigns = false;

  // The unit of code this action belongs to, when it was compiled with one (see AssignSlots),
  // and the indices its target and operands have in that unit's layout. In a store laid out
  // for the unit those names are found by index; anywhere else (code loaded at run time into
  // another unit's store) by name, which finds the same bindings.
  std::shared_ptr<const SlotLayout> unit;
  uint32_t target_slot = SlotLayout::kNone;
  std::vector<uint32_t> operand_slots;
  // The index of the name a call calls (type_sym), kNone when the unit never binds that name:
  // a store laid out for the unit then binds it only by name, if at all.
  uint32_t type_slot = SlotLayout::kNone;
  // The index of that name in the layout of the text's root (unit->root), kNone when the root
  // never names it or the action is of the root's own unit.
  uint32_t root_type_slot = SlotLayout::kNone;

  // How the run loop does this action in place, and the indices of its first two operands
  // copied out of operand_slots for it: decided by the engine when the code is loaded (0: the
  // action always runs in full). The front end neither sets nor reads them, as `literal`.
  uint8_t in_place = 0;
  uint32_t first_at = SlotLayout::kNone;
  uint32_t second_at = SlotLayout::kNone;

  // The block node the Target names, when it was compiled with this action (linked when the code
  // is loaded); blocks then run without a lookup by name.
  NodePtr block;

  // Where an if or a while jumps, as indices into its own node, linked when the code is compiled
  // (LinkJumps): the line's else (kNoJump: the line has none) and, for a while, its line's
  // "while_start" (kNoJump: none). An action built alone is kUnlinked and finds them by scanning.
  static constexpr uint32_t kUnlinked = ~uint32_t{0};
  static constexpr uint32_t kNoJump = kUnlinked - 1;
  uint32_t else_at = kUnlinked;
  uint32_t loop_start = kUnlinked;

  // For Op::Const: the literal's value, read once by the engine when the code is loaded (null:
  // read it when run). The front end neither sets nor reads this cache; only the engine knows
  // what it holds (see LoadedLiteral).
  std::shared_ptr<const void> literal;

  // For Op::SyntaxError: the report message ("syntax error: ...").
  std::string message;

  // Fills op, target_sym, type_sym and operand_syms from the text fields.
  void Resolve();
  // Derives check_operands, reset_target and assigns from op, target_sym and operand_syms.
  void SetRunFlags();
  // "action:%s,%s,%s;%d,%s": Target, Type, Variables joined by ",", Source.N, Source.Source.
  std::string String() const;
  // The inverse of String(); resolves the result.
  static Action Parse(std::string_view text);
};

using NodeMap = std::unordered_map<std::string, NodePtr>;

// The else an if or while at `pc` may take: the action two places after it, since the
// statement's line ends with its "GC" action and the else line follows directly. A malformed
// else line compiles to a syntax-error action with the same Type: it is no else. kNoJump: none.
uint32_t FindElse(const Node& node, size_t pc);
// The "while_start" a while at `pc` goes back to: the nearest one before it, or kNoJump.
uint32_t FindLoopStart(const Node& node, size_t pc);
// Links the jumps of every if and while of the node (else_at, loop_start), so that running them
// needs no scan. The indices stay right in a copy of the node, and in one without its closing
// "GC" action, the only change made to compiled nodes.
void LinkJumps(Node& node);

// The process-wide node counter: node names are "_node_%d" with its value, never reused.
int64_t NodeCounterValue();
std::string TakeNodeName();

// Prints every node: its name and ":" on a line, then "  %s <-[%s]- %s\n" per action.
void PrintActs(const NodeMap& code);

// The name of the copy a `for` walks for its iterable at operand i: named after its body node
// and the walked variable.
inline Sym ForCopySym(const Action& a, size_t i) {
  return Intern("_for" + a.Target + "_" + a.Variables[i]);
}

}  // namespace vkr
