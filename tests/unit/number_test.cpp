// Tests of Int and Float: int64 edges and promotion, Euclidean division, powers, parsing,
// rounding once to 53 bits, the wide float exponent and the float text against a generated
// oracle (data/number_oracle.py).
#include "value/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace vkr {
namespace {

// Parses text or records a failure. It then returns 0, so the case still runs and shows a visible
// mismatch instead of stopping.
Int I(std::string_view text) {
  auto v = Int::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(Int(0));
}

// Same as I, for Float::Parse, with a default Float on failure.
Float F(std::string_view text) {
  auto v = Float::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(Float());
}

Float D(double d) { return Float::FromDouble(d); }

// 2^e built from exact squarings, so any exponent the float range holds is reachable quickly.
Float Pow2(int64_t e) {
  // base is 2 or 0.5 and is squared once per bit of |e|, multiplying into result for each set bit,
  // so every step is an exact power of two. Negating through uint64_t keeps INT64_MIN from
  // overflowing. The n > 1 test skips a last squaring that is never used. Example for e = 5:
  // result becomes 2, then base 4, then 16, and result ends at 2 * 16 = 32.
  Float base = D(e < 0 ? 0.5 : 2.0), result = D(1.0);
  for (uint64_t n = e < 0 ? -static_cast<uint64_t>(e) : e; n; n >>= 1) {
    if (n & 1) result = result * base;
    if (n > 1) base = base * base;
  }
  return result;
}

// m * 2^e exactly (m of at most 53 bits); two half steps keep the partial powers in range.
Float MantExp(int64_t m, int64_t e) { return Float::FromInt(m) * Pow2(e / 2) * Pow2(e - e / 2); }

// ---------------------------------------------------------------------------------------------
// Int

TEST(Int, ParseAcceptsSignedDecimalOfAnySize) {
  struct Case {
    const char* text;
    const char* value;
    bool small;
  };
  // small says whether the value keeps the inline int64 form. 2^63 - 1 and -2^63 fit, while 2^63
  // and -2^63 - 1 are promoted. Leading zeros and a plus sign are accepted, and "-0" prints as
  // "0".
  const Case cases[] = {
      {"007", "7", true},
      {"-007", "-7", true},
      {"+5", "5", true},
      {"0", "0", true},
      {"-0", "0", true},
      {"9223372036854775807", "9223372036854775807", true},
      {"9223372036854775808", "9223372036854775808", false},
      {"-9223372036854775808", "-9223372036854775808", true},
      {"-9223372036854775809", "-9223372036854775809", false},
      {"0000000000000000000000000000123", "123", true},
      {"-123456789012345678901234567890", "-123456789012345678901234567890", false},
  };
  for (const auto& c : cases) {
    Int v = I(c.text);
    EXPECT_EQ(v.ToString(), c.value) << c.text;
    EXPECT_EQ(v.IsSmall(), c.small) << c.text;
  }
  // Rejected forms: empty, a bare sign, exponent or fraction, surrounding spaces, trailing
  // letters, doubled or mixed signs, and hex.
  for (const char* bad : {"", "-", "+", "1e5", "1.0", " 1", "1 ", "12a", "--1", "0x10", "+-1"}) {
    EXPECT_FALSE(Int::Parse(bad).has_value()) << bad;
  }
}

TEST(Int, BigTextRoundTrips) {
  std::string digits;
  // i * 7 % 9 cycles the digits through '1'..'9' and never yields '0', so the 2000-digit text has
  // no leading zero and must come back unchanged. The last text is 2^64, just past any 64-bit
  // value.
  for (int i = 0; i < 2000; ++i) digits += static_cast<char>('1' + i * 7 % 9);
  for (const std::string& t : {digits, "-" + digits, std::string("18446744073709551616")}) {
    EXPECT_EQ(I(t).ToString(), t);
  }
}

TEST(Int, PromotesAtInt64EdgesAndNormalisesBack) {
  const Int max(INT64_MAX), min(INT64_MIN);
  struct Case {
    Int value;
    const char* text;
  };
  // Each of these results equals 2^63 or lies beyond the int64 range, so it must promote rather
  // than wrap. Examples are min times -1, min divided by -1, the absolute value of min, and 0 -
  // min.
  const Case cases[] = {
      {max + 1, "9223372036854775808"},
      {min - 1, "-9223372036854775809"},
      {min * -1, "9223372036854775808"},
      {Int(-1) * min, "9223372036854775808"},
      {max * max, "85070591730234615847396907784232501249"},
      {Int::EuclidDiv(min, -1), "9223372036854775808"},
      {Int::EuclidMod(min, -1), "0"},
      {min.Abs(), "9223372036854775808"},
      {Int(0) - min, "9223372036854775808"},
      {max.Abs(), "9223372036854775807"},
      {Int(-5).Abs(), "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
  EXPECT_FALSE((max + 1).IsSmall());
  // Results that fit again come back to the inline form.
  EXPECT_TRUE(((max + 1) - 1).IsSmall());
  EXPECT_EQ((max + 1) - 1, max);
  // max * max divided by max gives max again, which must return to the inline form.
  EXPECT_TRUE(Int::EuclidDiv(max * max, max).IsSmall());
  EXPECT_TRUE((min * -1 * -1).IsSmall());
  EXPECT_TRUE(I("-1234567890123456789012").Abs().Sign() > 0);
}

TEST(Int, EuclideanDivisionKeepsTheRemainderNonNegative) {
  struct Case {
    int64_t a, b, q, r;
  };
  // q is chosen so that 0 <= r < |b|. Example for -7 by 2: q = -4 and r = -7 - 2 * (-4) = 1. For
  // -1 by INT64_MIN, q = 1 and r = -1 - INT64_MIN = INT64_MAX.
  const Case cases[] = {
      {7, 2, 3, 1},
      {-7, 2, -4, 1},
      {7, -2, -3, 1},
      {-7, -2, 4, 1},
      {7, 3, 2, 1},
      {-7, 3, -3, 2},
      {7, -3, -2, 1},
      {-7, -3, 3, 2},
      {6, 3, 2, 0},
      {-6, 3, -2, 0},
      {0, 5, 0, 0},
      {0, -5, 0, 0},
      {INT64_MIN, INT64_MIN, 1, 0},
      {-1, INT64_MIN, 1, INT64_MAX},
      {INT64_MIN, 2, INT64_MIN / 2, 0},
      {INT64_MAX, -1, -INT64_MAX, 0},
  };
  // The same cases with both operands scaled far beyond int64: the quotient stays, r scales.
  const Int scale = I("100000000000000000000000000");
  for (const auto& c : cases) {
    EXPECT_EQ(Int::EuclidDiv(c.a, c.b), Int(c.q)) << c.a << " // " << c.b;
    EXPECT_EQ(Int::EuclidMod(c.a, c.b), Int(c.r)) << c.a << " % " << c.b;
    // Scaling both operands by 10^26 keeps q, since a*s = (b*s)*q + r*s with 0 <= r*s < |b*s|.
    // This runs the same cases through the big-number path.
    Int a = Int(c.a) * scale, b = Int(c.b) * scale;
    EXPECT_EQ(Int::EuclidDiv(a, b), Int(c.q)) << c.a << " // " << c.b << " scaled";
    EXPECT_EQ(Int::EuclidMod(a, b), Int(c.r) * scale) << c.a << " % " << c.b << " scaled";
  }
}

TEST(Int, EuclideanIdentityHoldsForMixedSizes) {
  const std::vector<Int> values = {1,
                                   -1,
                                   2,
                                   -3,
                                   7,
                                   -7,
                                   1000,
                                   INT64_MAX,
                                   INT64_MIN,
                                   Int(INT64_MAX) + 1,
                                   Int(INT64_MIN) - 1,
                                   I("340282366920938463463374607431768211457"),
                                   I("-98765432109876543210987654321")};
  for (const Int& a : values) {
    for (const Int& b : values) {
      // Checks the Euclidean identity for every ordered pair: b*q + r == a, r is non-negative, and
      // r is below |b|. The pairs mix inline, just-promoted and far larger values.
      Int q = Int::EuclidDiv(a, b), r = Int::EuclidMod(a, b);
      SCOPED_TRACE(a.ToString() + " by " + b.ToString());
      EXPECT_EQ(b * q + r, a);
      EXPECT_GE(r.Sign(), 0);
      EXPECT_LT(Int::Compare(r, b.Abs()), 0);
    }
  }
  // A zero divisor gives 0 for both the quotient and the remainder, for small and big operands
  // alike.
  EXPECT_EQ(Int::EuclidDiv(5, 0), Int(0));  // no trap: the engine reports zero divisors itself
  EXPECT_EQ(Int::EuclidMod(I("123456789012345678901234"), 0), Int(0));
}

TEST(Int, CompareOrdersAcrossRepresentations) {
  const std::vector<Int> ascending = {
      I("-100000000000000000000"), Int(INT64_MIN) - 1,        INT64_MIN, -1, 0, 1, INT64_MAX,
      Int(INT64_MAX) + 1,          I("100000000000000000000")};
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      // The expected sign comes from the index order, since the list is strictly ascending. The
      // first four entries are negative and index 4 is zero.
      int expected = (i > j) - (i < j);
      EXPECT_EQ(Int::Compare(ascending[i], ascending[j]), expected) << i << " " << j;
    }
    EXPECT_EQ(ascending[i].Sign(), i < 4 ? -1 : i == 4 ? 0 : 1);
  }
}

TEST(Int, Low64ByteAndDouble) {
  struct Case {
    const char* text;
    int64_t low;
    int byte;
  };
  // Low64 is the low 64 bits of the two's complement value, read as int64. ToByte is the low 8
  // bits as 0..255. Examples: 300 = 256 + 44 gives byte 44, and -257 ends in 0xFF, giving 255.
  // -(2^64 + 1) has all 64 low bits set, giving Low64 -1.
  const Case cases[] = {
      {"300", 300, 44},
      {"-1", -1, 255},
      {"-256", -256, 0},
      {"-257", -257, 255},
      {"18446744073709551617", 1, 1},  // 2^64 + 1
      {"-18446744073709551617", -1, 255},
      {"18446744073709551615", -1, 255},                      // 2^64 - 1: all 64 bits set
      {"9223372036854775808", INT64_MIN, 0},                  // 2^63
      {"-9223372036854775809", INT64_MAX, 255},               // magnitude 2^63 + 1, negated
      {"340282366920938463463374607431768211711", 255, 255},  // 2^128 + 255
  };
  for (const auto& c : cases) {
    EXPECT_EQ(I(c.text).Low64(), c.low) << c.text;
    EXPECT_EQ(I(c.text).ToByte(), c.byte) << c.text;
  }
  // INT64_MAX is not representable as a double and rounds up to 2^63. 2^53 + 1 lies halfway
  // between 2^53 and 2^53 + 2 and goes to the even neighbour 2^53, while 2^53 + 3 goes up to 2^53
  // + 4.
  EXPECT_EQ(Int(INT64_MAX).ToDouble(), 9223372036854775808.0);
  EXPECT_EQ(I("9007199254740993").ToDouble(), 9007199254740992.0);  // tie to even
  EXPECT_EQ(I("9007199254740995").ToDouble(), 9007199254740996.0);
  // DBL_MAX is 2^1024 - 2^971, so 2^1024 - 2^970 is exactly halfway to 2^1024. The tie goes to the
  // even neighbour, which overflows to infinity, and one less rounds down to DBL_MAX.
  Int two1024 = Int::Pow(2, 1024), half_ulp = Int::Pow(2, 970);
  EXPECT_EQ((two1024 - half_ulp).ToDouble(), INFINITY);  // the tie rounds to even: overflow
  EXPECT_EQ((two1024 - half_ulp - 1).ToDouble(), DBL_MAX);
  EXPECT_EQ((Int(0) - two1024).ToDouble(), -INFINITY);
}

TEST(Int, PowCases) {
  struct Case {
    Int x, y;
    const char* value;
  };
  // With a huge exponent, the results for bases -1, 0 and 1 depend only on the base and, for -1,
  // the parity of the exponent: (-1)^even = 1 and (-1)^odd = -1. (-2)^63 equals INT64_MIN, so it
  // must stay inline.
  const Case cases[] = {
      {2, 10, "1024"},
      {2, 0, "1"},
      {0, 0, "1"},
      {2, -3, "1"},
      {10, -2, "1"},
      {-2, 3, "-8"},
      {-2, 63, "-9223372036854775808"},
      {-2, 64, "18446744073709551616"},
      {2, 100, "1267650600228229401496703205376"},
      {3, 40, "12157665459056928801"},
      {I("10000000000000000000"), 2, "100000000000000000000000000000000000000"},
      {-1, I("1000000000000000000000000000000"), "1"},
      {-1, I("1000000000000000000000000000001"), "-1"},
      {0, I("1000000000000000000000000000001"), "0"},
      {1, I("1000000000000000000000000000001"), "1"},
      {7, I("-1000000000000000000000000000001"), "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Int::Pow(c.x, c.y).ToString(), c.value) << c.x.ToString() << "^" << c.y.ToString();
  }
  EXPECT_TRUE(Int::Pow(-2, 63).IsSmall());

  // 2^10000 has 3011 digits. Its first and last digits, its text round trip and its exact division
  // by 2^9999 are all checked.
  Int big = Int::Pow(2, 10000);
  std::string text = big.ToString();
  EXPECT_EQ(text.size(), 3011u);
  EXPECT_EQ(text.substr(0, 10), "1995063116");
  EXPECT_EQ(text.substr(text.size() - 4), "9376");
  EXPECT_EQ(I(text), big);
  EXPECT_EQ(Int::EuclidDiv(big, Int::Pow(2, 9999)), Int(2));
}

TEST(Int, PowRefusesResultsBeyondTheSizeLimit) {
  // PowChecked gives no value once the result would exceed kMaxPowBits bits: 2^(limit+1) needs
  // more, and 3^limit needs more still. 10^100000, with its 100001 digits, is within the limit.
  // Plain Pow gives 0 in the refused case.
  const Int limit(static_cast<int64_t>(Int::kMaxPowBits));
  EXPECT_FALSE(Int::PowChecked(2, limit + 1).has_value());
  EXPECT_FALSE(Int::PowChecked(3, limit).has_value());
  EXPECT_FALSE(Int::PowChecked(-2, I("100000000000000000000000")).has_value());
  EXPECT_FALSE(Int::PowChecked(Int::Pow(2, 1000), 1 << 21).has_value());
  EXPECT_EQ(Int::Pow(2, I("1099511627776")), Int(0));  // documented: too large gives 0
  auto fits = Int::PowChecked(10, 100000);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->ToString().size(), 100001u);
}

// ---------------------------------------------------------------------------------------------
// Float

TEST(Float, ParseFollowsTheLiteralPattern) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // Parse takes an optional minus, digits and an optional fraction with digits on both sides of
  // the dot. ToString keeps at most ten significant digits, so 123456789.123 prints as
  // 123456789.1. 12345678901234567890 switches to the exponent form with its trailing zero
  // dropped.
  const Case cases[] = {
      {"007", "7"},
      {"-0.50", "-0.5"},
      {"3.0", "3"},
      {"0.0", "0"},
      {"-0.0", "-0"},
      {"0.1", "0.1"},
      {"123456789.123", "123456789.1"},
      {"12345678901234567890", "1.23456789e+19"},
  };
  for (const auto& c : cases) EXPECT_EQ(F(c.text).ToString(), c.printed) << c.text;
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one, 2^53.
  EXPECT_EQ(F("9007199254740993").ToDouble(), 9007199254740992.0);  // halfway: to even
  for (const char* bad : {"1e5", ".5", "5.", "", "-", "+1.0", "1.2.3", " 1.0", "1.0 ", "-.5",
                          "0x1p3", "inf", "nan", "1,5"}) {
    EXPECT_FALSE(Float::Parse(bad).has_value()) << bad;
  }
}

