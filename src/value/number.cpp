// Numbers: the GMP and MPFR paths behind Int and Float, and the texts of both.
#include "value/number.h"

#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/int_digits.h"

namespace vkr {

// ---------------------------------------------------------------------------------------------
// BigInt: a GMP integer that no one changes after it is built.

struct BigInt {
  mpz_t z;
  BigInt() { mpz_init(z); }
  ~BigInt() { mpz_clear(z); }
  BigInt(const BigInt&) = delete;
  BigInt& operator=(const BigInt&) = delete;
};

namespace {

// A GMP view of an Int: borrows the big value, or holds the small one in a local integer.
class MpzOperand {
 public:
  explicit MpzOperand(const Int& i) {
    if (i.Big()) {
      ptr_ = i.Big()->z;
    } else {
      mpz_init_set_si(local_, i.Small());
      owned_ = true;
      ptr_ = local_;
    }
  }
  ~MpzOperand() {
    if (owned_) mpz_clear(local_);
  }
  MpzOperand(const MpzOperand&) = delete;
  MpzOperand& operator=(const MpzOperand&) = delete;
  mpz_srcptr get() const { return ptr_; }

 private:
  mpz_t local_;
  mpz_srcptr ptr_ = nullptr;
  bool owned_ = false;
};

std::shared_ptr<BigInt> NewBigInt() { return std::make_shared<BigInt>(); }

// Runs op(result, a, b) in GMP and gives the normalised Int.
template <typename Op>
Int BigBinary(const Int& a, const Int& b, Op op) {
  MpzOperand x(a), y(b);
  auto r = NewBigInt();
  op(r->z, x.get(), y.get());
  return Int::FromBig(std::move(r));
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Int Int::FromBig(std::shared_ptr<const BigInt> big) {
  if (mpz_fits_slong_p(big->z)) return Int(static_cast<int64_t>(mpz_get_si(big->z)));
  Int r;
  r.big_ = std::move(big);
  return r;
}

std::optional<Int> Int::Parse(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (!IsDigits(text)) return std::nullopt;
  // Up to 18 digits always fit in int64.
  if (text.size() <= 18) {
    int64_t v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    return Int(negative ? -v : v);
  }
  auto r = NewBigInt();
  std::string digits(text);
  mpz_set_str(r->z, digits.c_str(), 10);
  if (negative) mpz_neg(r->z, r->z);
  return FromBig(std::move(r));
}

bool Int::FitsInt64() const { return !big_ || mpz_fits_slong_p(big_->z); }

int64_t Int::Low64() const {
  if (!big_) return small_;
  static_assert(GMP_NUMB_BITS == 64, "Low64 reads one 64-bit limb");
  uint64_t low = mpz_size(big_->z) ? mpz_getlimbn(big_->z, 0) : 0;
  if (mpz_sgn(big_->z) < 0) low = ~low + 1;
  return static_cast<int64_t>(low);
}

double Int::ToDouble() const {
  // int64 to double conversion rounds to nearest even in hardware.
  if (!big_) return static_cast<double>(small_);
  return Float::FromInt(*this).ToDouble();
}

std::string Int::ToString() const {
  if (!big_) return std::string(IntDigits(small_).view());
  std::string out(mpz_sizeinbase(big_->z, 10) + 2, '\0');
  mpz_get_str(out.data(), 10, big_->z);
  out.resize(std::strlen(out.c_str()));
  return out;
}

int Int::SignSlow() const { return mpz_sgn(big_->z); }

uint8_t Int::ToByte() const { return static_cast<uint8_t>(Low64() & 0xFF); }

Int Int::Abs() const {
  if (!big_ && small_ != INT64_MIN) return Int(small_ < 0 ? -small_ : small_);
  if (Sign() >= 0) return *this;
  return BigBinary(*this, 0, [](mpz_ptr r, mpz_srcptr x, mpz_srcptr) { mpz_abs(r, x); });
}

int Int::CompareSlow(const Int& a, const Int& b) {
  MpzOperand x(a), y(b);
  int c = mpz_cmp(x.get(), y.get());
  return (c > 0) - (c < 0);
}

Int Int::AddSlow(const Int& a, const Int& b) { return BigBinary(a, b, mpz_add); }
Int Int::SubSlow(const Int& a, const Int& b) { return BigBinary(a, b, mpz_sub); }
Int Int::MulSlow(const Int& a, const Int& b) { return BigBinary(a, b, mpz_mul); }

// A zero divisor gives 0 rather than GMP's deliberate crash; the engine reports it before calling.
Int Int::EuclidDiv(const Int& a, const Int& b) {
  if (b.IsZero()) return Int(0);
  if (!a.big_ && !b.big_ && !(a.small_ == INT64_MIN && b.small_ == -1)) {
    int64_t q = a.small_ / b.small_, r = a.small_ % b.small_;
    // C++ truncates; a negative remainder moves the quotient one step away from |b|'s side.
    if (r < 0) q += b.small_ > 0 ? -1 : 1;
    return Int(q);
  }
  // Flooring for b > 0 and ceiling for b < 0 are both the Euclidean quotient.
  if (b.Sign() > 0) return BigBinary(a, b, mpz_fdiv_q);
  return BigBinary(a, b, mpz_cdiv_q);
}

Int Int::EuclidMod(const Int& a, const Int& b) {
  if (b.IsZero()) return Int(0);
  if (!a.big_ && !b.big_) {
    if (b.small_ == -1) return Int(0);  // also keeps INT64_MIN % -1 from trapping
    int64_t r = a.small_ % b.small_;
    // Adding |b| as r - b for negative b stays in range even for b = INT64_MIN.
    if (r < 0) r = b.small_ > 0 ? r + b.small_ : r - b.small_;
    return Int(r);
  }
  return BigBinary(a, b, mpz_mod);
}

namespace {

// x^y within int64 by squaring, or nullopt as soon as a step overflows.
std::optional<int64_t> SmallPow(int64_t x, uint64_t y) {
  int64_t result = 1;
  while (true) {
    if ((y & 1) && __builtin_mul_overflow(result, x, &result)) return std::nullopt;
    y >>= 1;
    if (!y) return result;
    if (__builtin_mul_overflow(x, x, &x)) return std::nullopt;
  }
}

}  // namespace

std::optional<Int> Int::PowChecked(const Int& x, const Int& y) {
  if (y.Sign() <= 0) return Int(1);
  if (x.IsZero() || x == Int(1)) return x;
  bool odd = (y.Low64() & 1) != 0;  // the low bit of |y| is the low bit of y
  if (x == Int(-1)) return Int(odd ? -1 : 1);
  // |x| >= 2 from here, so the result needs at least y bits.
  if (!y.FitsInt64()) return std::nullopt;
  uint64_t exp = static_cast<uint64_t>(y.Small());
  if (!x.big_) {
    if (auto r = SmallPow(x.small_, exp)) return Int(*r);
  }
  MpzOperand base(x);
  // |x|^y needs about y * log2|x| bits; |x| = m * 2^k with m in [0.5, 1).
  long k = 0;
  double m = std::fabs(mpz_get_d_2exp(&k, base.get()));
  double bits = static_cast<double>(exp) * (static_cast<double>(k) + std::log2(m));
  if (bits > static_cast<double>(kMaxPowBits)) return std::nullopt;
  auto r = NewBigInt();
  mpz_pow_ui(r->z, base.get(), exp);
  return FromBig(std::move(r));
}

Int Int::Pow(const Int& x, const Int& y) { return PowChecked(x, y).value_or(Int(0)); }

// ---------------------------------------------------------------------------------------------
// BigFloat: a 53-bit MPFR float whose value is outside the normal doubles (or subnormal).

constexpr mpfr_prec_t kFloatBits = 53;

struct BigFloat {
  mpfr_t f;
  BigFloat() { mpfr_init2(f, kFloatBits); }
  ~BigFloat() { mpfr_clear(f); }
  BigFloat(const BigFloat&) = delete;
  BigFloat& operator=(const BigFloat&) = delete;
};

namespace {

// The exponent of a float is a signed 32-bit number (value = 0.1m... x 2^e). MPFR keeps the
// exponent range per thread, so every MPFR path sets it first; the store is cheap.
void WideExponents() {
  mpfr_set_emin(INT32_MIN);
  mpfr_set_emax(INT32_MAX);
}

// An MPFR view of a Float: borrows the big value, or holds the double exactly in a local.
class MpfrOperand {
 public:
  explicit MpfrOperand(const Float& v) {
    if (v.Big()) {
      ptr_ = v.Big()->f;
    } else {
      mpfr_init2(local_, kFloatBits);
      mpfr_set_d(local_, v.ToDouble(), MPFR_RNDN);
      owned_ = true;
      ptr_ = local_;
    }
  }
  ~MpfrOperand() {
    if (owned_) mpfr_clear(local_);
  }
  MpfrOperand(const MpfrOperand&) = delete;
  MpfrOperand& operator=(const MpfrOperand&) = delete;
  mpfr_srcptr get() const { return ptr_; }

 private:
  mpfr_t local_;
  mpfr_srcptr ptr_ = nullptr;
  bool owned_ = false;
};

std::shared_ptr<BigFloat> NewBigFloat() { return std::make_shared<BigFloat>(); }

// Runs op(result, a, b, RNDN) in MPFR: rounded once to 53 bits with the wide exponent range.
template <typename Op>
Float BigFloatBinary(const Float& a, const Float& b, Op op) {
  WideExponents();
  MpfrOperand x(a), y(b);
  auto r = NewBigFloat();
  op(r->f, x.get(), y.get(), MPFR_RNDN);
  return Float::FromBig(std::move(r));
}

// Whether every double operand is one the double operation handles exactly: zero, infinity,
// NaN; then a zero, infinite or NaN double result of that operation is also exact.
bool IsSpecial(double d) { return d == 0 || !std::isfinite(d); }

}  // namespace

Float Float::FromSubnormal(double d) {
  WideExponents();
  auto r = NewBigFloat();
  mpfr_set_d(r->f, d, MPFR_RNDN);
  Float f;
  f.big_ = std::move(r);
  return f;
}

Float Float::FromBig(std::shared_ptr<const BigFloat> big) {
  mpfr_srcptr f = big->f;
  // Normal doubles have MPFR exponents -1021 .. 1024; zero, infinities and NaN are doubles too.
  if (!mpfr_regular_p(f) || (mpfr_get_exp(f) >= -1021 && mpfr_get_exp(f) <= 1024)) {
    return Plain(mpfr_get_d(f, MPFR_RNDN));
  }
  Float r;
  r.big_ = std::move(big);
  return r;
}

Float Float::FromInt(const Int& i) {
  if (i.IsSmall()) return Plain(static_cast<double>(i.Small()));  // rounds to nearest even
  WideExponents();
  auto r = NewBigFloat();
  mpfr_set_z(r->f, i.Big()->z, MPFR_RNDN);
  return FromBig(std::move(r));
}

namespace {

bool IsFloatText(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  auto dot = s.find('.');
  if (dot == std::string_view::npos) return IsDigits(s);
  return IsDigits(s.substr(0, dot)) && IsDigits(s.substr(dot + 1));
}

// Decimal notation with an exponent allowed: -?(D+(.D*)?|.D+)([eE][-+]?D+)? where D is a digit.
// Gives the length of the mantissa (sign included), or npos when the text is not of that form.
size_t MantissaOfNumberText(std::string_view s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  const size_t int_begin = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  size_t digits = i - int_begin;
  if (i < s.size() && s[i] == '.') {
    const size_t frac_begin = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    digits += i - frac_begin;
  }
  if (digits == 0) return std::string_view::npos;
  const size_t mantissa = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (!IsDigits(s.substr(i))) return std::string_view::npos;
    i = s.size();
  }
  return i == s.size() ? mantissa : std::string_view::npos;
}

}  // namespace

// `text` is a checked number text whose mantissa is its first `mantissa` characters.
Float Float::FromNumberText(std::string_view text, size_t mantissa) {
  // from_chars rounds correctly and ignores the locale; only values outside the normal doubles
  // (or that it will not give) need MPFR.
  double d = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), d);
  bool all_zero = text.substr(0, mantissa).find_first_of("123456789") == std::string_view::npos;
  const bool whole = res.ptr == text.data() + text.size();
  if (res.ec == std::errc() && whole && (IsPlainNormal(d) || (d == 0 && all_zero))) return Plain(d);
  WideExponents();
  auto r = NewBigFloat();
  std::string s(text);
  mpfr_strtofr(r->f, s.c_str(), nullptr, 10, MPFR_RNDN);
  return FromBig(std::move(r));
}

