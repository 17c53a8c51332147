// Values of the store as JSON trees: what rpost sends and what server answers carry.
#pragma once
#include <string>

#include "engine/interpreter.h"
#include "json/json_writer.h"

namespace vkr {

// Ids and spans have two JSON forms. Reached as an item of a list or a value of a pair they are
// null; a variable named on its own (a server answer's member) is written as its record.
enum class JsonForm { kMember, kTopLevel };

struct JsonConversion {
  JsonNode node;
  std::string error;  // why the value has no JSON form (a list or pair that holds itself)
  bool ok() const { return error.empty(); }
};

// ints exactly as their decimal digits, floats rounded to doubles, strs as strings, bools,
// bytes as numbers, Nothing as 0, lists as arrays, pairs as objects whose members are the
// entries under int and str keys (other keys are left out), functions as {"Name", "Target",
// "Vars", "Node"} ("Vars" null for a built-in), arrays as arrays of their elements.
JsonConversion ValueToJson(const Interpreter& in, const Value& value, JsonForm form);
JsonConversion PairToJson(const Interpreter& in, const Pair& pair);
JsonConversion ListToJson(const Interpreter& in, const List& list);

}  // namespace vkr
