// Cutting a shell command line into program words, with quotes and backslash escapes.
#include "builtins/shell_words.h"

#include "value/utf8_scan.h"

namespace vkr {

namespace {

enum class Quote { kNone, kSingle, kDouble };

}  // namespace

std::vector<std::string> GetParts(std::string_view text) {
  std::vector<std::string> words(1);
  Quote quote = Quote::kNone;
  bool escaped = false;
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char ch = DecodeUtf8(text, pos);
    pos += ch.length;
    const char32_t c = ch.code;
    std::string& word = words.back();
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
      if (!word.empty()) words.emplace_back();
    } else if (c == '"') {
      quote = Quote::kDouble;
    } else if (c == '\'') {
      quote = Quote::kSingle;
    } else {
      AppendUtf8(word, c);
    }
  }
  if (escaped) words.back() += '\\';
  if (words.back().empty()) words.pop_back();
  return words;
}

}  // namespace vkr
