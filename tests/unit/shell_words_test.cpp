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
      {"x '' y \"\" z", {"x", "y", "z"}},     // empty quotes alone give no word
      {"a''b", {"ab"}},
      {"a\\ b c", {"a b", "c"}},               // escaped blank stays in the word
      {"say \\\"hi\\'", {"say", "\"hi'"}},     // escaped quotes are kept as characters
      {"end\\", {"end\\"}},                    // a final lone backslash is kept
      {"a \\", {"a", "\\"}},
      {"a\\\\b", {"a\\b"}},
      {"'it\\'s' ok", {"it's", "ok"}},         // backslash escapes inside single quotes too
      {"\"a \\\" b\"", {"a \" b"}},
      {"echo \"unclosed  rest 'x'", {"echo", "unclosed  rest 'x'"}},
      {"echo 'unclosed \"q\"", {"echo", "unclosed \"q\""}},
      {"a\nb c", {"a\nb", "c"}},               // line ends are ordinary characters
      {"é 'ü ß'", {"é", "ü ß"}},
      {"a\xff" "b \xe2\x82", {"a\uFFFDb", "\uFFFD\uFFFD"}},  // each bad byte reads as U+FFFD
      {"\\\xff", {"\uFFFD"}},
  };
  for (const auto& c : cases) EXPECT_EQ(GetParts(c.text), c.want) << "text: " << c.text;
}

}  // namespace
}  // namespace vkr
