// The front end's entry point: from a whole text to its node map.
#pragma once
#include <string>
#include <string_view>

#include "front/action.h"

namespace vkr {

struct Compiled {
  NodeMap nodes;
  std::string root;  // "_node_%d": the last node name handed out for this text
};

// Compiles a script, console entry or loaded text. Temporaries are named temp_prefix + "%d",
// numbered from 0 on every logical line; nested compiles (code loaded while a line runs) pass
// a prefix of their own so they never overwrite the loading line's temporaries.
// Never fails: malformed lines become Op::SyntaxError actions.
Compiled GetCode(std::string_view text, std::string_view temp_prefix = "_temp_");

}  // namespace vkr
