// Cutting a shell command line into program words, with quotes and backslash escapes.
#include "builtins/shell_words.h"

#include "base/utf8_scan.h"

namespace vkr {

namespace {

enum class Quote { kNone, kSingle, kDouble };

}  // namespace

std::vector<std::string> GetParts(std::string_view text) { return GetParts(text, {}); }

std::vector<std::string> GetParts(std::string_view text, const std::vector<FilledHole>& holes) {
  std::vector<std::string> words(1);
  bool word_has_hole = false;  // such a word stands even when empty
  Quote quote = Quote::kNone;
  bool escaped = false;
  auto next_hole = holes.begin();
  for (size_t pos = 0; pos < text.size();) {
    std::string& word = words.back();
    if (next_hole != holes.end() && pos == next_hole->begin) {
      // A backslash before a hole has nothing of the hole's value to escape.
      word += next_hole->value;
      word_has_hole = true;
      escaped = false;
      pos += next_hole->length;
      ++next_hole;
      continue;
    }
    const Utf8Char ch = DecodeUtf8(text, pos);
    pos += ch.length;
    const char32_t c = ch.code;
    if (escaped) {
      AppendUtf8(word, c);
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (quote == Quote::kSingle && c == '\'') {
      quote = Quote::kNone;
    } else if (quote == Quote::kDouble && c == '"') {
      quote = Quote::kNone;
    } else if (quote != Quote::kNone) {
      AppendUtf8(word, c);
    } else if (c == ' ' || c == '\t') {
      if (!word.empty() || word_has_hole) {
        words.emplace_back();
        word_has_hole = false;
      }
    } else if (c == '"') {
      quote = Quote::kDouble;
    } else if (c == '\'') {
      quote = Quote::kSingle;
    } else {
      AppendUtf8(word, c);
    }
  }
  if (escaped) words.back() += '\\';
  if (words.back().empty() && !word_has_hole) words.pop_back();
  return words;
}

}  // namespace vkr
