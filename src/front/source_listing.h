// The "-source" listing: a script's text framed by two rules.
#pragma once
#include <string>
#include <string_view>

namespace vkr {

// A rule of underscores as wide as the longest line (in code points, each bad UTF-8 byte
// counting as one), every line, and the rule again, each followed by "\n". Lines are cut at
// line feeds only, so a carriage return stays part of its line. The empty text gives three
// empty lines.
std::string ShowSource(std::string_view text);

}  // namespace vkr
