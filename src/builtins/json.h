// Reading JSON text into new pairs and lists of the store.
#pragma once
#include <string_view>

#include "engine/interpreter.h"

namespace vkr {

// A new pair from a JSON object text: strings become strs, every number a float, true and
// false bools, null Nothing, objects pairs under str keys, arrays lists. Text that is not JSON,
// or whose top value is not an object, gives the empty pair. Members go into `in`'s store.
Pair JsonPair(Interpreter& in, std::string_view text);
// A new list from a JSON array text, by the same rules; anything else gives the empty list.
List JsonList(Interpreter& in, std::string_view text);

}  // namespace vkr
