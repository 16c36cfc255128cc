// F2XM1, FYL2X, FPTAN, FPATAN, FYL2XP1, FSINCOS, FSIN, FCOS, and the partial
// remainders FPREM and FPREM1. The functions are series in Wide; the
// trigonometric ones reduce their argument by the coprocessor's own 66-bit
// pi, as the 387 and later do, so that they agree with them far from zero.
#include "machine/cpu/x87/formats.h"
#include "machine/cpu/x87/fpu.h"
#include "machine/cpu/x87/wide.h"

namespace machine::x87 {

namespace {

using u128 = unsigned __int128;

constexpr Wide kPi = Wide::constant(1, 0xc90fdaa22168c234, 0xc4c6628b80dc1cd1);
constexpr Wide kHalfPi = Wide::constant(0, 0xc90fdaa22168c234, 0xc4c6628b80dc1cd1);
constexpr Wide kQuarterPi = Wide::constant(-1, 0xc90fdaa22168c234, 0xc4c6628b80dc1cd1);
constexpr Wide kLn2 = Wide::constant(-1, 0xb17217f7d1cf79ab, 0xc9e3b39803f2f6af);
constexpr Wide kLog2e = Wide::constant(0, 0xb8aa3b295c17f0bb, 0xbe87fed0691d3e88);
// tan(pi/8) = sqrt(2) - 1
constexpr Wide kTanEighthPi = Wide::constant(-2, 0xd413cccfe7799211, 0x65f626cdd52afa7c);
// The 66-bit pi of the 387's argument reduction, as an integer: pi/2 = P / 2^65.
constexpr u128 kPi66 = u128(0xc90fdaa22168c234) << 2 | 3;

const Wide kOne = Wide::integer(1);
constexpr Float80 kOneF{1ull << 63, Float80::kBias};

// sin(r) and cos(r) for |r| <= pi/4 by their series. Where r is so small
// that no term after the first counts, the sum is nudged toward zero, which
// is where the rest lies, so that a directed rounding goes the right way.
Wide sin_series(Wide r) {
  const Wide r2 = r * r;
  Wide term = r, s = r;
  for (uint64_t k = 2; k < 60; k += 2) {
    term = -(term * r2).over(k * (k + 1));
    if (term.zero() || term.exp < s.exp - 130) {
      if (k == 2) s = s.toward_zero();
      break;
    }
    s = s + term;
  }
  return s;
}
Wide cos_series(Wide r) {
  const Wide r2 = r * r;
  Wide term = kOne, c = kOne;
  for (uint64_t k = 1; k < 60; k += 2) {
    term = -(term * r2).over(k * (k + 1));
    if (term.zero() || term.exp < -130) {
      if (k == 1) c = c.toward_zero();
      break;
    }
    c = c + term;
  }
  return c;
}

// x = q * pi66/2 + r with |r| <= pi66/4; false where |x| >= 2^63.
bool reduce(Float80 x, Wide& r, unsigned& quadrant) {
  const int e = x.exp() - Float80::kBias;
  if (e >= 63) return false;
  if (x.is_zero() || e < -1) {  // below pi/4 already
    r = Wide::of(x);
    quadrant = 0;
    return true;
  }
  const Unpacked u = unpack(x);
  const int32_t ue = u.exp - Float80::kBias;
  // |x| = X * 2^(ue - 63) = (X * 2^(ue + 2)) * 2^-65: divide X * 2^(ue + 2) by P.
  u128 m = uint64_t(u.sig >> 64);
  uint64_t q = 0;
  for (int i = 0; i < ue + 2; ++i) {
    m <<= 1;
    q <<= 1;
    if (m >= kPi66) {
      m -= kPi66;
      q |= 1;
    }
  }
  bool neg = false;
  if (2 * m > kPi66) {
    m = kPi66 - m;
    ++q;
    neg = true;
  }
  r = Wide::normalized(neg != x.sign(), 127 - 65, m);
  quadrant = unsigned(x.sign() ? 0 - q : q) & 3;
  return true;
}

// ln(m) for m near 1 by 2 atanh((m - 1) / (m + 1)), given m - 1 and m + 1.
Wide log_ratio(Wide num, Wide den) {
  const Wide s = num / den, s2 = s * s;
  Wide sum = s, power = s;
  for (uint64_t k = 3; k < 200; k += 2) {
    power = power * s2;
    const Wide term = power.over(k);
    if (term.zero() || term.exp < sum.exp - 130) break;
    sum = sum + term;
  }
  return Wide{sum.neg, sum.exp + 1, sum.sig};
}

// log2(x) for a finite positive x.
Wide log2(Float80 x) {
  const Unpacked u = unpack(x);
  int32_t e = u.exp - Float80::kBias;
  Wide m{false, 0, u.sig};  // in [1, 2)
  if (m.sig > (u128(0xb504f333f9de6484) << 64)) {  // above sqrt(2): take m / 2
    m.exp = -1;
    ++e;
  }
  return Wide::integer(e) + log_ratio(m - kOne, m + kOne) * kLog2e;
}

// atan(t) by its series, for |t| up to tan(pi/8); where t is so small that
// no term after the first counts, nudged toward zero, where atan(t) < t lies.
Wide atan_series(Wide t) {
  const Wide t2 = t * t;
  Wide sum = t, power = t;
  for (uint64_t k = 3; k < 400; k += 2) {
    power = -(power * t2);
    const Wide term = power.over(k);
    if (term.zero() || term.exp < sum.exp - 130) {
      if (k == 3) sum = sum.toward_zero();
      break;
    }
    sum = sum + term;
  }
  return sum;
}

// atan(k/8) for k = 1, 2, 3, from the series once.
const Wide& atan_eighth(int k) {
  static const Wide kTable[3] = {atan_series(Wide{false, -3, u128(1) << 127}),
                                 atan_series(Wide{false, -2, u128(1) << 127}),
                                 atan_series(Wide{false, -2, u128(3) << 126})};
  return kTable[k - 1];
}

// atan(t) for 0 <= t <= 1: above tan(pi/8) from pi/4 and (t - 1) / (t + 1),
// then from atan(c) of the nearest c = k/8 and (t - c) / (1 + t c), so that
// the series runs on |t| below 1/16.
Wide atan_unit(Wide t) {
  Wide base{};
  if (kTanEighthPi.less_in_magnitude(t)) {
    base = kQuarterPi;
    t = (t - kOne) / (t + kOne);
  }
  // k = round(8 |t|): |t| = sig * 2^(exp - 127).
  const int k = t.zero() || t.exp < -4 ? 0 : int(((t.sig >> (123 - t.exp)) + 1) >> 1);
  if (k == 0) return base.zero() ? atan_series(t) : base + atan_series(t);
  const Wide c = k == 1 ? Wide{t.neg, -3, u128(1) << 127} : k == 2 ? Wide{t.neg, -2, u128(1) << 127}
                                                                   : Wide{t.neg, -2, u128(3) << 126};
  const Wide angle = t.neg ? -atan_eighth(k) : atan_eighth(k);
  return base + angle + atan_series((t - c) / (kOne + t * c));
}

// 2^x - 1.
Wide exp2_minus_one(Float80 x) {
  const Wide u = Wide::of(x) * kLn2;
  Wide sum = u, term = u;
  for (uint64_t k = 2; k < 200; ++k) {
    term = (term * u).over(k);
    if (term.zero() || term.exp < sum.exp - 130) break;
    sum = sum + term;
  }
  return sum;
}

}  // namespace

void Fpu::transcendental(uint8_t m) {
  const bool two = m == 0xF1 || m == 0xF3 || m == 0xF5 || m == 0xF8 || m == 0xF9;
  const bool pushes = m == 0xF2 || m == 0xFB;
  const bool remainder = m == 0xF5 || m == 0xF8;
  const bool trig = pushes || m == 0xFE || m == 0xFF;
  const bool only_387 = m == 0xF5 || m == 0xFB || m == 0xFE || m == 0xFF;
  if (only_387 && model_ < FpuModel::i80387) return;
  if (trig || remainder) set_cc(kC2, false);
  const bool to_st1 = two && !remainder;  // the result replaces ST(1), ST(0) is popped
  if (empty(0) || (two && empty(1)) || (pushes && !empty(7))) {
    // Underflow, or an overflow of the push (which leaves C1 clear here).
    stack_fault(false);
    if (!masked(kInvalid)) return;
    if (to_st1) {
      set(1, Float80::indefinite());
      pop();
    } else {
      set(0, Float80::indefinite());
      if (pushes) push_over(Float80::indefinite());
    }
    return;
  }
  const Float80 a = st(0), b = two ? st(1) : Float80{};
  Float80 nan;
  if (two ? special_operands(a, b, nan) : special_operand(a, nan)) {
    if (aborts()) return;
    if (to_st1) {
      set(1, nan);
      pop();
    } else {
      set(0, nan);
      if (pushes) push(nan);
    }
    return;
  }
  if (remainder) return partial_remainder(m == 0xF5);
  Env en = env(false);
  auto invalid = [&] {
    en.flags |= kInvalid;
    return Float80::indefinite();
  };
  switch (m) {
    case 0xF0: {  // F2XM1
      // Exact at 0 and at the infinities, which lie outside; at -1 and 1 the
      // result is exact but the coprocessor still reports it inexact.
      Float80 r;
      if (a.is_zero() || (a.is_inf() && !a.sign())) r = a;
      else if (a.is_inf()) r = kOneF.negated();
      else if (a == kOneF || a == kOneF.negated()) {
        r = a.sign() ? Float80{1ull << 63, 0xBFFE} : a;
        en.flags |= kInexact;
      }
      else if (a.exp() >= Float80::kBias) {  // beyond the domain: ST(0) stays
        en.flags |= kInexact;
        r = a;
      }
      else r = exp2_minus_one(a).round(en);
      if (finish(en)) set(0, r);
      return;
    }
    case 0xF1: case 0xF9: {  // FYL2X, FYL2XP1: ST(1) * log2(ST(0)) or log2(ST(0) + 1)
      const bool p1 = m == 0xF9;
      Float80 r;
      const Float80 one{1ull << 63, Float80::kBias};
      const int vs_one = p1 ? x87::compare(a, Float80{}) : x87::compare(a, one);  // log's sign
      if (p1 ? x87::compare(a, one.negated()) <= 0 : (a.sign() && !a.is_zero())) {
        r = invalid();
      } else if (!p1 && a.is_zero()) {
        if (b.is_zero()) r = invalid();
        else {
          if (!b.is_inf()) en.flags |= kZeroDiv;
          r = Float80::inf(!b.sign());
        }
      } else if (a.is_inf()) {
        r = b.is_zero() ? invalid() : Float80::inf(b.sign());
      } else if (vs_one == 0) {
        r = b.is_inf() ? invalid() : Float80::zero(b.sign() != (p1 && a.sign()));
      } else if (b.is_inf()) {
        r = Float80::inf(b.sign() != (vs_one < 0));
      } else if (b.is_zero()) {
        r = Float80::zero(b.sign() != (vs_one < 0));
      } else {
        if (p1) {
          const Wide x = Wide::of(a);
          const Wide l = log_ratio(x, x + Wide::integer(2)) * kLog2e;
          r = (Wide::of(b) * l).round(en);
        } else if (a.sig << 1 == 0 && a.exp()) {
          // A power of two: the product is exact, but reported inexact (and
          // so, where it is tiny, as an underflow).
          r = mul(b, from_integer(a.exp() - Float80::kBias), en);
          en.flags |= kInexact | (r.is_denormal() ? kUnderflow : 0);
        } else {
          r = (Wide::of(b) * log2(a)).round(en);
        }
      }
      if (!finish(en)) return;
      set(1, r);
      return pop();
    }
    case 0xF3: {  // FPATAN: ST(1) = atan2(ST(1), ST(0))
      const bool ny = b.sign(), nx = a.sign();
      Wide angle;
      if (b.is_zero() || a.is_inf() || b.is_inf()) {
        if (b.is_inf() && a.is_inf()) angle = nx ? kPi - kQuarterPi : kQuarterPi;
        else if (b.is_inf()) angle = kHalfPi;
        else angle = nx ? kPi : Wide{};
      } else if (a.is_zero()) {
        angle = kHalfPi;
      } else {
        const Wide x = Wide::of(a).abs(), y = Wide::of(b).abs();
        angle = y.less_in_magnitude(x) ? atan_unit(y / x) : kHalfPi - atan_unit(x / y);
        if (nx) angle = kPi - angle;
      }
      if (ny) angle = -angle;
      const Float80 r = angle.round(en);
      if (!finish(en)) return;
      set(1, r);
      return pop();
    }
    default: break;  // F2, FB, FE, FF: the trigonometric ones
  }
  if (a.is_inf()) {
    en.flags |= kInvalid;
    if (!finish(en)) return;
    set(0, Float80::indefinite());
    if (pushes) push(Float80::indefinite());
    return;
  }
  Wide r;
  unsigned quadrant;
  if (!reduce(a, r, quadrant)) {
    set_cc(kC2, true);  // out of range: ST(0) stays
    return;
  }
  // Only the series the instruction needs: FSIN the sine of the angle, FCOS
  // its cosine, which are cos r and -sin r a quadrant on.
  const bool odd = quadrant & 1;
  const bool sine = m != 0xFF, cosine = m != 0xFE;
  Wide s = (odd ? cosine : sine) ? sin_series(r) : Wide{};
  Wide c = (odd ? sine : cosine) ? cos_series(r) : Wide{};
  if (odd) {  // sin(r + pi/2) = cos r, cos(r + pi/2) = -sin r
    const Wide t = s;
    s = c;
    c = -t;
  }
  if (quadrant & 2) s = -s, c = -c;
  Float80 first, second;  // ST(0), and what is pushed
  switch (m) {
    case 0xF2:  // FPTAN: tan, then 1 (tan(r) > r for a tiny r: the rounding's sticky bit)
      first = a.is_zero() ? a : (quadrant == 0 && r.exp < -70 ? r : s / c).round(en);
      second = kOneF;
      break;
    case 0xFB:  // FSINCOS: sin, then cos
      first = a.is_zero() ? a : s.round(en);
      second = a.is_zero() ? kOneF : c.round(en);
      break;
    case 0xFE: first = a.is_zero() ? a : s.round(en); break;
    default: first = a.is_zero() ? kOneF : c.round(en); break;
  }
  if (!finish(en)) return;
  set(0, first);
  if (pushes) push(second);
}

// FPREM (chopped quotient) and FPREM1 (the IEEE remainder, nearest quotient):
// exact for an exponent difference below 64, else a partial step that
// leaves C2 set to ask for another.
void Fpu::partial_remainder(bool ieee) {
  const Float80 a = st(0), b = st(1);
  if (a.is_inf() || b.is_zero()) {
    Env en;
    en.flags = kInvalid;
    if (finish(en)) set(0, Float80::indefinite());
    return;
  }
  if (b.is_inf() || a.is_zero()) {  // ST(0) stays, its encoding made canonical
    Env en = env(false);
    const Float80 r = a.is_zero() ? a : round_pack(unpack(a), en);
    if (!finish(en)) return;
    set(0, r);
    set_cc(kC0, false), set_cc(kC3, false), set_cc(kC1, false);
    return;
  }
  const Unpacked ua = unpack(a), ub = unpack(b);
  const uint64_t sa = uint64_t(ua.sig >> 64), sb = uint64_t(ub.sig >> 64);
  const int32_t d = ua.exp - ub.exp;
  bool neg = a.sign(), partial = false;
  uint64_t q = 0;
  u128 rem;
  int32_t rem_exp = ub.exp;  // of the remainder's last bit, as of sb's
  if (d >= 64) {
    // Reduce by b * 2^(d - n) with n from 32 to 63; C0, C3 and C1 come out clear.
    const int32_t n = 32 + (d - 32) % 32;
    const int32_t shift = d - n;
    rem = (u128(sa) << n) % sb;
    rem_exp = ub.exp + shift;
    partial = true;
  } else if (d < 0) {
    rem = sa;
    rem_exp = ua.exp;
    if (ieee && d == -1 && sa > sb) {  // |a| > |b| / 2: the quotient rounds to 1
      rem = (u128(sb) << 1) - sa;
      rem_exp = ub.exp - 1;
      q = 1;
      neg = !neg;
    }
  } else {
    const u128 num = u128(sa) << d;
    q = uint64_t(num / sb);
    rem = num % sb;
    if (ieee && (2 * rem > sb || (2 * rem == sb && (q & 1)))) {
      rem = sb - rem;
      ++q;
      neg = !neg;
    }
  }
  Env en = env(false);
  const Float80 r = rem == 0 ? Float80::zero(a.sign())
                             : round_pack({neg, rem_exp, rem << 64}, en);
  if (!finish(en)) return;
  set(0, r);
  set_cc(kC2, partial);
  set_cc(kC0, q >> 2 & 1);
  set_cc(kC3, q >> 1 & 1);
  set_cc(kC1, q & 1);
}

}  // namespace machine::x87
