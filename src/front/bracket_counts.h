// Running bracket and quote counts over the lines of a text: whether a line goes on past its end.
#pragma once
#include <cstdint>
#include <string_view>

namespace vkr {

struct BracketCounts {
  int64_t open_square = 0, close_square = 0, open_paren = 0, close_paren = 0;
  int64_t open_curly = 0, close_curly = 0, quotes = 0;

  void Add(std::string_view line) {
    for (char c : line) {
      switch (c) {
        case '[': ++open_square; break;
        case ']': ++close_square; break;
        case '(': ++open_paren; break;
        case ')': ++close_paren; break;
        case '{': ++open_curly; break;
        case '}': ++close_curly; break;
        case '"': ++quotes; break;
        default: break;
      }
    }
  }

  // A bracket opened and not closed yet, or a quote left open: the logical line goes on.
  bool LineGoesOn() const {
    return close_curly < open_curly || close_square < open_square || close_paren < open_paren ||
           quotes % 2 != 0;
  }

  // A bracket kind opened and closed unequally often, or a quote left open.
  bool Unbalanced() const {
    return open_square != close_square || open_paren != close_paren || open_curly != close_curly ||
           quotes % 2 != 0;
  }

  // The bracket whose count keeps a line open, for a tail whose own brackets look balanced.
  char OpenBracket() const {
    if (close_paren < open_paren) return '(';
    if (close_square < open_square) return '[';
    return '{';
  }
};

}  // namespace vkr
