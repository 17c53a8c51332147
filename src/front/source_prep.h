// Source preparation: string literals out of the text (and back), comments out, trimming.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

// Literal contents by number: entry j belongs to the placeholder "_str_j".
using LiteralTable = std::vector<std::string>;

// The content of a placeholder name such as "_str_3", or null when the name is not in the table.
const std::string* FindLiteral(const LiteralTable& table, std::string_view name);

// The text cut at every unescaped double quote, escapes resolved, invalid UTF-8 bytes as U+FFFD.
// Even pieces lie outside literals, odd pieces are literal contents.
std::vector<std::string> split_code(std::string_view text);

struct PreparedText {
  std::string text;      // every literal replaced by its placeholder name in double quotes
  LiteralTable strings;  // the literals' contents
};

// Takes the literals out; line breaks written inside a literal move to just behind it, so every
// line keeps its number.
PreparedText remove_strings(std::string_view text);

// Drops everything from the first "#" of each line on.
std::string remove_comment(std::string_view text);

// Puts the contents back in place of the quoted placeholders (unknown names become empty).
std::string fill_strings(std::string_view text, const LiteralTable& table);

// Each text without leading and trailing white space (ASCII and Unicode spaces).
std::vector<std::string> trim_all(std::vector<std::string> texts);

// The text without leading and trailing white space; expects valid UTF-8.
std::string_view TrimSpace(std::string_view text);

}  // namespace vkr
