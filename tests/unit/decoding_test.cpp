// Hexadecimal and Base64 decoding, valid and invalid texts.
#include <gtest/gtest.h>

#include "builtins/decoding.h"

namespace vkr {
namespace {

// A table row: the text to decode, the bytes it should give, and the exact error text expected,
// empty for a valid text.
struct Case {
  const char* text;
  std::string bytes;
  const char* error;
};

// Both letter cases are accepted ("0aFF"), a NUL byte survives, and a space fails as an invalid
// digit like any other non-hex character.
TEST(Decoding, Hex) {
  const Case kCases[] = {
      {"", "", ""},
      {"4142", "AB", ""},
      {"0aFF", std::string("\x0a\xff", 2), ""},
      {"00", std::string(1, '\0'), ""},
      {"4", "", "odd length hex string"},
      {"4g", "", "invalid hex digit 'g'"},
      {"41 42", "", "invalid hex digit ' '"},
  };
  for (const Case& c : kCases) {
    Decoded d = DecodeHex(c.text);
    EXPECT_EQ(d.error, c.error) << c.text;
    // Bytes are compared only when no error came back; a failing case is judged by its error text
    // alone.
    if (d.error.empty()) {
      EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
  }
}

// The error names the byte offset where decoding stopped. "QQ" fails at 2, its end, so unpadded
// text is refused. "QQ==QQ==" fails at 4, so padding may only close the text. CR and LF between
// groups are skipped.
TEST(Decoding, Base64) {
  const Case kCases[] = {
      {"", "", ""},
      {"QUI=", "AB", ""},
      {"QQ==", "A", ""},
      {"QUJD", "ABC", ""},
      {"QUJD\r\nRA==", "ABCD", ""},
      {"+/+/", "\xfb\xff\xbf", ""},
      {"@@@", "", "illegal base64 data at input byte 0"},
      {"QQ", "", "illegal base64 data at input byte 2"},
      {"Q===", "", "illegal base64 data at input byte 1"},
      {"QQ==QQ==", "", "illegal base64 data at input byte 4"},
      {"QUJ=RA==", "", "illegal base64 data at input byte 4"},
      {"QQ=a", "", "illegal base64 data at input byte 3"},
  };
  for (const Case& c : kCases) {
    Decoded d = DecodeBase64(c.text);
    EXPECT_EQ(d.error, c.error) << c.text;
    if (d.error.empty()) {
      EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
  }
}

}  // namespace
}  // namespace vkr