std::optional<Float> Float::Parse(std::string_view text) {
  if (!IsFloatText(text)) return std::nullopt;
  return FromNumberText(text, text.size());
}

std::optional<Float> Float::ParseNumber(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  const size_t mantissa = MantissaOfNumberText(text);
  if (mantissa == std::string_view::npos) return std::nullopt;
  return FromNumberText(text, mantissa);
}

double Float::BigToDouble() const {
  WideExponents();
  return mpfr_get_d(big_->f, MPFR_RNDN);
}

bool Float::IsZero() const { return !big_ && d_ == 0; }
bool Float::IsNegative() const { return big_ ? mpfr_signbit(big_->f) != 0 : std::signbit(d_); }
bool Float::IsInf() const { return !big_ && std::isinf(d_); }
bool Float::IsNaN() const { return !big_ && std::isnan(d_); }

Int Float::TruncToInt() const {
  if (IsNaN() || IsInf()) return Int(0);
  // Doubles below 2^63 in magnitude convert directly.
  if (!big_ && std::fabs(d_) < 9223372036854775808.0) return Int(static_cast<int64_t>(d_));
  auto r = std::make_shared<BigInt>();
  if (big_) {
    WideExponents();
    mpfr_get_z(r->z, big_->f, MPFR_RNDZ);
  } else {
    mpz_set_d(r->z, d_);
  }
  return Int::FromBig(std::move(r));
}

