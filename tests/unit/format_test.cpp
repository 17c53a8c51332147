// Tests of the report formatter: each conversion of the catalogue's patterns prints as printf
// prints it, and texts go in whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/format.h"
#include "base/messages.h"

namespace vkr {
namespace {

// printf's own text for the same pattern and arguments, to hold the formatter to.
template <typename... Args>
std::string Printf(const char* pattern, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

TEST(Format, NumbersPrintAsPrintfPrintsThem) {
  EXPECT_EQ(Format(msg::kArgCountBetween, 4, 1, 3), Printf(msg::kArgCountBetween, 4, 1, 3));
  EXPECT_EQ(Format(msg::kImpossibleListIndex, -7LL, 3LL),
            "impossible index: -7 for list of length 3");
  EXPECT_EQ(Format(msg::kLineBudgetSpent, 18446744073709551615ULL),
            "line budget of 18446744073709551615 lines spent");
  EXPECT_EQ(Format("%llx@%llx", 255ULL, 4096ULL), "ff@1000");
  EXPECT_EQ(Format("%04d/%02d/%02d %02d:%02d", 2026, 1, 9, 3, 0), "2026/01/09 03:00");
  for (double x : {10.0, 0.5, 1e21, 1.0 / 3, -0.0, 123456789.0}) {
    EXPECT_EQ(Format("%g", x), Printf("%g", x)) << x;
  }
  EXPECT_EQ(Format("%.17g", 0.1), Printf("%.17g", 0.1));
}

TEST(Format, TextsGoInWhole) {
  const std::string with_zero("a\0b", 3);
  EXPECT_EQ(Format(msg::kUnexpectedAfterName, with_zero, "f"),
            "unexpected ( after " + with_zero + "; a call is written !f a, b");
  EXPECT_EQ(Format(msg::kCannotConvert, "50%", "int"), "cannot convert \"50%\" to int");
  EXPECT_EQ(Format(msg::kBadHexDigit, 'g'), "invalid hex digit 'g'");
  EXPECT_EQ(Format("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(Format(msg::kSpanKindMismatch, std::string_view("int"), "float"),
            "cannot append item with type code int to span with type code float");
}

TEST(Format, PercentSignsAndMissingArguments) {
  EXPECT_EQ(Format("100%% of %d", 3), "100% of 3");
  EXPECT_EQ(Format("no arguments: %s"), "no arguments: %s");
  EXPECT_EQ(Format("ends in %"), "ends in %");
  EXPECT_EQ(Format(""), "");
}

}  // namespace
}  // namespace vkr
