// File-name patterns: matching single names, walking directories, cleaning paths.
#include "builtins/path_glob.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace vkr {
namespace {

// Each case gives a pattern, a name and the expected result. The cases show that * matches a
// leading dot, that * and ? never match a slash, and that ? takes "é" whole, though it is two
// bytes in UTF-8. A backslash makes the next character literal, even inside brackets.
TEST(GlobMatch, PatternsAgainstNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matched;
  } cases[] = {
      {"*.txt", "a.txt", true},
      {"*.txt", ".hidden.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*", "", true},
      {"*", "a/b", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"?", "é", true},
      {"??", "é", false},
      {"a?c", "a/c", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[^a-c]x", "dx", true},
      {"[^a-c]x", "ax", false},
      {"[é]", "é", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"[\\]]", "]", true},
      {"*x", "xxx", true},
      {"*x", "xxy", false},
  };
  for (const Case& c : cases) {
    GlobMatchResult r = GlobMatch(c.pattern, c.name);
    EXPECT_EQ(r.matched, c.matched) << c.pattern << " / " << c.name;
  }
}

// None of these patterns matches "zzz", so bad_pattern must come from checking the whole pattern
// and not from where matching stopped. For example, "nomatch*[z" already differs from "zzz" at its
// first letter.
TEST(GlobMatch, MalformedPatternsAreFoundEvenWithoutAMatch) {
  for (const char* pattern : {"[", "a[", "[]", "[]]", "[a-", "[a-]", "x\\", "[^]", "nomatch*[z"}) {
    EXPECT_TRUE(GlobMatch(pattern, "zzz").bad_pattern) << pattern;
    EXPECT_TRUE(Glob(pattern).bad_pattern) << pattern;
  }
}

class GlobDirTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX of tmpl in place, so root_ is copied from tmpl only after the
  // call. Files are made in unsorted order, so any sorted result must come from Glob.
  void SetUp() override {
    char tmpl[] = "/tmp/velkaro-glob-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* dir : {"/d1", "/d2", "/d2/sub", "/e"}) ::mkdir((root_ + dir).c_str(), 0777);
    for (const char* file : {"/b.txt", "/a.txt", "/c.md", "/.h.txt", "/d1/x.txt", "/d2/y.txt",
                             "/d2/a.txt", "/e/z.md"}) {
      std::ofstream(root_ + file) << "x";
    }
  }
  // root_ is wrapped in single quotes for the shell command.
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
  std::string root_;
};

TEST_F(GlobDirTest, MatchesAreSortedWithinEachDirectory) {
  EXPECT_EQ(Glob(root_ + "/*.txt").paths,
            (std::vector<std::string>{root_ + "/.h.txt", root_ + "/a.txt", root_ + "/b.txt"}));
  EXPECT_EQ(Glob(root_ + "/d*/*.txt").paths,
            (std::vector<std::string>{root_ + "/d1/x.txt", root_ + "/d2/a.txt",
                                      root_ + "/d2/y.txt"}));
  EXPECT_EQ(Glob(root_ + "/*/z.md").paths, (std::vector<std::string>{root_ + "/e/z.md"}));
  // When nothing matches, the list is empty and the pattern is not flagged as bad.
  EXPECT_TRUE(Glob(root_ + "/*.none").paths.empty());
  EXPECT_FALSE(Glob(root_ + "/*.none").bad_pattern);
}

// A pattern with no wildcards gives back its own path only if that path exists.
TEST_F(GlobDirTest, PlainPathsGiveThemselvesWhenTheyExist) {
  EXPECT_EQ(Glob(root_ + "/c.md").paths, (std::vector<std::string>{root_ + "/c.md"}));
  EXPECT_TRUE(Glob(root_ + "/missing").paths.empty());
}

// Relative patterns are read against the working directory, so the test moves into root_ and back
// before checking anything. The results drop the leading "./", and * also matches the directory
// d2/sub.
TEST_F(GlobDirTest, RelativePatternsGiveCleanRelativePaths) {
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  std::vector<std::string> here = Glob("*.md").paths;
  std::vector<std::string> dotted = Glob("./d2/*").paths;
  ASSERT_EQ(::chdir(before), 0);
  EXPECT_EQ(here, (std::vector<std::string>{"c.md"}));
  EXPECT_EQ(dotted, (std::vector<std::string>{"d2/a.txt", "d2/sub", "d2/y.txt"}));
}

// Cleaning is done on the text alone. ".." at the root stays at the root, while a leading ".." on
// a relative path is kept, so "a/../../b" gives "../b".
TEST(CleanPath, LexicalCleaning) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},          {".", "."},
      {"a//b", "a/b"},    {"./a/./b/", "a/b"},
      {"a/../b", "b"},    {"../a", "../a"},
      {"/../a", "/a"},    {"/", "/"},
      {"a/b/../..", "."}, {"a/../../b", "../b"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vkr
