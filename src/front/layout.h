// Code layout: physical lines into logical lines, and indentation into named nodes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/source_prep.h"

namespace vkr {

// One logical line during layout.
struct CodePart {
  std::string Line;         // trimmed physical lines joined by line feeds, literals as placeholders
  std::string LineOG;       // the same with the literals' contents restored
  int64_t Indentation = 0;  // leading spaces (" " only) of the first physical line
  int64_t N = 0;            // zero-based number of the first physical line
  std::string TargetNode;   // node of the line's indented block, empty when it has none
  // Set when the layout already knows the line cannot mean what it says: it compiles to a
  // syntax error with this message, reported at ErrorN with ErrorSource as the line's text.
  std::string Error;
  int64_t ErrorN = 0;
  std::string ErrorSource;
};

// Joins the physical lines of a prepared text (literals out, comments out) into logical lines:
// a line goes on while a bracket or a literal is open. Blank lines are skipped. An unclosed tail
// becomes one part whose error names the bracket or literal left open, at the line it opened;
// a line indented with a tab is an error too.
std::vector<CodePart> SplitLogicalLines(std::string_view prepared, const LiteralTable& strings);

struct NodeLayout {
  std::vector<std::pair<std::string, std::vector<CodePart>>> nodes;  // in naming order, root last
  std::string root;
};

// Nests blocks by indentation and names them from the process-wide node counter: the deepest
// first, left to right, the root last. A first line that is indented sets the base level; lines
// indented less than that count as base level. A header whose lines below it use two amounts of
// indentation keeps the last block; it gets an error at the first line of the block it loses.
NodeLayout NestBlocks(std::vector<CodePart> parts);

}  // namespace vkr
