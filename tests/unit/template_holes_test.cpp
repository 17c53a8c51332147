// Tests of finding the brace holes of templates.
#include "builtins/template_holes.h"

#include <gtest/gtest.h>

namespace vkr {
namespace {

using Holes = std::vector<std::string>;

TEST(FindHoles, LeftmostShortestNonOverlapping) {
  const struct {
    std::string text;
    Holes want;
  } cases[] = {
      {"", {}},
      {"no braces", {}},
      {"{}", {}},
      {"{", {}},
      {"}{", {}},
      {"x={x}", {"{x}"}},
      {"{x} and {x}", {"{x}", "{x}"}},
      {"{a{b}c}", {"{a{b}"}},
      {"{}}", {"{}}"}},  // the inside may be a closing brace
      {"{{}", {"{{}"}},
      {"{}{a}", {"{}{a}"}},  // "{}" starts a hole running to the next brace
      {"{x+1}{y}", {"{x+1}", "{y}"}},
      {"{ }", {"{ }"}},
      {"{a\nb}", {}},  // a hole never crosses a line feed
      {"{a\n{b}", {"{b}"}},
      {"{\n}", {}},
      {"{a\rb}", {"{a\rb}"}},  // a carriage return is an ordinary character
      {"{é}x{日本}", {"{é}", "{日本}"}},
      {"{\xff}", {"{\xff}"}},
      {"{{{{", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindHoles(c.text), c.want) << "text: " << c.text;
}

TEST(FindHoles, ManyUnmatchedBracesThenOneHole) {
  const std::string text = std::string(100000, '{') + "}";
  const Holes holes = FindHoles(text);
  ASSERT_EQ(holes.size(), 1u);
  EXPECT_EQ(holes[0], text);  // the leftmost brace starts the hole
}

TEST(FindHoleSpans, PlacesOfTheHoles) {
  const std::vector<HoleSpan> spans = FindHoleSpans("a {x} {}{y}\n{é}");
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].begin, 2u);
  EXPECT_EQ(spans[0].length, 3u);
  EXPECT_EQ(spans[1].begin, 6u);  // "{}{y}" is one hole
  EXPECT_EQ(spans[1].length, 5u);
  EXPECT_EQ(spans[2].begin, 12u);
  EXPECT_EQ(spans[2].length, 4u);  // bytes: the é takes two
}

}  // namespace
}  // namespace vkr
