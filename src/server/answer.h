// The JSON object of the variables a server answer carries.
#pragma once
#include <string>
#include <vector>

#include "engine/interpreter.h"
#include "json/json_writer.h"

namespace vkr {

// One member per requested name (a name given twice gives one member), each the variable's
// value in its top-level JSON form. A name that no interpreter of the chain binds, and a value
// with no JSON form (a list or pair that holds itself), are null.
JsonObject AnswerObject(const Interpreter& in, const std::vector<std::string>& names);

}  // namespace vkr
