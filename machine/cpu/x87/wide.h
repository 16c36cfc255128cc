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
  friend Wide operator/(Wide a, Wide b) {
    if (a.zero()) return {};
    u128 rem = a.sig >> 1, d = b.sig >> 1, q = 0;
    for (int i = 0; i < 128; ++i) {
      q <<= 1;
      if (rem >= d) {
        rem -= d;
        q |= 1;
      }
      rem <<= 1;
    }
    return normalized(a.neg != b.neg, a.exp - b.exp, q);
  }
  // Division by a small positive integer.
  Wide over(uint64_t n) const {
    if (zero()) return {};
    const u128 q = sig / n, r = sig % n;
    const int lz = clz(q);
    return {neg, exp - lz, q << lz | (r << lz) / n};
  }
  // Just below in magnitude (as if less by far less than the last bit).
  Wide toward_zero() const { return zero() ? *this : normalized(neg, exp, sig - 1); }
  bool less_in_magnitude(const Wide& b) const {
    if (zero() || b.zero()) return !b.zero();
    return exp < b.exp || (exp == b.exp && sig < b.sig);
  }
};

}  // namespace machine::x87
