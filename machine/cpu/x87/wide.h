// A 128-bit binary number for the inside of the transcendental functions:
// about 125 correct bits through a few dozen operations, so that the result
// rounded to 64 bits is within an ulp of the true value.
#pragma once
#include <bit>
#include <cstdint>
#include <utility>

#include "machine/cpu/x87/float80.h"

namespace machine::x87 {

struct Wide {
  using u128 = unsigned __int128;
  bool neg = false;
  int32_t exp = 0;  // value = sig * 2^(exp - 127)
  u128 sig = 0;     // top bit set, or 0 for zero

  static int clz(u128 v) {
    const uint64_t hi = uint64_t(v >> 64);
    return hi ? std::countl_zero(hi) : 64 + std::countl_zero(uint64_t(v));
  }
  static Wide normalized(bool neg, int32_t exp, u128 sig) {
    if (sig == 0) return {};
    const int n = clz(sig);
    return {neg, exp - n, sig << n};
  }
  // A finite Float80.
  static Wide of(Float80 x) {
    if (x.is_zero()) return {};
    const Unpacked u = unpack(x);
    return {u.sign, u.exp - Float80::kBias, u.sig};
  }
  static Wide integer(int64_t v) {
    return normalized(v < 0, 127, v < 0 ? 0 - uint64_t(v) : uint64_t(v));
  }
  // The 128-bit significand `sig` (top bit set) times 2^e.
  static constexpr Wide constant(int32_t e, uint64_t hi, uint64_t lo) {
    return {false, e, u128(hi) << 64 | lo};
  }
  bool zero() const { return sig == 0; }
  Wide operator-() const { return {!neg, exp, sig}; }
  Wide abs() const { return {false, exp, sig}; }

  // Rounded to the environment (the lowest bit keeps the result inexact).
  Float80 round(Env& env) const {
    if (zero()) return Float80::zero(neg);
    return round_pack({neg, exp + Float80::kBias, sig | 1}, env);
  }

  friend Wide operator+(Wide a, Wide b) {
    if (a.zero()) return b;
    if (b.zero()) return a;
    if (a.exp < b.exp || (a.exp == b.exp && a.sig < b.sig)) std::swap(a, b);
    const int d = a.exp - b.exp;
    const u128 x = a.sig >> 1, y = d >= 127 ? 0 : (b.sig >> 1) >> d;
    return normalized(a.neg, a.exp + 1, a.neg == b.neg ? x + y : x - y);
  }
  friend Wide operator-(Wide a, Wide b) { return a + -b; }
  friend Wide operator*(Wide a, Wide b) {
    if (a.zero() || b.zero()) return {};
    const uint64_t ah = uint64_t(a.sig >> 64), al = uint64_t(a.sig);
    const uint64_t bh = uint64_t(b.sig >> 64), bl = uint64_t(b.sig);
    const u128 mid = (u128(ah) * bl >> 64) + (u128(al) * bh >> 64);
    return normalized(a.neg != b.neg, a.exp + b.exp + 1, u128(ah) * bh + mid);
  }
  // floor(a.sig / 2 * 2^128 / (b.sig with its last bit cleared)): the
  // quotient of the halved significands to 128 bits, a 64-bit digit at a time.
  friend Wide operator/(Wide a, Wide b) {
    if (a.zero()) return {};
    u128 rem = a.sig >> 1;
    const u128 d = b.sig & ~u128(1);
    const uint64_t hi = quotient_digit(rem, d), lo = quotient_digit(rem, d);
    return normalized(a.neg != b.neg, a.exp - b.exp, u128(hi) << 64 | lo);
  }
  // One 64-bit digit of rem * 2^64 / d (rem < d, d's top bit set), leaving
  // the remainder in rem: the digit estimated from d's top half, which is at
  // most two too large (Knuth's algorithm D), then put right.
  static uint64_t quotient_digit(u128& rem, u128 d) {
    const uint64_t d1 = uint64_t(d >> 64), d0 = uint64_t(d);
    uint64_t q = uint64_t(rem >> 64) >= d1 ? ~0ull : uint64_t(rem / d1);
    // q * d as hi * 2^64 + lo, against rem * 2^64.
    const u128 low = u128(q) * d0;
    u128 hi = u128(q) * d1 + (low >> 64);
    uint64_t lo = uint64_t(low);
    while (hi > rem || (hi == rem && lo != 0)) {
      --q;
      hi -= u128(d1) + (lo < d0);
      lo -= d0;
    }
    rem = ((rem - hi) << 64) - lo;
    return q;
  }
  // Division by a small positive integer: three 64-bit digits of the
  // quotient, the top 128 bits of them kept.
  Wide over(uint64_t n) const {
    if (zero()) return {};
    const uint64_t hi = uint64_t(sig >> 64);
    const uint64_t q2 = hi / n;
    u128 rem = hi % n;
    const u128 mid = (rem << 64 | uint64_t(sig)) / n;
    rem = (rem << 64 | uint64_t(sig)) - mid * n;
    const uint64_t q0 = uint64_t((rem << 64) / n);
    const u128 q = u128(q2) << 64 | uint64_t(mid);
    const int lz = clz(q);
    return {neg, exp - lz, lz ? q << lz | q0 >> (64 - lz) : q};
  }
  // Just below in magnitude (as if less by far less than the last bit).
  Wide toward_zero() const { return zero() ? *this : normalized(neg, exp, sig - 1); }
  bool less_in_magnitude(const Wide& b) const {
    if (zero() || b.zero()) return !b.zero();
    return exp < b.exp || (exp == b.exp && sig < b.sig);
  }
};

}  // namespace machine::x87