TEST(Float, ParseNumberAlsoTakesExponentsAndBareDots) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // ParseNumber also accepts a plus sign, exponents in either case, and a dot with digits on only
  // one side. 1e400 and -2.5e-400 stay finite and nonzero outside the double range.
  const Case cases[] = {
      {"12.50", "12.5"},
      {"-1e-3", "-0.001"},
      {"1E3", "1000"},
      {"2.5e+1", "25"},
      {"+7", "7"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"5.", "5"},
      {"-0", "-0"},
      {"0e5", "0"},
      {"-0.0e-9", "-0"},
      {"1e400", "1e+400"},
      {"-2.5e-400", "-2.5e-400"},
      {"123456789012345678901e-20", "1.23456789"},
  };
  for (const auto& c : cases) {
    auto v = Float::ParseNumber(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(v->ToString(), c.printed) << c.text;
  }
  EXPECT_EQ(Float::ParseNumber("0.1e1")->ToDouble(), 1.0);
  for (const char* bad : {"", "-", "+", ".", "-.", "e5", "1e", "1e+", "1.2.3", " 1", "1 ", "+-1",
                          "--1", "0x1p3", "inf", "nan", "1,5", "1e5.0", "1d5"}) {
    EXPECT_FALSE(Float::ParseNumber(bad).has_value()) << bad;
  }
}