Float Float::Abs() const {
  if (!big_) return Plain(std::fabs(d_));
  if (!mpfr_signbit(big_->f)) return *this;
  WideExponents();
  auto r = NewBigFloat();
  mpfr_abs(r->f, big_->f, MPFR_RNDN);
  return FromBig(std::move(r));
}

// Unordered comparisons (a NaN on either side) give 2, which is neither equal nor less.
int Float::Compare(const Float& a, const Float& b) {
  if (a.IsNaN() || b.IsNaN()) return 2;
  if (!a.big_ && !b.big_) return (a.d_ > b.d_) - (a.d_ < b.d_);
  MpfrOperand x(a), y(b);
  int c = mpfr_cmp(x.get(), y.get());
  return (c > 0) - (c < 0);
}

bool Float::Equal(const Float& a, const Float& b) { return Compare(a, b) == 0; }
bool Float::Less(const Float& a, const Float& b) { return Compare(a, b) == -1; }

Float Float::AddSlow(const Float& a, const Float& b) {
  if (!a.big_ && !b.big_) {
    double r = a.d_ + b.d_;
    // A sum in the subnormal range is exact, and so is a zero sum.
    if (r == 0 || IsSpecial(a.d_) || IsSpecial(b.d_) || std::fabs(r) <= DBL_MIN) {
      return FromDouble(r);
    }
  }
  return BigFloatBinary(a, b, mpfr_add);
}

