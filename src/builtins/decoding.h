// Hexadecimal and Base64 decoding of the texts convert turns into byte spans.
#pragma once
#include <string>
#include <string_view>

namespace vkr {

// The decoded bytes, or the reason the text is not a valid encoding.
struct Decoded {
  std::string bytes;
  std::string error;  // empty on success
};

// Two hex digits per byte, either case.
Decoded DecodeHex(std::string_view text);
// The standard Base64 alphabet with "=" padding; line breaks are skipped.
Decoded DecodeBase64(std::string_view text);

}  // namespace vkr