TEST(Float, ParseRoundsWideValuesToNearestEven) {
  // Halfway between two 53-bit floats near 2^1100, and either side of it.
  const Int base = Int::Pow(2, 1100), half = Int::Pow(2, 1100 - 53);
  // base is 2^1100, whose 53-bit spacing is 2^1048, so half (2^1047) is half a step. base + half
  // is a tie and goes to the even base. One more goes up a step, and base + 3*half is a tie that
  // goes up to the even base + 4*half.
  EXPECT_TRUE(Float::Equal(F((base + half).ToString() + ".0"), Float::FromInt(base)));
  EXPECT_TRUE(Float::Equal(F((base + half + 1).ToString()), Float::FromInt(base + half * 2)));
  EXPECT_TRUE(Float::Equal(F((base + half * 3).ToString()), Float::FromInt(base + half * 4)));
  EXPECT_TRUE(Float::Equal(F((base + half - 1).ToString()), Float::FromInt(base)));
  // Texts and ints beyond doubles must meet on the same nearest float.
  for (int k = 700; k < 720; ++k) {
    Int n = Int::Pow(3, k);
    EXPECT_TRUE(Float::Equal(F(n.ToString() + ".0"), Float::FromInt(n))) << k;
    Int negative = Int(0) - n;
    EXPECT_TRUE(Float::Equal(F(negative.ToString()), Float::FromInt(negative))) << k;
  }
}

