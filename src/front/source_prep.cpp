// Source preparation: string literals out of the text (and back), comments out, trimming.
#include "front/source_prep.h"

#include <charconv>

namespace vkr {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

inline bool IsCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there does not begin one.
size_t Utf8Length(std::string_view text, size_t i) {
  unsigned char c = text[i];
  if (c < 0x80) return 1;
  size_t left = text.size() - i;
  auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && IsCont(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return at(1) >= lo && at(1) <= hi && IsCont(at(2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return at(1) >= lo && at(1) <= hi && IsCont(at(2)) && IsCont(at(3)) ? 4 : 0;
  }
  return 0;
}

// Appends the character at text[i] (or U+FFFD for a stray byte); gives the bytes consumed.
size_t AppendChar(std::string& out, std::string_view text, size_t i) {
  size_t n = Utf8Length(text, i);
  if (n == 0) {
    out += kReplacement;
    return 1;
  }
  out.append(text.data() + i, n);
  return n;
}

// Byte length of a white-space character starting at text[i], 0 when there is none.
size_t SpaceAt(std::string_view text, size_t i) {
  unsigned char c = text[i];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  size_t left = text.size() - i;
  auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  if (c == 0xC2 && left >= 2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (left < 3) return 0;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && at(1) == 0x80) {
    unsigned char d = at(2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Byte length of a white-space character that ends just before text[end], 0 when there is none.
size_t SpaceBefore(std::string_view text, size_t end) {
  text = text.substr(0, end);
  for (size_t n = 1; n <= 3 && n <= end; ++n) {
    if (SpaceAt(text, end - n) == n) return n;
  }
  return 0;
}

}  // namespace

const std::string* FindLiteral(const LiteralTable& table, std::string_view name) {
  constexpr std::string_view kPrefix = "_str_";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return nullptr;
  std::string_view digits = name.substr(kPrefix.size());
  if (digits.size() > 1 && digits[0] == '0') return nullptr;  // names never have leading zeros
  size_t index = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (ec != std::errc() || end != digits.data() + digits.size()) return nullptr;
  return index < table.size() ? &table[index] : nullptr;
}

std::vector<std::string> split_code(std::string_view text) {
  std::vector<std::string> pieces(1);
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\\' && i + 1 < text.size() &&
        (next == '"' || next == '\\' || next == 'n' || next == 'r')) {
      pieces.back() += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
      i += 2;
    } else if (c == '"') {
      pieces.emplace_back();
      i += 1;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      // A run of plain ASCII goes in at once.
      size_t end = i + 1;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80 &&
             text[end] != '\\' && text[end] != '"') {
        ++end;
      }
      pieces.back().append(text.data() + i, end - i);
      i = end;
    } else {
      i += AppendChar(pieces.back(), text, i);
    }
  }
  return pieces;
}

namespace {

// For every literal (odd piece of split_code), the number of line breaks written in it as real
// line breaks: the same walk as split_code, with "\n" escapes counted as no break.
std::vector<size_t> LiteralLineFeeds(std::string_view text) {
  std::vector<size_t> feeds(1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == 'n' || next == '"' || next == '\\' || next == 'r') ++i;
    } else if (c == '"') {
      feeds.push_back(0);
    } else if (c == '\n') {
      ++feeds.back();
    }
  }
  return feeds;
}

}  // namespace

PreparedText remove_strings(std::string_view text) {
  std::vector<std::string> a = split_code(text);
  std::vector<size_t> b = LiteralLineFeeds(text);

  PreparedText out;
  for (size_t i = 1; i < a.size(); i += 2) {
    std::string name = "_str_" + std::to_string(out.strings.size());
    out.strings.push_back(std::move(a[i]));
    if (i + 1 < a.size() && i < b.size()) a[i + 1].insert(0, b[i], '\n');
    a[i] = std::move(name);
  }
  size_t total = 0;
  for (const std::string& piece : a) total += piece.size() + 1;
  out.text.reserve(total);
  for (size_t i = 0; i < a.size(); ++i) {
    if (i > 0) out.text += '"';
    out.text += a[i];
  }
  return out;
}

std::string remove_comment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += line.substr(0, line.find('#'));
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string fill_strings(std::string_view text, const LiteralTable& table) {
  std::string out;
  out.reserve(text.size());
  size_t index = 0, start = 0;
  while (true) {
    size_t end = text.find('"', start);
    std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (index > 0) out += '"';
    if (index % 2 == 0) {
      out += piece;
    } else if (const std::string* content = FindLiteral(table, piece)) {
      out += *content;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
    ++index;
  }
  return out;
}

std::string_view TrimSpace(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end) {
    size_t n = SpaceAt(text.substr(0, end), begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    size_t n = SpaceBefore(text.substr(0, end), end);
    if (n == 0 || end - n < begin) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string> trim_all(std::vector<std::string> texts) {
  for (std::string& t : texts) t = std::string(TrimSpace(t));
  return texts;
}

}  // namespace vkr
