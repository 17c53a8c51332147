#!/usr/bin/env python3
"""Writes number_oracle.txt: expected float texts and roundings for number_test.cpp.

Python is the independent reference: '%.10g' (glibc-free, exact half-even rounding) for doubles,
exact integer arithmetic for values beyond the double range, float() for correctly rounded
conversions of decimal texts and big integers. Run it again only to change the case set:
    python3 tests/unit/data/number_oracle.py > tests/unit/data/number_oracle.txt

Line kinds:
  d <double bits, 16 hex digits> <float text>
  w <mantissa> <exponent of 2> <float text>        value mantissa * 2^exponent, beyond doubles
  p <decimal text> <double bits>                    nearest double to the text
  i <decimal integer> <double bits>                 nearest double to the integer
"""
import random
import struct
import sys
from decimal import Decimal, localcontext
from fractions import Fraction

sys.set_int_max_str_digits(0)
rng = random.Random(20240601)


def bits(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


def from_bits(b):
    return struct.unpack('<d', struct.pack('<Q', b))[0]


def next_up(x, n=1):
    import math
    for _ in range(n):
        x = math.nextafter(x, float('inf'))
    return x


def next_down(x, n=1):
    import math
    for _ in range(n):
        x = math.nextafter(x, float('-inf'))
    return x


def double_text(x):
    if x == float('inf'):
        return '+Inf'
    if x == float('-inf'):
        return '-Inf'
    return '%.10g' % x


def round10(num, den):
    """Exact num/den (positive) rounded half-even to 10 significant digits: (digits, x) with
    value ~ 0.digits * 10^x, trailing zeros kept."""
    # Find x with 10^(x-1) <= num/den < 10^x.
    x = len(str(num // den)) if num >= den else -(len(str(den // num)) - 1)
    while Fraction(num, den) >= Fraction(10) ** x:
        x += 1
    while Fraction(num, den) < Fraction(10) ** (x - 1):
        x -= 1
    scaled = Fraction(num, den) * Fraction(10) ** (10 - x)  # in [10^9, 10^10)
    q, r = divmod(scaled.numerator, scaled.denominator)
    twice = 2 * r
    if twice > scaled.denominator or (twice == scaled.denominator and q % 2 == 1):
        q += 1
    if q == 10 ** 10:
        q //= 10
        x += 1
    return str(q), x


def scientific(negative, digits, x):
    """The float text of a value that is always written in the scientific layout."""
    digits = digits.rstrip('0') or '0'
    e = x - 1
    assert e < -4 or e >= 10
    mant = digits[0] + ('.' + digits[1:] if len(digits) > 1 else '')
    return ('-' if negative else '') + mant + 'e' + ('-' if e < 0 else '+') + '%02d' % abs(e)


def wide_text(m, e):
    if e >= 0:
        digits, x = round10(abs(m) << e, 1)
    else:
        digits, x = round10(abs(m), 1 << -e)
    return scientific(m < 0, digits, x)


def huge_text(m, e):
    """Exponents too large for exact arithmetic: 80 digits, then 10 (no tie can survive that)."""
    with localcontext() as ctx:
        ctx.prec = 80
        ctx.Emax, ctx.Emin = 10 ** 12, -10 ** 12
        v = Decimal(abs(m)) * Decimal(2) ** e
        sign, dig, exp = v.as_tuple()
        s = ''.join(map(str, dig))
        x = len(s) + exp
        num = int(s)
    # Reuse the exact rounding on the 80-digit value.
    digits, x2 = round10(num, 1)
    return scientific(m < 0, digits, x2 - len(s) + x)


doubles = set()
# Random bit patterns over the whole range (subnormals included), without NaN.
while len(doubles) < 3000:
    b = rng.getrandbits(64)
    if (b >> 52) & 0x7FF != 0x7FF:
        doubles.add(from_bits(b))
# Random decimals of up to 17 digits.
for _ in range(1500):
    m = rng.randrange(1, 10 ** rng.randint(1, 17))
    doubles.add(float('%de%d' % (m, rng.randint(-25, 25))) * rng.choice([1, -1]))
# Around the powers of ten where the layout switches, and where 10-digit rounding carries into
# the next decade (9.9999999995e-05 rounds to 0.0001).
for k in range(-8, 14):
    p = 10.0 ** k
    nines = float('9.9999999995e%d' % (k - 1))
    for v in (p, nines, float('9.999999999e%d' % (k - 1))):
        doubles.update({v, next_up(v), next_down(v), next_up(v, 3), next_down(v, 3), -v})
# Exact ties at the 11th digit: N / 10^k with N of 11 digits ending in 5 and divisible by 5^k.
for k in range(0, 9):
    for _ in range(40):
        step = 5 ** max(k, 1)
        n = rng.randrange(10 ** 10 // step, 10 ** 11 // step) * step
        if n % 2 == 0:
            n += step
        if n % 10 != 5 or n >= 10 ** 11 or n < 10 ** 10:
            continue
        v = Fraction(n, 10 ** k)
        f = float(v)
        if Fraction(f) != v:
            continue
        doubles.update({f, next_up(f), next_down(f)})
# Ties scaled by powers of ten upwards (integers with an 11-digit prefix ending in 5).
for _ in range(60):
    n = rng.randrange(10 ** 9, 10 ** 10) * 10 + 5
    for k in range(0, 6):
        v = n * 10 ** k
        f = float(v)
        if int(f) == v:
            doubles.update({f, next_up(f), next_down(f)})
doubles.update({0.0, -0.0, 1.0, 0.5, 0.1, 0.1 + 0.2, 2.0 / 3, 1e10, 1e-5, 1234567890.5,
                1234567891.5, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308})

out = []
for x in sorted(doubles, key=bits):
    out.append('d %016x %s' % (bits(x), double_text(x)))

# Values beyond the double range: 53-bit mantissas times wide powers of two.
for lo, hi, count in ((-20000, -1200, 300), (972, 20000, 300), (-1126, -1075, 60),
                      (960, 980, 40)):
    for _ in range(count):
        e = rng.randint(lo, hi)
        m = rng.randrange(1 << 52, 1 << 53) * rng.choice([1, -1])
        if e + 53 > 1024 or e + 53 < -1021:  # outside the normal doubles only
            out.append('w %d %d %s' % (m, e, wide_text(m, e)))
for e in (2 ** 31 - 54, 2 ** 31 - 1000, 2 ** 30, -2 ** 31 - 53, -2 ** 31 + 5000, -2 ** 30):
    m = rng.randrange(1 << 52, 1 << 53) * rng.choice([1, -1])
    out.append('w %d %d %s' % (m, e, huge_text(m, e)))

# Decimal texts: random long ones, and halfway cases between neighbouring doubles.
for _ in range(400):
    ip = str(rng.randrange(0, 10 ** rng.randint(1, 25)))
    fp = str(rng.randrange(0, 10 ** rng.randint(1, 40))).zfill(rng.randint(1, 40))
    t = ip + '.' + fp
    if rng.random() < 0.5:
        t = '-' + t
    out.append('p %s %016x' % (t, bits(float(t))))
for _ in range(200):
    f = from_bits(rng.getrandbits(62) | (1 << 62) if rng.random() < 0.3 else
                  bits(float(rng.uniform(-1e6, 1e6))))
    if f != f or abs(f) == float('inf') or abs(f) < 1e-300:
        continue
    mid = (Fraction(f) + Fraction(next_up(f))) / 2
    # Exact decimal text of the midpoint (the denominator is a power of two).
    k = 0
    while (mid * 10 ** k).denominator != 1:
        k += 1
    n = int(mid * 10 ** k)
    s = str(abs(n)).rjust(k + 1, '0')
    t = ('-' if n < 0 else '') + s[:len(s) - k] + '.' + (s[len(s) - k:] or '0')
    out.append('p %s %016x' % (t, bits(float(t))))
for t in ('007', '9007199254740993', '9007199254740995', '0.1', '-0.50', '1.0', '0.0'):
    out.append('p %s %016x' % (t, bits(float(t))))

# Integers of more than 53 bits: random, and exactly halfway between two doubles.
for _ in range(300):
    n = rng.getrandbits(rng.randint(54, 1023)) | 1
    out.append('i %d %016x' % (n, bits(float(n))))
for _ in range(150):
    k = rng.randint(54, 1020)
    base = rng.getrandbits(53) | (1 << 52)
    tie = (base << (k - 53)) + (1 << (k - 54))
    for n in (tie, tie + 1, tie - 1, -tie):
        out.append('i %d %016x' % (n, bits(float(n))))

print('\n'.join(out))
