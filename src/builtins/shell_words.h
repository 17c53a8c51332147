// Cutting a shell command line into program words, with quotes and backslash escapes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

// The words of a command text. Blanks (space, tab) outside quotes separate words; single and
// double quotes group text without separating it; a backslash keeps the next character as it
// is, inside quotes too; a final lone backslash is kept. Bad UTF-8 bytes read as U+FFFD. No
// word is empty.
std::vector<std::string> GetParts(std::string_view text);

}  // namespace vkr
