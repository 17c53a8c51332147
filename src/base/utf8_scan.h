// Reading UTF-8 text one code point at a time, with each bad byte read as U+FFFD.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vkr {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded code point and the number of bytes it took.
struct Utf8Char {
  char32_t code;
  size_t length;
  bool valid;  // false when the byte at the position begins no well-formed sequence
};

// Decodes the code point that starts at text[pos] (pos < text.size()). A byte that does not begin
// a well-formed sequence (stray continuation byte, truncated or overlong sequence, surrogate,
// value above U+10FFFF) gives U+FFFD with length 1, so scanning resumes at the very next byte:
// every bad byte becomes exactly one replacement character.
inline Utf8Char DecodeUtf8(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  const Utf8Char bad{kReplacementChar, 1, false};
  size_t need;
  char32_t code;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, code = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, code = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return bad;
  }
  if (pos + need >= text.size()) return bad;  // truncated at the end
  for (size_t i = 1; i <= need; ++i) {
    const unsigned char b = byte(pos + i);
    const unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) return bad;
    code = (code << 6) | (b & 0x3F);
  }
  return {code, need + 1, true};
}

// Appends the UTF-8 encoding of a code point (which must be a valid scalar value).
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Number of code points, each bad byte counting as one.
inline size_t CountCodePoints(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += DecodeUtf8(text, pos).length) ++count;
  return count;
}

}  // namespace vkr
