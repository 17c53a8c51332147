// The JSON form of the variables a server answer carries.
#pragma once
#include <string>
#include <vector>

#include "engine/interpreter.h"
#include "server/json_writer.h"

namespace vkr {

// The JSON form of a variable's value as a member of an answer: ints exactly, floats as
// doubles, lists and pairs converted member by member, and the records of functions, ids and
// spans as objects with their fields in order.
JsonNode AnswerValue(const Interpreter& in, const Value& value);

// The answer object: one member per requested name (a name given twice gives one member); a
// name that no interpreter of the chain binds is null.
JsonObject AnswerObject(const Interpreter& in, const std::vector<std::string>& names);

}  // namespace vkr
