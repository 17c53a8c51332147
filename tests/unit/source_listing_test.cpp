// Tests of the "-source" listing.
#include "front/source_listing.h"

#include <gtest/gtest.h>

namespace vkr {
namespace {

TEST(ShowSource, RulesAsWideAsTheLongestLine) {
  const struct {
    std::string text, want;
  } cases[] = {
      {"", "\n\n\n"},
      {"\n", "\n\n\n\n"},
      {"x = 1", "_____\nx = 1\n_____\n"},
      {"ab\nabcd\n", "____\nab\nabcd\n\n____\n"},
      {"a\r\nbb\r\n", "___\na\r\nbb\r\n\n___\n"},      // carriage returns count
      {"héllo\n日本", "_____\nhéllo\n日本\n_____\n"},  // code points, not bytes
      {"\xff\xfe", "__\n\xff\xfe\n__\n"},              // each bad byte counts as one
      {"\n\n   \n", "___\n\n\n   \n\n___\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowSource(c.text), c.want) << "text: " << c.text;
}

}  // namespace
}  // namespace vkr
