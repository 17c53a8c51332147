// Finding the brace holes of a template text.
#include "builtins/template_holes.h"

namespace vkr {

namespace {

// The first position >= from holding c, remembered between calls whose from only grows, so a
// template full of unmatched braces is still scanned in linear time.
class NextFinder {
 public:
  NextFinder(std::string_view text, char c) : text_(text), c_(c) {}
  size_t From(size_t from) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
      found_ = text_.find(c_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  char c_;
  bool searched_ = false;
  size_t found_ = std::string_view::npos;
};

}  // namespace

std::vector<std::string> FindHoles(std::string_view text) {
  std::vector<std::string> holes;
  for (const HoleSpan& span : FindHoleSpans(text)) {
    holes.emplace_back(text.substr(span.begin, span.length));
  }
  return holes;
}

std::vector<HoleSpan> FindHoleSpans(std::string_view text) {
  // Bytes suffice: neither brace nor line feed can occur inside a multi-byte character.
  std::vector<HoleSpan> holes;
  NextFinder next_close(text, '}'), next_line_end(text, '\n');
  size_t open = text.find('{');
  while (open != std::string_view::npos) {
    size_t resume = open + 1;
    if (open + 1 < text.size() && text[open + 1] != '\n') {
      // The first character of the inside may itself be a closing brace.
      const size_t close = next_close.From(open + 2);
      if (close != std::string_view::npos && close < next_line_end.From(open + 1)) {
        holes.push_back({open, close - open + 1});
        resume = close + 1;
      }
    }
    open = text.find('{', resume);
  }
  return holes;
}

}  // namespace vkr