Float Float::SubSlow(const Float& a, const Float& b) {
  if (!a.big_ && !b.big_) {
    double r = a.d_ - b.d_;
    if (r == 0 || IsSpecial(a.d_) || IsSpecial(b.d_) || std::fabs(r) <= DBL_MIN) {
      return FromDouble(r);
    }
  }
  return BigFloatBinary(a, b, mpfr_sub);
}

Float Float::MulSlow(const Float& a, const Float& b) {
  if (!a.big_ && !b.big_ && (IsSpecial(a.d_) || IsSpecial(b.d_))) return Plain(a.d_ * b.d_);
  return BigFloatBinary(a, b, mpfr_mul);
}

Float Float::DivSlow(const Float& a, const Float& b) {
  // x/0 is an infinity (0/0 NaN) and x/inf a zero: exact in double arithmetic.
  if (!a.big_ && !b.big_ && (IsSpecial(a.d_) || IsSpecial(b.d_))) return Plain(a.d_ / b.d_);
  return BigFloatBinary(a, b, mpfr_div);
}

// fmod is exact; a negative remainder then moves up by |b| with one rounding. That rounding can
// reach |b| itself when the exact remainder lies within half a unit of it.
Float Float::EuclidMod(const Float& a, const Float& b) {
  if (!a.big_ && !b.big_) {
    double r = std::fmod(a.d_, b.d_);
    if (r < 0) return FromDouble(r) + Plain(std::fabs(b.d_));
    return FromDouble(r == 0 ? 0.0 : r);  // a zero remainder is +0 whatever the signs
  }
  WideExponents();
  MpfrOperand x(a), y(b);
  auto r = NewBigFloat();
  mpfr_fmod(r->f, x.get(), y.get(), MPFR_RNDN);
  if (mpfr_zero_p(r->f)) return Float();
  if (mpfr_signbit(r->f)) {
    if (mpfr_signbit(y.get())) {
      mpfr_sub(r->f, r->f, y.get(), MPFR_RNDN);
    } else {
      mpfr_add(r->f, r->f, y.get(), MPFR_RNDN);
    }
  }
  return FromBig(std::move(r));
}

