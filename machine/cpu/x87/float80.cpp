/*
 * Arithmetic on 80-bit floating-point values, done in integers. An operation first settles
 * infinities and zeros, then unpacks its operands to normalized 128-bit significands, computes
 * with any lost bits gathered into a low sticky bit, and hands the result to round_pack, which
 * rounds it once through round_to_format. Env carries the rounding mode, precision and masks in,
 * and the exception flags and rounding direction out; flags are added, not cleared. NaNs are not
 * looked for by the arithmetic or by compare, so callers must deal with them first, with
 * propagate_nan to choose between two.
 */
#include "machine/cpu/x87/float80.h"

#include <bit>
#include <climits>
#include <utility>

namespace machine::x87 {

namespace {

using u128 = unsigned __int128;

// Gives 128 for zero, too far for a shift, so callers must not normalize a zero with it.
int clz128(u128 v) {
  const uint64_t hi = uint64_t(v >> 64);
  return hi ? std::countl_zero(hi) : 64 + std::countl_zero(uint64_t(v));
}

// Bits shifted out are merged into bit 0, so later rounding still knows something was there: 1011b
// by 2 gives 10b, then 11b. Shifts of 128 or more are handled apart, being undefined in C++.
u128 shift_right_sticky(u128 v, int32_t n) {
  if (n <= 0) return v;
  if (n >= 128) return v != 0;
  return v >> n | u128((v & ((u128(1) << n) - 1)) != 0);
}

struct Rounded {
  u128 sig;  // top `bits` bits kept; 0 with carry set when it rounded up to 2^128
  bool carry, inexact, up;
};

Rounded round_sig(bool sign, u128 sig, int bits, Rounding rc) {
  // unit is the weight of the last kept bit and rest is what lies below it; with 64 bits, unit is
  // 2^64.
  const u128 unit = u128(1) << (128 - bits);
  const u128 rest = sig & (unit - 1);
  u128 kept = sig - rest;
  bool inc = false;
  switch (rc) {
    case Rounding::Nearest:
      // A tie goes to the even neighbour: it rounds up when the last kept bit is 1.
      inc = rest > unit / 2 || (rest == unit / 2 && (kept & unit));
      break;
    // Incrementing enlarges the magnitude, so rounding down does it for negative values and
    // rounding up for positive ones.
    case Rounding::Down: inc = rest && sign; break;
    case Rounding::Up: inc = rest && !sign; break;
    case Rounding::Chop: break;
  }
  bool carry = false;
  if (inc) {
    kept += unit;
    carry = kept == 0;
  }
  return {kept, carry, rest != 0, inc};
}

bool rounds_to_infinity(bool sign, Rounding rc) {
  return rc == Rounding::Nearest || (rc == Rounding::Up && !sign) || (rc == Rounding::Down && sign);
}

}  // namespace

// Rounds to `bits` bits within the exponent range [1, max_exp - 1]. An
// unmasked overflow or underflow returns the exponent out of range for the
// caller to wrap.
Narrowed round_to_format(Unpacked u, int bits, int bias, int max_exp, Env& env) {
  // u.sig must not be zero, or the shift would be by 128; round_pack returns early for that case.
  const int n = clz128(u.sig);
  u.sig <<= n;
  int32_t exp = u.exp - n - Float80::kBias + bias;
  // This first rounding ignores the exponent's range; it decides overflow and tininess.
  const Rounded r = round_sig(u.sign, u.sig, bits, env.rounding);
  const int32_t e = exp + r.carry;
  const u128 rs = r.carry ? u128(1) << 127 : r.sig;
  if (e >= max_exp) {
    env.flags |= kOverflow;
    if (!env.overflow_masked) {
      if (r.inexact) env.flags |= kInexact;
      env.rounded_up = r.up;
      return {u.sign, e, uint64_t(rs >> 64)};
    }
    env.flags |= kInexact;
    if (rounds_to_infinity(u.sign, env.rounding)) {
      env.rounded_up = true;
      return {u.sign, max_exp, 1ull << 63};
    }
    env.rounded_up = false;
    return {u.sign, max_exp - 1, ~0ull << (64 - bits)};
  }
  // The exponent before rounding is tested, because a value just below the smallest normal may
  // carry up to it: then e is 1 and the result is not tiny, yet it still has to be rounded as a
  // denormal.
  if (exp < 1) {
    const bool tiny = e < 1;  // tininess after rounding
    if (!env.underflow_masked) {
      if (tiny) env.flags |= kUnderflow;
      if (r.inexact) env.flags |= kInexact;
      env.rounded_up = r.up;
      return {u.sign, e, uint64_t(rs >> 64)};
    }
    // Starts again from the unrounded bits, since rounding r.sig a second time could give a
    // different answer. An exp of -2 shifts by 3 to reach the fixed denormal scale.
    const Rounded d = round_sig(u.sign, shift_right_sticky(u.sig, 1 - exp), bits, env.rounding);
    if (d.inexact) env.flags |= kInexact | (tiny ? kUnderflow : 0);
    env.rounded_up = d.up;
    const uint64_t sig = uint64_t(d.sig >> 64);
    // Rounding may have filled the integer bit, which makes the result the smallest normal number,
    // with exponent 1 instead of 0.
    return {u.sign, sig >> 63 ? 1 : 0, sig};
  }
  if (r.inexact) env.flags |= kInexact;
  env.rounded_up = r.up;
  return {u.sign, e, uint64_t(rs >> 64)};
}

Float80 round_pack(Unpacked u, Env& env) {
  if (u.sig == 0) return Float80::zero(u.sign);
  Narrowed r = round_to_format(u, env.precision, Float80::kBias, Float80::kMaxExp, env);
  const bool over = !env.overflow_masked && r.exp >= Float80::kMaxExp;
  const bool under = !env.underflow_masked && r.exp < 1 && r.sig >> 63;
  if (over || under) {
    // An unmasked overflow or underflow delivers the exponent moved by 24576 back into range: -100
    // becomes 24476.
    r.exp += over ? -24576 : 24576;
    // Where even the wrapped exponent does not fit (FSCALE), the masked response.
    // Where even the wrapped exponent does not fit (FSCALE): infinity or zero.
    if (r.exp >= Float80::kMaxExp || r.exp < 1) {
      env.flags |= kInexact;
      env.rounded_up = over;
      return over ? Float80::inf(u.sign) : Float80::zero(u.sign);
    }
  }
  return {r.sig, uint16_t(u.sign << 15 | r.exp)};
}

Unpacked unpack(Float80 x) {
  // An exponent field of 0 has the scale of 1. The significand must not be zero; a denormal comes
  // out normalized, with an exponent that may be negative: a significand of 1 gives 1 - 63 = -62.
  int32_t e = x.exp() ? x.exp() : 1;
  const int n = std::countl_zero(x.sig);
  return {x.sign(), e - n, u128(x.sig << n) << 64};
}

Float80 add(Float80 a, Float80 b, Env& env, bool projective) {
  if (a.is_inf() || b.is_inf()) {
    if (a.is_inf() && b.is_inf() && (projective || a.sign() != b.sign())) {
      env.flags |= kInvalid;
      return Float80::indefinite();
    }
    return a.is_inf() ? a : b;
  }
  if (a.is_zero() && b.is_zero()) {
    const bool neg = a.sign() == b.sign() ? a.sign() : env.rounding == Rounding::Down;
    return Float80::zero(neg);
  }
  // Not returned as it is, because the other operand may have more bits than the precision in env
  // allows.
  if (a.is_zero()) return round_pack(unpack(b), env);
  if (b.is_zero()) return round_pack(unpack(a), env);
  Unpacked ua = unpack(a), ub = unpack(b);
  if (ua.exp < ub.exp) std::swap(ua, ub);
  // Halving both makes room for the carry of the sum, and s.exp is one higher to match. Nothing is
  // lost by it, as unpack leaves the low 64 bits zero.
  const u128 big = ua.sig >> 1, small = shift_right_sticky(ub.sig >> 1, ua.exp - ub.exp);
  Unpacked s{ua.sign, ua.exp + 1, 0};
  if (ua.sign == ub.sign) {
    s.sig = big + small;
  } else if (big >= small) {
    s.sig = big - small;
  } else {
    // Possible when the exponents are equal, as the swap looked at nothing else.
    s.sig = small - big;
    s.sign = ub.sign;
  }
  if (s.sig == 0) return Float80::zero(env.rounding == Rounding::Down);
  return round_pack(s, env);
}

Float80 mul(Float80 a, Float80 b, Env& env) {
  const bool neg = a.sign() != b.sign();
  if (a.is_inf() || b.is_inf()) {
    if (a.is_zero() || b.is_zero()) {
      env.flags |= kInvalid;
      return Float80::indefinite();
    }
    return Float80::inf(neg);
  }
  if (a.is_zero() || b.is_zero()) return Float80::zero(neg);
  const Unpacked ua = unpack(a), ub = unpack(b);
  // The product is exact. Bit 127 now weighs 2, hence the + 1 on the exponent: 1 * 1 gives bit
  // 126, and normalizing takes the 1 off again.
  const u128 p = u128(uint64_t(ua.sig >> 64)) * uint64_t(ub.sig >> 64);
  return round_pack({neg, ua.exp + ub.exp - Float80::kBias + 1, p}, env);
}

Float80 div(Float80 a, Float80 b, Env& env) {
  const bool neg = a.sign() != b.sign();
  if ((a.is_inf() && b.is_inf()) || (a.is_zero() && b.is_zero())) {
    env.flags |= kInvalid;
    return Float80::indefinite();
  }
  // Tested before a zero divisor, so infinity / 0 is infinity without a zero divide.
  if (a.is_inf()) return Float80::inf(neg);
  if (b.is_inf() || a.is_zero()) return Float80::zero(neg);
  if (b.is_zero()) {
    env.flags |= kZeroDiv;
    return Float80::inf(neg);
  }
  const Unpacked ua = unpack(a), ub = unpack(b);
  const uint64_t sa = uint64_t(ua.sig >> 64), sb = uint64_t(ub.sig >> 64);
  // Both significands are normalized, so sa * 2^64 / sb has 64 or 65 bits:
  // its integer part 0 or 1 above one division of 128 by 64 bits. Below it
  // the rounding needs one more bit and whether anything is left.
  const uint64_t hi = sa >= sb, r0 = sa - (hi ? sb : 0);
  // r0 is below sb, so the quotient fits in 64 bits.
  const uint64_t lo = uint64_t((u128(r0) << 64) / sb);
  const uint64_t r1 = uint64_t((u128(r0) << 64) - u128(lo) * sb);
  const u128 twice = u128(r1) << 1;
  const bool half = twice >= sb, rest = twice != (half ? u128(sb) : 0);
  // hi lands in bit 127, lo in bits 126 to 63, the next quotient bit in 62, and bit 0 says whether
  // anything remains.
  const u128 m = (u128(hi) << 64 | lo) << 63 | u128(half) << 62 | rest;
  return round_pack({neg, ua.exp - ub.exp + Float80::kBias, m}, env);
}

namespace {

// floor(sqrt(n)) of a 64-bit n, digit by digit.
uint64_t isqrt64(uint64_t n) {
  // bit runs down the powers of four and n holds what is left. For 10: 4 fits, leaving 6 and root
  // 4; then 4 + 1 fits, leaving 1 and root 2 + 1 = 3.
  uint64_t root = 0, bit = 1ull << 62;
  while (bit > n) bit >>= 2;
  while (bit) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

// floor(sqrt(n)) for n of 127 or 128 bits, with the remainder n - root^2:
// from above the root of its top half, one Newton step (which stays at or
// above the root, within a unit or two of it), then down to it.
uint64_t isqrt(u128 n, u128& rem) {
  u128 x = u128(isqrt64(uint64_t(n >> 64)) + 1) << 32;
  x = (x + n / x) >> 1;
  // Keeps x * x within 128 bits; the root of a 128-bit number never exceeds 2^64 - 1.
  if (x >> 64) x = ~0ull;
  while (x * x > n) --x;
  rem = n - x * x;
  return uint64_t(x);
}

}  // namespace

Float80 sqrt(Float80 a, Env& env) {
  // Comes before the sign test, so the root of -0 is -0.
  if (a.is_zero()) return a;
  if (a.sign()) {
    env.flags |= kInvalid;
    return Float80::indefinite();
  }
  if (a.is_inf()) return a;
  const Unpacked ua = unpack(a);
  const int32_t x = ua.exp - Float80::kBias;
  const uint64_t s = uint64_t(ua.sig >> 64);
  u128 rem;
  // The exponent is halved, so an odd one lends a factor of 2 to the significand. For 4, x = 2 and
  // the root is 1.0 with exponent 1; for 2, x = 1 and the root is about 1.414 with exponent 0.
  const uint64_t root = isqrt(x & 1 ? u128(s) << 64 : u128(s) << 63, rem);
  // Below the root's last bit: above or below one half (never exactly), or nothing.
  const uint64_t below = rem == 0 ? 0 : rem > root ? (1ull << 63 | 1) : 1;
  return round_pack({false, (x >> 1) + Float80::kBias, u128(root) << 64 | below}, env);
}

Float80 round_to_integer(Float80 a, Env& env) {
  if (a.is_zero() || a.is_inf() || a.exp() >= Float80::kBias + 63) return a;
  const Unpacked ua = unpack(a);
  const int32_t e = ua.exp - Float80::kBias;
  if (e >= 63) return {uint64_t(ua.sig >> 64), uint16_t(a.sign() << 15 | ua.exp)};
  // The whole part lands in the upper 64 bits and the fraction in the lower. 2.5 gives whole = 2
  // and frac = 2^63, a tie, so nearest keeps the even 2, while 3.5 becomes 4.
  const u128 q = shift_right_sticky(ua.sig >> 64 << 64, 63 - e);
  uint64_t whole = uint64_t(q >> 64);
  const uint64_t frac = uint64_t(q);
  bool inc = false;
  switch (env.rounding) {
    case Rounding::Nearest: inc = frac > 1ull << 63 || (frac == 1ull << 63 && (whole & 1)); break;
    case Rounding::Down: inc = frac && a.sign(); break;
    case Rounding::Up: inc = frac && !a.sign(); break;
    case Rounding::Chop: break;
  }
  if (frac) env.flags |= kInexact;
  env.rounded_up = inc;
  whole += inc;
  // A value rounded away keeps its sign: -0.3 to nearest is -0.
  if (whole == 0) return Float80::zero(a.sign());
  const int n = std::countl_zero(whole);
  return {whole << n, uint16_t(a.sign() << 15 | (Float80::kBias + 63 - n))};
}

Float80 scale(Float80 a, int32_t n, Env& env) {
  if (a.is_zero() || a.is_inf()) return a;
  Unpacked u = unpack(a);
  u.exp += n;
  return round_pack(u, env);
}

int compare(Float80 a, Float80 b) {
  // Zeros are settled first, because +0 equals -0 and unpack cannot take a zero.
  const bool za = a.is_zero(), zb = b.is_zero();
  if (za && zb) return 0;
  if (za) return b.sign() ? 1 : -1;
  if (zb) return a.sign() ? -1 : 1;
  if (a.sign() != b.sign()) return a.sign() ? -1 : 1;
  auto magnitude = [](Float80 x) -> std::pair<int32_t, uint64_t> {
    if (x.is_inf()) return {INT_MAX, 0};
    const Unpacked u = unpack(x);
    // With normalized significands, comparing exponent and then significand orders magnitudes,
    // denormals included.
    return {u.exp, uint64_t(u.sig >> 64)};
  };
  const auto ma = magnitude(a), mb = magnitude(b);
  const int c = ma == mb ? 0 : ma < mb ? -1 : 1;
  // For two negatives the larger magnitude is the lesser value: -3 against -2 gives -1.
  return a.sign() ? -c : c;
}

Float80 propagate_nan(Float80 a, Float80 b) {
  if (!a.is_nan()) return quieted(b);
  if (!b.is_nan()) return quieted(a);
  // Of a signaling and a quiet NaN the quiet one is taken.
  if (a.is_snan() != b.is_snan()) return quieted(a.is_snan() ? b : a);
  // The shift drops the integer bit, so the larger fraction wins; if they are equal, a positive
  // NaN is preferred to a negative one.
  const uint64_t sa = a.sig << 1, sb = b.sig << 1;
  if (sa != sb) return quieted(sa > sb ? a : b);
  return quieted(a.sign() ? b : a);
}

}  // namespace machine::x87