TEST(Float, ArithmeticRoundsOnceTo53Bits) {
  // The sum prints as 0.3 under the ten-digit layout, yet it differs from parsed 0.3 and matches
  // the double sum.
  Float sum = F("0.1") + F("0.2");
  EXPECT_EQ(sum.ToString(), "0.3");
  EXPECT_FALSE(Float::Equal(sum, F("0.3")));
  EXPECT_EQ(sum.ToDouble(), 0.1 + 0.2);
  EXPECT_EQ((D(2) / D(3)).ToString(), "0.6666666667");
  EXPECT_EQ((D(7) / D(2)).ToString(), "3.5");
  EXPECT_EQ((D(100000) * D(100000)).ToString(), "1e+10");
  EXPECT_EQ((D(0) - D(0)).ToString(), "0");
  // 0 - 0 gives +0, while 0 * -1 keeps the sign and gives -0.
  EXPECT_EQ((D(0) * D(-1)).ToString(), "-0");
  // Ints beyond 53 bits round to nearest, ties to even.
  const Int two53 = Int::Pow(2, 53);
  EXPECT_EQ(Float::FromInt(two53 + 1).ToDouble(), 9007199254740992.0);
  EXPECT_EQ(Float::FromInt(two53 + 3).ToDouble(), 9007199254740996.0);
  EXPECT_EQ(Float::FromInt(INT64_MAX).ToDouble(), 9223372036854775808.0);
  EXPECT_TRUE(Float::Equal(Float::FromInt(two53 + 1), Float::FromInt(two53)));
  // A huge int keeps its magnitude instead of overflowing.
  EXPECT_EQ(Float::FromInt(Int::Pow(10, 400)).ToString(), "1e+400");
  EXPECT_EQ(Float::FromInt(Int(0) - Int::Pow(3, 1000)).ToString(), "-1.322070819e+477");
}

