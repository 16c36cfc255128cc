// Arithmetic, logic, shift and rotate operations of width W (8, 16 or 32 bits),
// setting the flags as the processor does.
#pragma once
#include <cstdint>
#include <type_traits>

#include "machine/cpu/flags.h"

namespace machine::alu {

// Values of every width travel in a uint32_t, the bits above W zero.
template <int W>
constexpr uint32_t kMask = W == 32 ? 0xFFFFFFFFu : (1u << W) - 1;
template <int W>
constexpr uint32_t kSign = 1u << (W - 1);

// Below 32 bits the sums are taken in 16: the flags keep 16-bit words, and
// 16-bit arithmetic spares the host the zero extensions.
template <int W>
using Narrow = std::conditional_t<W == 32, uint32_t, uint16_t>;

template <int W>
inline uint32_t add(Flags& f, uint32_t a, uint32_t b, unsigned carry = 0) {
  using T = Narrow<W>;
  const T x = T(a), y = T(b), r = T(T(x + y + carry) & kMask<W>);
  f.result<W>(r, T((x & y) | ((x | y) & ~r)));
  return r;
}

template <int W>
inline uint32_t sub(Flags& f, uint32_t a, uint32_t b, unsigned borrow = 0) {
  using T = Narrow<W>;
  const T x = T(a), y = T(b), r = T(T(x - y - borrow) & kMask<W>);
  f.result<W>(r, T((~x & y) | ((~x ^ y) & r)));
  return r;
}

template <int W>
inline uint32_t logic(Flags& f, uint32_t r) {
  f.result<W>(r, 0);
  return r;
}

template <int W>
inline uint32_t inc(Flags& f, uint32_t a) {
  uint32_t r = uint32_t(a + 1) & kMask<W>;
  f.result<W>(r, f.cf(), r == kSign<W>, (r & 0xF) == 0);
  return r;
}

template <int W>
inline uint32_t dec(Flags& f, uint32_t a) {
  uint32_t r = uint32_t(a - 1) & kMask<W>;
  f.result<W>(r, f.cf(), r == kSign<W> - 1, (r & 0xF) == 0xF);
  return r;
}

// The eight operations of opcodes 00h-3Fh and group 80h-83h, by the reg field:
// ADD OR ADC SBB AND SUB XOR CMP. CMP returns a but sets the flags of SUB.
template <int W>
[[gnu::always_inline]] inline uint32_t op(Flags& f, int op, uint32_t a, uint32_t b) {
  switch (op & 7) {
    case 0: return add<W>(f, a, b);
    case 1: return logic<W>(f, a | b);
    case 2: return add<W>(f, a, b, f.cf());
    case 3: return sub<W>(f, a, b, f.cf());
    case 4: return logic<W>(f, a & b);
    case 5: return sub<W>(f, a, b);
    case 6: return logic<W>(f, a ^ b);
    default: sub<W>(f, a, b); return a;
  }
}

// Group D0h-D3h (and C0h/C1h) by the reg field: ROL ROR RCL RCR SHL SHR, /6,
// SAR. /6 is SHL on the 286 and sets all bits on the 8086. Counts below the
// width take a closed form; longer ones (the 8086 does not mask them) go bit by
// bit, so that any count gives the processor's result. Rotates change CF and
// OF only.
template <int W, int Op>
[[gnu::always_inline]] inline uint32_t shift(Flags& f, uint32_t v, unsigned count, bool is8086) {
  constexpr int top = W - 1;
  constexpr uint64_t wide = (uint64_t(1) << (W + 1)) - 1;  // the operand with CF above it
  constexpr int op = (Op & 7) == 6 ? 4 : Op & 7;
  if (count == 0) [[unlikely]] return v;
  if ((Op & 7) == 6 && is8086) return logic<W>(f, kMask<W>);
  bool c = false, o = false;
  if (count < W) [[likely]] {
    const unsigned n = count;
    if constexpr (op == 0) {
      v = uint32_t((v << n) | (v >> (W - n))) & kMask<W>;
      c = v & 1;
    } else if constexpr (op == 1) {
      v = uint32_t((v >> n) | (v << (W - n))) & kMask<W>;
      c = v >> top;
    } else if constexpr (op == 2 || op == 3) {
      uint64_t x = (uint64_t(f.cf()) << W) | v;
      x = op == 2 ? ((x << n) | (x >> (W + 1 - n))) & wide : ((x >> n) | (x << (W + 1 - n))) & wide;
      v = uint32_t(x) & kMask<W>;
      c = x >> W;
    } else if constexpr (op == 4) {
      c = (v >> (W - n)) & 1;
      v = uint32_t(v << n) & kMask<W>;
    } else if constexpr (op == 5) {
      o = (v >> (n - 1)) >> top;
      c = (v >> (n - 1)) & 1;
      v = uint32_t(v >> n);
    } else {
      const int32_t sv = W == 8 ? int8_t(v) : W == 16 ? int16_t(v) : int32_t(v);
      c = (sv >> (n - 1)) & 1;
      v = uint32_t(sv >> n) & kMask<W>;
    }
  } else {
    c = f.cf();
    for (unsigned i = 0; i < count; ++i) {
      if constexpr (op == 0) {
        c = v >> top;
        v = uint32_t((v << 1) | c) & kMask<W>;
      } else if constexpr (op == 1) {
        c = v & 1;
        v = uint32_t((v >> 1) | (uint32_t(c) << top));
      } else if constexpr (op == 2) {
        const bool out = v >> top;
        v = uint32_t((v << 1) | c) & kMask<W>;
        c = out;
      } else if constexpr (op == 3) {
        const bool out = v & 1;
        v = uint32_t((v >> 1) | (uint32_t(c) << top));
        c = out;
      } else if constexpr (op == 4) {
        c = v >> top;
        v = uint32_t(v << 1) & kMask<W>;
      } else if constexpr (op == 5) {
        o = v >> top;
        c = v & 1;
        v >>= 1;
      } else {
        c = v & 1;
        v = uint32_t((v >> 1) | (v & kSign<W>));
      }
    }
  }
  const bool msb = v >> top, next = (v >> (top - 1)) & 1;
  if constexpr (op == 0 || op == 2 || op == 4) o = msb ^ c;
  else if constexpr (op == 1 || op == 3) o = msb ^ next;
  if constexpr (op < 4) f.set_cf_of(c, o);
  else f.result<W>(v, c, o, false);
  return v;
}
// The same with the operation known only at run time.
template <int W>
inline uint32_t shift(Flags& f, int op, uint32_t v, unsigned count, bool is8086) {
  switch (op & 7) {
    case 0: return shift<W, 0>(f, v, count, is8086);
    case 1: return shift<W, 1>(f, v, count, is8086);
    case 2: return shift<W, 2>(f, v, count, is8086);
    case 3: return shift<W, 3>(f, v, count, is8086);
    case 4: return shift<W, 4>(f, v, count, is8086);
    case 5: return shift<W, 5>(f, v, count, is8086);
    case 6: return shift<W, 6>(f, v, count, is8086);
    default: return shift<W, 7>(f, v, count, is8086);
  }
}

// Signed division of n by d (W-bit quotient). The 8086 rejects a quotient of
// -2^(W-1). The 286 does not test the dividend's size first: on overflow its
// shift-and-subtract drops the bits shifted out, and only a quotient out of
// range raises INT 0. False for a divide error.
template <int W>
inline bool idiv(int32_t n, int32_t d, bool is8086, int32_t& q, int32_t& r) {
  if (d == 0) return false;
  const uint32_t a = uint32_t(n < 0 ? -int64_t(n) : n), b = uint32_t(d < 0 ? -d : d);
  uint32_t uq = a / b, ur = a % b;
  if (!is8086 && (a >> W) >= b) {
    uint32_t rem = a >> W, low = a & kMask<W>;
    uq = 0;
    for (int i = 0; i < W; ++i) {
      rem = ((rem << 1) | (low >> (W - 1))) & kMask<W>;
      low = (low << 1) & kMask<W>;
      uq <<= 1;
      if (rem >= b) rem -= b, uq |= 1;
    }
    ur = rem;
  }
  const bool negative = (n < 0) != (d < 0);
  const uint32_t limit = 1u << (W - 1);
  if (uq > limit || (uq == limit && (!negative || is8086))) return false;
  q = negative ? -int32_t(uq) : int32_t(uq);
  r = n < 0 ? -int32_t(ur) : int32_t(ur);
  return true;
}

}  // namespace machine::alu
