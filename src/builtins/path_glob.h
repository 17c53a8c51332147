// File-name patterns: matching one name, and finding the paths a pattern matches.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

// How a pattern text reads: "*" any run of characters other than "/", "?" one such character,
// "[...]" a class with ranges "a-z" and negation "[^...]", "\" takes the next character as it
// is. Malformed: an unclosed or empty class, a class range with a missing end, a trailing "\".
struct GlobMatchResult {
  bool matched = false;
  bool bad_pattern = false;
};
GlobMatchResult GlobMatch(std::string_view pattern, std::string_view name);

struct GlobResult {
  std::vector<std::string> paths;  // in directory order, names sorted within each directory
  bool bad_pattern = false;
};
// The existing paths the pattern matches; a pattern without special characters gives itself
// when it names something. Directories that can't be read add nothing.
GlobResult Glob(const std::string& pattern);

// The path with doubled or trailing slashes, "." elements and ".." elements that an element
// before them cancels removed ("." when nothing is left); ".." at the root stays at the root.
std::string CleanPath(std::string_view path);

}  // namespace vkr
