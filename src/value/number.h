// Numbers: arbitrary-precision ints with a small-int fast path, and floats of 53 bits of
// mantissa with an exponent range far beyond a double's (a double fast path, MPFR beyond it).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vkr {

struct BigInt;    // wraps a GMP integer; defined in number.cpp
struct BigFloat;  // wraps a 53-bit MPFR float; defined in number.cpp

// An immutable integer of any size. Values that fit in int64 are kept inline.
class Int {
 public:
  Int() = default;
  Int(int64_t v) : small_(v) {}  // NOLINT: ints convert implicitly

  // Base 10 with an optional leading "-" or "+"; nullopt when the text is not such a number.
  static std::optional<Int> Parse(std::string_view text);

  bool IsSmall() const { return !big_; }
  int64_t Small() const { return small_; }  // only when IsSmall()
  bool FitsInt64() const;
  // The low 64 bits of the magnitude, negated when the value is negative.
  int64_t Low64() const;
  // Nearest double (ties to even); overflows to an infinity.
  double ToDouble() const;
  std::string ToString() const;  // decimal, "-" before negatives
  int Sign() const;              // -1, 0, 1
  bool IsZero() const { return Sign() == 0; }
  // Value modulo 256, two's complement (so -1 gives 255).
  uint8_t ToByte() const;

  Int Abs() const;
  static int Compare(const Int& a, const Int& b);  // <0, 0, >0
  friend bool operator==(const Int& a, const Int& b) { return Compare(a, b) == 0; }

  friend Int operator+(const Int& a, const Int& b);
  friend Int operator-(const Int& a, const Int& b);
  friend Int operator*(const Int& a, const Int& b);
  // Euclidean division: a = b*q + r with 0 <= r < |b|. b must not be zero.
  static Int EuclidDiv(const Int& a, const Int& b);
  static Int EuclidMod(const Int& a, const Int& b);
  // x to the power y; 1 when y <= 0.
  static Int Pow(const Int& x, const Int& y);

  // Internal: access for Float conversions.
  const BigInt* Big() const { return big_.get(); }
  static Int FromBig(std::shared_ptr<const BigInt> big);  // normalises to small when it fits

 private:
  int64_t small_ = 0;
  std::shared_ptr<const BigInt> big_;
};

// An immutable base-2 float: 53-bit mantissa, rounding to nearest even, wide exponent.
class Float {
 public:
  Float() = default;  // 0
  static Float FromDouble(double d);
  // Text matching -?[0-9]+\.[0-9]+ (or an integer), rounded once to 53 bits.
  static std::optional<Float> Parse(std::string_view text);
  // The integer rounded to 53 bits (nearest even), exponent unbounded.
  static Float FromInt(const Int& i);

  double ToDouble() const;  // nearest double; may overflow to inf or underflow to 0
  // The float text: at most 10 significant digits, %g layout, exponent of two digits or more,
  // "+Inf"/"-Inf", "-0" for negative zero.
  std::string ToString() const;
  // Shortest text that reads back to the same double, ECMAScript layout ("1e+21", "1e-7").
  // Only meaningful for finite doubles; the caller rounds to a double first.

  bool IsZero() const;
  bool IsNegative() const;  // sign bit, negative zero included
  bool IsInf() const;
  bool IsNaN() const;
  Int TruncToInt() const;  // toward zero; 0 for NaN and infinities
  Float Abs() const;

  static int Compare(const Float& a, const Float& b);  // exact; NaN compares as equal to nothing
  static bool Equal(const Float& a, const Float& b);
  static bool Less(const Float& a, const Float& b);

  friend Float operator+(const Float& a, const Float& b);
  friend Float operator-(const Float& a, const Float& b);
  friend Float operator*(const Float& a, const Float& b);
  friend Float operator/(const Float& a, const Float& b);  // x/0 gives an infinity (or NaN for 0/0)
  // Euclidean remainder: 0 <= r < |b|. b must not be zero.
  static Float EuclidMod(const Float& a, const Float& b);
  // a ^ b computed in double arithmetic (both rounded to doubles), stored as a float.
  static Float Pow(const Float& a, const Float& b);

  const BigFloat* Big() const { return big_.get(); }
  static Float FromBig(std::shared_ptr<const BigFloat> big);  // normalises to a double when exact

 private:
  double d_ = 0;  // the value when big_ is null: always a normal double, zero or infinity
  std::shared_ptr<const BigFloat> big_;
};

}  // namespace vkr
