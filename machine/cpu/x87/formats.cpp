/*
 * Converts between Float80 and the memory encodings with integer arithmetic alone, keeping no
 * state between calls. Reals load through widen and store through narrow, which serve both sizes
 * by taking the fraction and exponent widths. Integer and decimal stores share rounded_magnitude,
 * while decimal loads go through from_integer. Exceptions are only recorded, in the flags or Env
 * passed in.
 */
#include "machine/cpu/x87/formats.h"

#include <bit>

namespace machine::x87 {

namespace {

// A binary interchange format with `frac` fraction bits and `ebits` exponent bits.
Float80 widen(uint64_t bits, int frac, int ebits, uint16_t& flags) {
  const bool neg = bits >> (frac + ebits) & 1;
  const int max_exp = (1 << ebits) - 1, bias = max_exp >> 1;
  const int e = int(bits >> frac) & max_exp;
  const uint64_t f = bits & ((1ull << frac) - 1);
  const int shift = 63 - frac;
  if (e == max_exp) {
    if (f == 0) return Float80::inf(neg);
    if (!(f >> (frac - 1) & 1)) flags |= kInvalid;
    return quieted({1ull << 63 | f << shift, uint16_t(neg << 15 | Float80::kMaxExp)});
  }
  if (e == 0) {
    if (f == 0) return Float80::zero(neg);
    flags |= kDenormal;
    // A denormal is f * 2^(1 - bias - frac), which the wider exponent can hold normalized. The
    // smallest single, f = 1, has n = 63 and gets exponent 16383 + 63 - 149 - 63 = 16234, which is
    // 2^-149.
    const int n = std::countl_zero(f);
    return {f << n, uint16_t(neg << 15 | (Float80::kBias + 63 - (bias - 1 + frac) - n))};
  }
  return {1ull << 63 | f << shift, uint16_t(neg << 15 | (e - bias + Float80::kBias))};
}

uint64_t narrow(Float80 x, int frac, int ebits, Env& env) {
  const uint64_t sign = uint64_t(x.sign()) << (frac + ebits);
  const int max_exp = (1 << ebits) - 1, shift = 63 - frac;
  const uint64_t inf = uint64_t(max_exp) << frac;
  const uint64_t frac_mask = (1ull << frac) - 1;
  if (x.is_unsupported()) {
    env.flags |= kInvalid;
    return 1ull << (frac + ebits) | inf | 1ull << (frac - 1);
  }
  if (x.is_nan()) {
    if (x.is_snan()) env.flags |= kInvalid;
    // The payload's low bits are cut off. Setting the quiet bit also keeps the fraction from
    // ending up zero, which would read as an infinity.
    return sign | inf | (x.sig >> shift & frac_mask) | 1ull << (frac - 1);
  }
  if (x.is_inf()) return sign | inf;
  if (x.is_zero()) return sign;
  const Narrowed n = round_to_format(unpack(x), frac + 1, max_exp >> 1, max_exp, env);
  return sign | (uint64_t(n.exp & max_exp) << frac) | (n.sig >> shift & frac_mask);
}

}  // namespace

Float80 from_single(uint32_t bits, uint16_t& flags) { return widen(bits, 23, 8, flags); }
Float80 from_double(uint64_t bits, uint16_t& flags) { return widen(bits, 52, 11, flags); }

Float80 from_integer(int64_t v) {
  if (v == 0) return {};
  const bool neg = v < 0;
  // Negating as unsigned gives the most negative value its magnitude 2^63 without signed overflow.
  const uint64_t mag = neg ? 0 - uint64_t(v) : uint64_t(v);
  const int n = std::countl_zero(mag);
  return {mag << n, uint16_t(neg << 15 | (Float80::kBias + 63 - n))};
}

uint32_t to_single(Float80 x, Env& env) { return uint32_t(narrow(x, 23, 8, env)); }
uint64_t to_double(Float80 x, Env& env) { return narrow(x, 52, 11, env); }

namespace {

// The rounded magnitude, or false (with IE and no other flag of the
// rounding) where it is not below `limit` (or equal to it when `neg_limit`
// and the value is negative).
bool rounded_magnitude(Float80 x, uint64_t limit, bool neg_limit, Env& env, uint64_t& mag) {
  const uint16_t before = env.flags;
  if (!x.is_nan() && !x.is_inf() && !x.is_unsupported()) {
    // Rounding comes before the range check: to nearest, 32767.6 becomes 32768 and no longer fits
    // 16 bits.
    const Float80 r = round_to_integer(x, env);
    const int e = r.exp() - Float80::kBias;
    if (r.is_zero()) {
      mag = 0;
      return true;
    }
    if (e < 64) {
      // r is a nonzero integer here, so e is 0 to 63 and the shift drops only zero bits: 5 has e =
      // 2, and its significand shifted right by 61 is 5.
      mag = r.sig >> (63 - e);
      if (mag < limit || (mag == limit && neg_limit && x.sign())) return true;
    }
  }
  env.flags = before | kInvalid;
  env.rounded_up = false;
  return false;
}

}  // namespace

int64_t to_integer(Float80 x, int bytes, Env& env) {
  const uint64_t limit = 1ull << (bytes * 8 - 1);
  uint64_t mag;
  if (!rounded_magnitude(x, limit, true, env, mag)) return int64_t(0 - limit);
  return x.sign() ? int64_t(0 - mag) : int64_t(mag);
}

Float80 from_bcd(const uint8_t bcd[10]) {
  int64_t v = 0;
  for (int i = 8; i >= 0; --i) v = v * 100 + (bcd[i] >> 4) * 10 + (bcd[i] & 15);
  const Float80 r = from_integer(v);
  // The sign goes on after the conversion because an int64_t has no negative zero, while the
  // packed format does.
  return bcd[9] & 0x80 ? r.negated() : r;
}

bool to_bcd(Float80 x, Env& env, uint8_t bcd[10]) {
  uint64_t mag;
  if (!rounded_magnitude(x, 1000000000000000000ull, false, env, mag)) {
    static constexpr uint8_t kIndefinite[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};
    for (int i = 0; i < 10; ++i) bcd[i] = kIndefinite[i];
    return false;
  }
  for (int i = 0; i < 9; ++i) {
    bcd[i] = uint8_t(mag % 10 | (mag / 10 % 10) << 4);
    mag /= 100;
  }
  // The sign is that of x, so -0.3 rounded to zero is stored as a negative zero.
  bcd[9] = x.sign() ? 0x80 : 0;
  return true;
}

}  // namespace machine::x87
