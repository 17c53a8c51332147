// The passes of a for statement: what each of its iterables walks and how far the loop has gone,
// so that the run loop can run the body pass after pass itself, as it runs a while's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {

// One iterable of a for statement: its private copy's name, the loop variable, and for a str
// the text with a cursor, so that each pass takes the next code point without rescanning.
struct ForWalk {
  Sym copy = 0;
  Sym var = 0;
  uint32_t copy_at = SlotLayout::kNone;  // the copy's index in the for's unit
  uint32_t var_at = SlotLayout::kNone;   // the variable's index in the for's unit
  Kind kind = Kind::Noth;
  std::string text;
  size_t cursor = 0;
};

// A for statement's walk: one ForWalk per iterable, the passes to make (iterables of different
// lengths stop together, at the end of the shortest) and the passes begun.
struct ForPasses {
  std::vector<ForWalk> walks;
  uint64_t passes = 0;
  uint64_t begun = 0;
};

// Binds each iterable's private copy (the for walks the value it had when the for began) and
// counts the passes.
void StartFor(Interpreter& in, const Action& a, ForPasses* f);
// Binds each loop variable to its iterable's next element; false, binding nothing, once every
// pass was begun.
bool BeginNextPass(Interpreter& in, const Action& a, ForPasses* f);
// BeginNextPass in its commonest case, on the store's cells: one iterable, a list or a span, whose
// copy and variable are bound at their indices, the variable's cell unshared, and an element
// that is not noth. Allocates nothing, so it cannot throw. False, having done nothing, when
// BeginNextPass must do the pass.
bool BeginNextPassInPlace(Interpreter& in, const Action& a, ForPasses* f);
// Unbinds the private copies, once the for is over.
void EndFor(Interpreter& in, const ForPasses& f);

}  // namespace vkr
