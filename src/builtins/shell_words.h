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

// A hole of a command text: its place (bytes from the start, braces included) and the text
// that fills it.
struct FilledHole {
  size_t begin = 0;
  size_t length = 0;
  std::string value;
};

// The words of a command text whose holes are filled after it has been cut: the text is split
// as above with each hole standing for one ordinary character of the word it is in, and the
// hole's value goes into that word as it is, blanks, quotes and backslashes included. So a hole
// never adds or removes a word; a word made only of holes is kept even when they are all empty.
// `holes` are in text order and do not overlap.
std::vector<std::string> GetParts(std::string_view text, const std::vector<FilledHole>& holes);

}  // namespace vkr