TEST(Float, ExponentReachesFarBeyondDoubles) {
  Float over = D(1e308) * D(10);
  EXPECT_FALSE(over.IsInf());
  EXPECT_NE(over.Big(), nullptr);
  EXPECT_EQ(over.ToString(), "1e+309");
  EXPECT_EQ(over.ToDouble(), INFINITY);
  Float back = over / D(10);
  EXPECT_EQ(back.Big(), nullptr);  // back in the double range: plain again
  EXPECT_EQ(back.ToString(), "1e+308");

  // A 401-digit integer text with ".0" parses to 1e+400 and keeps scaling by 10. 0. followed by
  // 399 zeros and a 1 gives 1e-400.
  std::string big_text = "1" + std::string(400, '0') + ".0";
  EXPECT_EQ(F(big_text).ToString(), "1e+400");
  EXPECT_EQ((F(big_text) * D(10)).ToString(), "1e+401");
  EXPECT_EQ(F("0." + std::string(399, '0') + "1").ToString(), "1e-400");
  Float big = D(1e300);
  EXPECT_EQ((big * big).ToString(), "1e+600");
  EXPECT_EQ((D(1) / (big * big)).ToString(), "1e-600");
  EXPECT_EQ((D(-1) / (big * big)).ToString(), "-1e-600");

  // 1e-320 as text keeps 53 bits; the subnormal double of the same name has fewer.
  Float tiny = F("0." + std::string(319, '0') + "1");
  EXPECT_EQ(tiny.ToString(), "1e-320");
  EXPECT_EQ(D(1e-320).ToString(), "9.999888672e-321");
  EXPECT_FALSE(Float::Equal(tiny, D(1e-320)));
  EXPECT_EQ((tiny * D(1e20)).ToString(), "1e-300");
  EXPECT_EQ(tiny.ToDouble(), 1e-320);
  EXPECT_EQ((D(1e-300) * D(1e-300)).ToString(), "1e-600");
  // A difference of normal doubles that lands among the subnormals is exact.
  Float diff = D(2.5e-308) - D(2.4e-308);
  EXPECT_EQ(diff.ToDouble(), 2.5e-308 - 2.4e-308);
  EXPECT_EQ(diff.ToString(), D(2.5e-308 - 2.4e-308).ToString());

  // The exponent is a signed 32-bit number: beyond it values overflow or underflow.
  Float top = Pow2(INT32_MAX - 1);
  // Pow2(INT32_MAX - 1) stays finite, while doubling it overflows to infinity of either sign.
  // Pow2(INT32_MIN - 1) stays nonzero, while a quarter of it becomes zero.
  EXPECT_FALSE(top.IsInf());
  EXPECT_EQ((top * D(2)).ToString(), "+Inf");
  EXPECT_EQ((D(0) - top * D(2)).ToString(), "-Inf");
  Float bottom = Pow2(static_cast<int64_t>(INT32_MIN) - 1);
  EXPECT_FALSE(bottom.IsZero());
  EXPECT_TRUE((bottom * D(0.25)).IsZero());
}

