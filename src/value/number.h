// Numbers: arbitrary-precision ints with a small-int fast path, and floats of 53 bits of
// mantissa with an exponent range far beyond a double's (a double fast path, MPFR beyond it).
#pragma once
#include <cfloat>
#include <cmath>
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
  // Euclidean division: a = b*q + r with 0 <= r < |b|. b must not be zero (a zero b gives 0).
  static Int EuclidDiv(const Int& a, const Int& b);
  static Int EuclidMod(const Int& a, const Int& b);
  // x to the power y; 1 when y <= 0. A result too large to hold (see PowChecked) gives 0:
  // callers that must tell that case apart use PowChecked.
  static Int Pow(const Int& x, const Int& y);
  // As Pow, but nullopt instead of computing a result that would need more than kMaxPowBits bits
  // (128 MiB): such a power is refused before any memory is taken.
  static std::optional<Int> PowChecked(const Int& x, const Int& y);
  static constexpr uint64_t kMaxPowBits = uint64_t{1} << 30;

  // Internal: access for Float conversions.
  const BigInt* Big() const { return big_.get(); }
  static Int FromBig(std::shared_ptr<const BigInt> big);  // normalises to small when it fits

 private:
  // Out-of-line paths for operands or results beyond int64.
  static Int AddSlow(const Int& a, const Int& b);
  static Int SubSlow(const Int& a, const Int& b);
  static Int MulSlow(const Int& a, const Int& b);
  static int CompareSlow(const Int& a, const Int& b);
  int SignSlow() const;

  int64_t small_ = 0;
  std::shared_ptr<const BigInt> big_;
};

// An immutable base-2 float: 53-bit mantissa, rounding to nearest even, wide exponent.
class Float {
 public:
  Float() = default;  // 0
  static Float FromDouble(double d) {
    return d != 0 && std::fabs(d) < DBL_MIN ? FromSubnormal(d) : Plain(d);
  }
  // Text matching -?[0-9]+\.[0-9]+ (or an integer), rounded once to 53 bits.
  static std::optional<Float> Parse(std::string_view text);
  // As Parse, and also a leading "+", ".5", "5.", and an exponent: "-1e-3", "2.5E+10".
  static std::optional<Float> ParseNumber(std::string_view text);
  // The integer rounded to 53 bits (nearest even), exponent unbounded.
  static Float FromInt(const Int& i);

  // Nearest double; may overflow to inf or underflow to 0.
  double ToDouble() const { return big_ ? BigToDouble() : d_; }
  // The float text: at most 10 significant digits, %g layout, exponent of two digits or more,
  // "+Inf"/"-Inf", "-0" for negative zero.
  std::string ToString() const;

  bool IsZero() const;
  bool IsNegative() const;  // sign bit, negative zero included
  bool IsInf() const;
  bool IsNaN() const;
  Int TruncToInt() const;  // toward zero, exact at any size; 0 for NaN and infinities
  Float Abs() const;

  static int Compare(const Float& a, const Float& b);  // exact; NaN compares as equal to nothing
                                                       // (2 when either side is NaN)
  static bool Equal(const Float& a, const Float& b);
  static bool Less(const Float& a, const Float& b);

  friend Float operator+(const Float& a, const Float& b);
  friend Float operator-(const Float& a, const Float& b);
  friend Float operator*(const Float& a, const Float& b);
  friend Float operator/(const Float& a, const Float& b);  // x/0 gives an infinity (or NaN for 0/0)
  // Euclidean remainder: 0 <= r < |b|. b must not be zero. The exact remainder is rounded once,
  // so one within half a unit of |b| (a tiny negative a) gives |b| itself. A zero result is +0.
  static Float EuclidMod(const Float& a, const Float& b);
  // a ^ b computed in double arithmetic (both rounded to doubles), stored as a float.
  static Float Pow(const Float& a, const Float& b);

  const BigFloat* Big() const { return big_.get(); }
  static Float FromBig(std::shared_ptr<const BigFloat> big);  // normalises to a double when exact

 private:
  // A double result can be kept as it is when it is a normal double: then the double operation
  // rounded exactly as a 53-bit operation with an unbounded exponent would have.
  static bool IsPlainNormal(double r) {
    double m = std::fabs(r);
    return m > DBL_MIN && m <= DBL_MAX;
  }
  static Float FromNumberText(std::string_view text, size_t mantissa);
  // A subnormal double is held as a full-precision float of the same value.
  static Float FromSubnormal(double d);
  double BigToDouble() const;
  static Float Plain(double d) {
    Float f;
    f.d_ = d;
    return f;
  }
  // Out-of-line paths: big operands, and double results that left the normal range.
  static Float AddSlow(const Float& a, const Float& b);
  static Float SubSlow(const Float& a, const Float& b);
  static Float MulSlow(const Float& a, const Float& b);
  static Float DivSlow(const Float& a, const Float& b);

  double d_ = 0;  // the value when big_ is null: always a normal double, zero, infinity or NaN
  std::shared_ptr<const BigFloat> big_;
};

// Fast paths: both operands inline and the result in range; everything else goes out of line.

inline int Int::Sign() const { return big_ ? SignSlow() : (small_ > 0) - (small_ < 0); }

inline int Int::Compare(const Int& a, const Int& b) {
  if (!a.big_ && !b.big_) return (a.small_ > b.small_) - (a.small_ < b.small_);
  return CompareSlow(a, b);
}

inline Int operator+(const Int& a, const Int& b) {
  int64_t r;
  if (!a.big_ && !b.big_ && !__builtin_add_overflow(a.small_, b.small_, &r)) return Int(r);
  return Int::AddSlow(a, b);
}

inline Int operator-(const Int& a, const Int& b) {
  int64_t r;
  if (!a.big_ && !b.big_ && !__builtin_sub_overflow(a.small_, b.small_, &r)) return Int(r);
  return Int::SubSlow(a, b);
}

inline Int operator*(const Int& a, const Int& b) {
  int64_t r;
  if (!a.big_ && !b.big_ && !__builtin_mul_overflow(a.small_, b.small_, &r)) return Int(r);
  return Int::MulSlow(a, b);
}

inline Float operator+(const Float& a, const Float& b) {
  if (!a.big_ && !b.big_) {
    double r = a.d_ + b.d_;
    if (Float::IsPlainNormal(r)) return Float::Plain(r);
  }
  return Float::AddSlow(a, b);
}

inline Float operator-(const Float& a, const Float& b) {
  if (!a.big_ && !b.big_) {
    double r = a.d_ - b.d_;
    if (Float::IsPlainNormal(r)) return Float::Plain(r);
  }
  return Float::SubSlow(a, b);
}

inline Float operator*(const Float& a, const Float& b) {
  if (!a.big_ && !b.big_) {
    double r = a.d_ * b.d_;
    if (Float::IsPlainNormal(r)) return Float::Plain(r);
  }
  return Float::MulSlow(a, b);
}

inline Float operator/(const Float& a, const Float& b) {
  if (!a.big_ && !b.big_) {
    double r = a.d_ / b.d_;
    if (Float::IsPlainNormal(r)) return Float::Plain(r);
  }
  return Float::DivSlow(a, b);
}

}  // namespace vkr
