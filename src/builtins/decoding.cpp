// Hexadecimal and Base64 decoders.
#include "builtins/decoding.h"


#include "base/format.h"
#include "base/messages.h"

namespace vkr {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string BadBase64(size_t at) { return Format(msg::kBadBase64, static_cast<long long>(at)); }

}  // namespace

Decoded DecodeHex(std::string_view text) {
  for (char c : text) {
    if (HexDigit(c) < 0) {
      return {"", Format(msg::kBadHexDigit, c)};
    }
  }
  if (text.size() % 2 != 0) return {"", msg::kOddHex};
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    bytes += static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
  }
  return {bytes, ""};
}

Decoded DecodeBase64(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;  // the bits of the quantum being read
  int digits = 0;      // base64 digits in `group`
  int padding = 0;     // "=" seen so far
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding completes a quantum of two or three digits, and nothing may follow it.
      if (digits < 2 || digits + padding >= 4) return {"", BadBase64(i)};
      ++padding;
      continue;
    }
    const int d = Base64Digit(c);
    if (d < 0 || padding > 0) return {"", BadBase64(i)};
    group = group << 6 | static_cast<uint32_t>(d);
    if (++digits == 4) {
      bytes += static_cast<char>(group >> 16);
      bytes += static_cast<char>(group >> 8 & 0xFF);
      bytes += static_cast<char>(group & 0xFF);
      group = 0;
      digits = 0;
    }
  }
  if (digits == 0 && padding == 0) return {bytes, ""};
  // A final quantum must be padded to four characters.
  if (digits + padding != 4) return {"", BadBase64(text.size())};
  if (digits == 2) {
    bytes += static_cast<char>(group >> 4);
  } else {  // three digits
    bytes += static_cast<char>(group >> 10);
    bytes += static_cast<char>(group >> 2 & 0xFF);
  }
  return {bytes, ""};
}

}  // namespace vkr