TEST(Float, WideExponentHoldsOnEveryThread) {
  // The exponent range is per thread in MPFR; a fresh thread starts with a narrower default.
  std::string text, tiny;
  // The computation runs on a thread created here, so the exponent range must already be wide
  // there. 2^(2^30) * 64 and its reciprocal counterpart need exponents far beyond doubles.
  std::thread worker([&] {
    text = (Pow2(int64_t{1} << 30) * D(64)).ToString();
    tiny = (Pow2(-(int64_t{1} << 30)) / D(64)).ToString();
  });
  worker.join();
  EXPECT_EQ(text, "2.686180757e+323228498");
  EXPECT_EQ(tiny, "3.722757664e-323228499");
}

TEST(Float, DivisionByZeroAndOtherSpecials) {
  struct Case {
    Float value;
    const char* text;
  };
  // huge is 2^5000, so the specials also pass through the wide form. The sign of a zero divisor
  // decides the sign of the infinity, inf - inf and 0/0 give NaN, and huge * 0 is plain zero.
  const Float huge = Pow2(5000);
  const Case cases[] = {
      {D(1) / D(0), "+Inf"},        {D(-1) / D(0), "-Inf"},
      {D(1) / D(-0.0), "-Inf"},     {D(0) / D(0), "NaN"},
      {huge / D(0), "+Inf"},        {(D(0) - huge) / D(0), "-Inf"},
      {D(0) / huge, "0"},           {D(-0.0) / huge, "-0"},
      {huge / D(INFINITY), "0"},    {D(INFINITY) - D(INFINITY), "NaN"},
      {D(INFINITY) + huge, "+Inf"}, {huge * D(0), "0"},
      {D(1) / D(INFINITY), "0"},    {D(INFINITY) * D(-2), "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
}

TEST(Float, EuclideanRemainderIsNeverNegative) {
  struct Case {
    double a, b;
    const char* r;
  };
  // The remainder lies in [0, |b|) whatever the signs. Example: -7.5 = 2 * (-4) + 0.5 gives 0.5.
  // 0.1 by 0.03 prints as 0.01 under the ten-digit layout.
  const Case
      cases[] =
          {
              {7.5, 2, "1.5"},  {-7.5, 2, "0.5"}, {7.5, -2, "1.5"}, {-7.5, -2, "0.5"},
              {-6, 3, "0"},     {6, -3, "0"},     {-0.0, 3, "0"},   {0.1, 0.03, "0.01"},
              {-1e-20, 3, "3"},  // the exact remainder is 3 - 1e-20, which rounds to 3
          };
  for (const auto& c : cases) {
    EXPECT_EQ(Float::EuclidMod(D(c.a), D(c.b)).ToString(), c.r) << c.a << " % " << c.b;
  }
  // Beyond the double range: 2^2000 = 1 (mod 3) exactly.
  Float p = Pow2(2000);
  EXPECT_EQ(Float::EuclidMod(p, D(3)).ToString(), "1");
  EXPECT_EQ(Float::EuclidMod(D(0) - p, D(3)).ToString(), "2");
  EXPECT_EQ(Float::EuclidMod(D(0) - p, D(-3)).ToString(), "2");
  EXPECT_EQ(Float::EuclidMod(D(5), p).ToString(), "5");
  EXPECT_EQ(Float::EuclidMod(D(-5), p).ToString(), "1.148130695e+602");
}

TEST(Float, PowWorksInDoubles) {
  // Pow works in doubles, unlike multiplication. 10^400 overflows to +Inf, and 10^-320 gives the
  // subnormal double's value. A negative base with a fractional exponent gives NaN.
  EXPECT_EQ(Float::Pow(D(10), D(300)).ToString(), "1e+300");
  EXPECT_EQ(Float::Pow(D(2), D(0.5)).ToDouble(), std::sqrt(2.0));
  EXPECT_EQ(Float::Pow(D(10), D(400)).ToString(), "+Inf");  // double arithmetic overflows
  EXPECT_TRUE(Float::Pow(D(-8), D(1.0 / 3)).IsNaN());
  EXPECT_EQ(Float::Pow(D(10), D(-320)).ToString(), "9.999888672e-321");  // the double's value
}

TEST(Float, TruncToIntIsExact) {
  struct Case {
    Float value;
    const char* text;
  };
  // TruncToInt rounds toward zero, so -0.5 gives 0, and NaN and the infinities give 0. The
  // 30-digit text first rounds to the nearest double, whose exact integer value is what prints.
  const Case cases[] = {
      {D(2.9), "2"},
      {D(-2.9), "-2"},
      {D(-0.5), "0"},
      {D(1e20), "100000000000000000000"},
      {D(-9223372036854775808.0), "-9223372036854775808"},
      {D(9223372036854775808.0), "9223372036854775808"},
      {F("123456789012345678901234567890.0"), "123456789012345677877719597056"},
      {D(NAN), "0"},
      {D(INFINITY), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.TruncToInt().ToString(), c.text);
  EXPECT_EQ(Pow2(3000).TruncToInt(), Int::Pow(2, 3000));
  EXPECT_EQ((D(0) - Pow2(3000)).TruncToInt(), Int(0) - Int::Pow(2, 3000));
  EXPECT_TRUE(D(-9223372036854775808.0).TruncToInt().IsSmall());
}

TEST(Float, CompareIsExactAcrossRepresentations) {
  // The list is strictly ascending and mixes wide values (powers of 2 to the ±5000 and 2^1024),
  // plain doubles, the zero and infinity. Both Compare and Less must respect that order across the
  // forms.
  const std::vector<Float> ascending = {D(0) - Pow2(5000),  D(-DBL_MAX), D(-1),
                                        D(0) - Pow2(-5000), D(0),        Pow2(-5000),
                                        Pow2(-1050),        D(DBL_MIN),  D(1),
                                        D(DBL_MAX),         Pow2(1024),  Pow2(5000),
                                        D(INFINITY)};
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(Float::Compare(ascending[i], ascending[j]), (i > j) - (i < j)) << i << " " << j;
      EXPECT_EQ(Float::Less(ascending[i], ascending[j]), i < j);
    }
  }
  // +0 and -0 compare equal. NaN is unordered: it is neither equal to nor less than anything,
  // itself included. IsNegative reads the sign, so -0.0 counts as negative.
  EXPECT_TRUE(Float::Equal(D(0), D(-0.0)));
  const Float nan = D(NAN);
  for (const Float& x : {nan, D(1), Pow2(5000)}) {
    EXPECT_FALSE(Float::Equal(nan, x));
    EXPECT_FALSE(Float::Less(nan, x));
    EXPECT_FALSE(Float::Less(x, nan));
  }
  EXPECT_TRUE((D(0) - Pow2(5000)).IsNegative());
  EXPECT_FALSE((D(0) - Pow2(5000)).Abs().IsNegative());
  EXPECT_TRUE(D(-0.0).IsNegative());
}

TEST(Float, TextLayoutExamples) {
  struct Case {
    double value;
    const char* text;
  };
  // Ten significant digits are kept. Decimal exponents below -4 or from 10 upward switch to
  // e-notation with at least two exponent digits. The layout is chosen after rounding, so
  // 9.99999999995e-5 prints as 0.0001. Halfway digits go to even: 1234567890.5 gives ...890 and
  // 1234567891.5 gives ...892.
  const Case cases[] = {
      {3.5, "3.5"},
      {100, "100"},
      {1e9, "1000000000"},
      {1e10, "1e+10"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {12345678901, "1.23456789e+10"},
      {123456789.123, "123456789.1"},
      {1234567890.5, "1234567890"},
      {1234567891.5, "1234567892"},
      {0.00000015, "1.5e-07"},
      {1e16, "1e+16"},
      {-123456.789, "-123456.789"},
      {0.000012345678912, "1.234567891e-05"},
      {9.99999999995e-5, "0.0001"},
      {1e100, "1e+100"},
      {INFINITY, "+Inf"},
      {-INFINITY, "-Inf"},
      {-0.0, "-0"},
      {0.0, "0"},
      {NAN, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(D(c.value).ToString(), c.text) << c.value;
}

// ---------------------------------------------------------------------------------------------
// The oracle: tests/unit/data/number_oracle.txt, written by number_oracle.py beside it.

double FromBits(const std::string& hex) {
  // Reads the hex text as 64 bits and reinterprets them as a double, so every bit pattern, signed
  // zeros included, can be named.
  return std::bit_cast<double>(static_cast<uint64_t>(std::stoull(hex, nullptr, 16)));
}

// Counts every checked line but reports only the first 20 failures, so a broken build does not
// flood the output.
struct OracleCounts {
  int lines = 0, failures = 0;
  void Check(bool ok, const std::string& what) {
    ++lines;
    if (!ok && ++failures <= 20) ADD_FAILURE() << what;
  }
};

// Four record kinds are handled. "d" gives a double's bits and its text. "w" gives a mantissa, an
// exponent and the text, and the value must be in the wide form. "p" gives a literal and the bits
// it must parse to, in the plain form. "i" gives an integer and the double that both conversions
// must give.
TEST(Float, TextsAndRoundingsMatchTheOracle) {
  std::string path = __FILE__;
  // The data file is located beside this source file, through the directory part of __FILE__.
  path = path.substr(0, path.find_last_of('/') + 1) + "data/number_oracle.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing " << path;
  OracleCounts counts;
  int kinds[4] = {0, 0, 0, 0};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind, a, b, c;
    fields >> kind >> a >> b;
    if (kind == "d") {
      std::string got = D(FromBits(a)).ToString();
      counts.Check(got == b, line + " gave " + got);
      ++kinds[0];
    } else if (kind == "w") {
      fields >> c;
      Float v = MantExp(std::stoll(a), std::stoll(b));
      std::string got = v.ToString();
      counts.Check(got == c && v.Big() != nullptr, line + " gave " + got);
      ++kinds[1];
    } else if (kind == "p") {
      auto v = Float::Parse(a);
      // Comparing bit patterns rather than doubles also tells -0 from 0 and catches any one-unit
      // difference.
      bool ok = v && std::bit_cast<uint64_t>(v->ToDouble()) == std::bit_cast<uint64_t>(FromBits(b));
      counts.Check(ok && v->Big() == nullptr, line);
      ++kinds[2];
    } else if (kind == "i") {
      Int i = I(a);
      double want = FromBits(b);
      counts.Check(Float::FromInt(i).ToDouble() == want && i.ToDouble() == want, line);
      ++kinds[3];
    }
  }
  EXPECT_EQ(counts.failures, 0) << "of " << counts.lines << " oracle lines";
  // A truncated or misread data file must not pass quietly.
  for (int k : kinds) EXPECT_GT(k, 100);
}

}  // namespace
}  // namespace vkr
