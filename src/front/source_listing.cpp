// The "-source" listing: a script's text framed by two rules.
#include "front/source_listing.h"

#include <algorithm>
#include <vector>

#include "base/utf8_scan.h"

namespace vkr {

// Cuts the text at each line feed, clamping the npos from find to the text's end so the last piece
// is kept, and tracks the widest piece in code points. Text ending in a line feed therefore ends
// with an empty line: "ab\n" gives "__\nab\n\n__\n". The reserve covers the text, both rules, and
// three added line feeds.
std::string ShowSource(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t width = 0;
  for (size_t start = 0;;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    width = std::max(width, CountCodePoints(lines.back()));
    if (end == text.size()) break;
    start = end + 1;
  }
  const std::string rule(width, '_');
  std::string out;
  out.reserve(text.size() + 2 * width + 3);
  out.append(rule) += '\n';
  for (std::string_view line : lines) out.append(line) += '\n';
  out.append(rule) += '\n';
  return out;
}

}  // namespace vkr
