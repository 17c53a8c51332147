// Finding the brace holes of a template text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

// The holes of a template, leftmost first and without overlap, each with its braces: an opening
// brace, the shortest run of one or more characters other than "\n", and the next closing
// brace. So "{}" is no hole, "{}}" is one, and in "{a{b}c}" the only hole is "{a{b}".
std::vector<std::string> FindHoles(std::string_view text);

// The same holes as places in the text: the byte offset of the opening brace and the length of
// the hole, braces included.
struct HoleSpan {
  size_t begin = 0;
  size_t length = 0;
};
std::vector<HoleSpan> FindHoleSpans(std::string_view text);

}  // namespace vkr
