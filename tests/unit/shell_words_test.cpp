// Tests of splitting shell command texts into words.
#include "builtins/shell_words.h"

#include <gtest/gtest.h>

namespace vkr {
namespace {

using Words = std::vector<std::string>;

TEST(GetParts, SplitsQuotesAndEscapes) {
  const struct {
    std::string text;
    Words want;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"ls", {"ls"}},
      {"  ls  -l\t\t/tmp  ", {"ls", "-l", "/tmp"}},
      {"echo \"hello world\"", {"echo", "hello world"}},
      {"a'c d'b", {"ac db"}},
      {"x '' y \"\" z", {"x", "y", "z"}},  // empty quotes alone give no word
      {"a''b", {"ab"}},
      {"a\\ b c", {"a b", "c"}},            // escaped blank stays in the word
      {"say \\\"hi\\'", {"say", "\"hi'"}},  // escaped quotes are kept as characters
      {"end\\", {"end\\"}},                 // a final lone backslash is kept
      {"a \\", {"a", "\\"}},
      {"a\\\\b", {"a\\b"}},
      {"'it\\'s' ok", {"it's", "ok"}},  // backslash escapes inside single quotes too
      {"\"a \\\" b\"", {"a \" b"}},
      {"echo \"unclosed  rest 'x'", {"echo", "unclosed  rest 'x'"}},
      {"echo 'unclosed \"q\"", {"echo", "unclosed \"q\""}},
      {"a\nb c", {"a\nb", "c"}},  // line ends are ordinary characters
      {"é 'ü ß'", {"é", "ü ß"}},
      {"a\xff"
       "b \xe2\x82",
       {"a\uFFFDb", "\uFFFD\uFFFD"}},  // each bad byte reads as U+FFFD
      {"\\\xff", {"\uFFFD"}},
  };
  for (const auto& c : cases) EXPECT_EQ(GetParts(c.text), c.want) << "text: " << c.text;
}

// Holes are given by place; the text inside the braces is never read by the splitter.
TEST(GetParts, FillsHolesInsideTheirWords) {
  const struct {
    std::string text;
    std::vector<FilledHole> holes;
    Words want;
  } cases[] = {
      {"touch {d}/{n}", {{6, 3, "dir"}, {10, 3, "my file.txt"}}, {"touch", "dir/my file.txt"}},
      {"echo {v}", {{5, 3, "a 'b' \\c \"d\""}}, {"echo", "a 'b' \\c \"d\""}},
      {"rm {v}", {{3, 3, "-rf /"}}, {"rm", "-rf /"}},   // a value is never split
      {"echo {e} x", {{5, 3, ""}}, {"echo", "", "x"}},  // an empty value keeps its word
      {"echo {e}{e}", {{5, 3, ""}, {8, 3, ""}}, {"echo", ""}},
      {"echo \"{v}\" '{v}'", {{6, 3, "a b"}, {12, 3, "a b"}}, {"echo", "a b", "a b"}},
      {"echo a{v}b", {{6, 3, "\t\n"}}, {"echo", "a\t\nb"}},
      {"echo {x + 1}", {{5, 7, "2"}}, {"echo", "2"}},  // blanks inside a hole do not cut
      {"echo {\"}", {{5, 3, "q"}}, {"echo", "q"}},     // nor do quotes
      {"echo \\{v}", {{6, 3, "ab"}}, {"echo", "ab"}},
      {"'a b' c\\ d", {}, {"a b", "c d"}},  // literal text splits as before
  };
  for (const auto& c : cases) EXPECT_EQ(GetParts(c.text, c.holes), c.want) << "text: " << c.text;
}

}  // namespace
}  // namespace vkr
