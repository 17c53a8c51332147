// Template formatting: filling the brace holes of a text with variables and expression values.
#pragma once
#include <string>
#include <string_view>

#include "engine/interpreter.h"

namespace vkr {

// The text a value leaves in a hole: strs without quotes, numbers and bools as printed, a byte
// as its bare number, a function as "func.NAME", lists, pairs and arrays in their printed form;
// spans, ids and Nothing leave nothing.
std::string HoleText(const Interpreter& in, const Value& value);

// The text that fills a hole with the given inside (the hole without its braces): the text of
// the caller's own variable of that name, else the text of the value the inside gives when run
// as code on copies of the caller's own variables (a failure prints its report).
std::string FillHole(Interpreter& in, const std::string& inside);

// Fills every hole of the template in turn. A hole whose inside names a variable of the
// caller's own store takes that variable's text; any other hole is run as code in a temporary
// interpreter holding copies of the caller's own variables, and takes the text of the value its
// last action gives. A failing hole prints its report and is filled all the same. Every
// occurrence of a hole's text is replaced at once. The caller's variables never change.
std::string Fmt(Interpreter& in, std::string_view text);

}  // namespace vkr
