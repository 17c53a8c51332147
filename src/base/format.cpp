// The one formatting helper of the reports: texts are copied in, numbers printed by their
// conversion.
#include "base/format.h"

#include <cstdio>

namespace vkr::format_detail {
namespace {

constexpr std::string_view kConversions = "diouxXeEfFgGaAcsp";

// `directive` (a conversion without its length letters, "%02d", "%g") applied to one number.
template <typename T>
void AppendNumber(std::string& out, const std::string& directive, T value) {
  const int size = std::snprintf(nullptr, 0, directive.c_str(), value);
  if (size <= 0) return;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(size));
  std::snprintf(out.data() + at, static_cast<size_t>(size) + 1, directive.c_str(), value);
}

bool Among(char conversion, std::string_view letters) {
  return letters.find(conversion) != std::string_view::npos;
}

// A number in a text's place (%s) is printed as printf would print it in a number's place.
void AppendArg(std::string& out, const std::string& directive, char conversion, const Arg& arg) {
  switch (arg.kind) {
    case Arg::Kind::Text: out.append(arg.text); return;
    case Arg::Kind::Char: out += static_cast<char>(arg.whole); return;  // one byte, as %c or %s
    case Arg::Kind::Floating:
      return AppendNumber(out, directive + (Among(conversion, "eEfFgGaA") ? conversion : 'g'),
                          arg.floating);
    case Arg::Kind::Signed:
      if (conversion == 'c') return AppendNumber(out, directive + 'c', static_cast<int>(arg.whole));
      if (Among(conversion, "ouxX")) {
        return AppendNumber(out, directive + "ll" + conversion,
                            static_cast<unsigned long long>(arg.whole));
      }
      return AppendNumber(out, directive + "ll" + (conversion == 'i' ? 'i' : 'd'), arg.whole);
    case Arg::Kind::Unsigned:
      if (conversion == 'd' || conversion == 'i') {
        return AppendNumber(out, directive + "ll" + conversion,
                            static_cast<long long>(arg.natural));
      }
      return AppendNumber(out, directive + "ll" + (Among(conversion, "ouxX") ? conversion : 'u'),
                          arg.natural);
  }
}

}  // namespace

std::string Fill(std::string_view pattern, const Arg* args, size_t count) {
  std::string out;
  out.reserve(pattern.size() + 16 * count);
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags, width and precision are kept; the length letters (l, ll, h, z) are dropped, since
    // each number is printed at its widest type.
    std::string directive = "%";
    size_t j = i + 1;
    for (; j < pattern.size() && kConversions.find(pattern[j]) == std::string_view::npos; ++j) {
      if (!Among(pattern[j], "lhzjtL")) directive += pattern[j];
    }
    if (j == pattern.size() || next == count) {  // no conversion letter, or no argument left
      out.append(pattern.substr(i, j - i + (j < pattern.size())));
      i = j;
      continue;
    }
    AppendArg(out, directive, pattern[j], args[next++]);
    i = j;
  }
  return out;
}

}  // namespace vkr::format_detail
