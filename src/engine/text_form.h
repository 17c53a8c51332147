// The text of every value: what print writes, what lists and pairs show, what keys are made of.
#pragma once
#include <string>

#include "engine/interpreter.h"

namespace vkr {

std::string IntText(const Int& i);
std::string FloatText(const Float& f);
// What print writes for a value (a str without quotes).
std::string Stringify(const Interpreter& in, const Value& value);
std::string ListString(const List& list, const Interpreter& in);
std::string PairString(const Pair& pair, const Interpreter& in);
// "kind.[e1, e2]"; the empty span is "noth.[]".
std::string StringSpan(const Interpreter& in, const Span& span);
std::string ArrayString(const Array& array);

}  // namespace vkr
