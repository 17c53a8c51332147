// Reading JSON text into new pairs and lists of the store.
#pragma once
#include <string_view>

#include "engine/interpreter.h"

namespace vkr {

// A new pair from a JSON object text: strings become strs, every number a float (-0 the
// negative zero), true and false bools, null Nothing, objects pairs under str keys, arrays
// lists. Valid JSON whose top value is not an object gives the empty pair. Text that is not
// JSON (or nests deeper than the reader goes) gives the empty pair too, and with `error` set
// says why: "invalid JSON: " and the reader's reason with its line and column. Members go into
// `in`'s store.
Pair JsonPair(Interpreter& in, std::string_view text, std::string* error = nullptr);
// A new list from a JSON array text, by the same rules; anything else gives the empty list.
List JsonList(Interpreter& in, std::string_view text);

}  // namespace vkr