Float Float::Pow(const Float& a, const Float& b) {
  return FromDouble(std::pow(a.ToDouble(), b.ToDouble()));
}

// ---------------------------------------------------------------------------------------------
// Float texts.

namespace {

// Lays out a value 0.d1..dn x 10^x (digits without trailing zeros, n <= 10) in the float text:
// positional for decimal exponents -4 <= x-1 < 10, else d1.d2..dne+XX.
std::string LayOut(bool negative, std::string_view digits, long x) {
  std::string out = negative ? "-" : "";
  long n = static_cast<long>(digits.size());
  long e = x - 1;
  if (e < -4 || e >= 10) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char exp[24];
    std::snprintf(exp, sizeof exp, "e%c%02ld", e < 0 ? '-' : '+', e < 0 ? -e : e);
    return out + exp;
  }
  if (x > 0) {
    out += digits.substr(0, std::min(n, x));
    if (x > n) out.append(x - n, '0');
    if (n > x) {
      out += '.';
      out += digits.substr(x);
    }
  } else {
    out += "0.";
    out.append(-x, '0');
    out += digits;
  }
  return out;
}

std::string_view TrimZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
  return digits;
}

// Splits the scientific text d[.ddd]e[+-]XX of to_chars into its digits and the exponent x of
// the value 0.ddd x 10^x.
long SplitScientific(std::string_view sci, std::string& digits) {
  auto epos = sci.find('e');
  digits.assign(1, sci[0]);
  if (epos > 1) digits.append(sci.substr(2, epos - 2));
  long e = 0;
  auto exp = sci.substr(epos + 1);
  if (exp[0] == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), e);
  return e + 1;
}

// to_chars with a precision rounds the exact binary value half-even, like the float text wants;
// unlike printf it ignores the locale.
std::string DoubleText(double d) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific, 9);
  std::string digits;
  long x = SplitScientific(std::string_view(buf, res.ptr - buf), digits);
  return LayOut(std::signbit(d), TrimZeros(digits), x);
}

std::string BigText(mpfr_srcptr f) {
  WideExponents();
  char buf[32];
  mpfr_exp_t x = 0;
  mpfr_get_str(buf, &x, 10, 10, f, MPFR_RNDN);  // "-dddddddddd", value 0.ddd x 10^x
  std::string_view digits(buf);
  bool negative = digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  return LayOut(negative, TrimZeros(digits), static_cast<long>(x));
}

}  // namespace

std::string Float::ToString() const {
  if (big_) return BigText(big_->f);
  if (std::isnan(d_)) return "NaN";
  if (std::isinf(d_)) return d_ > 0 ? "+Inf" : "-Inf";
  if (d_ == 0) return std::signbit(d_) ? "-0" : "0";
  return DoubleText(d_);
}

}  // namespace vkr
